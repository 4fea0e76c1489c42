/*
 * Builds one collapsible panel: a header with its buttons, and below it a content widget made by
 * rebuild or rebuildRows. Content and rows are thrown away and made anew, while the header lives
 * as long as the section. State such as locked, compact and expanded is therefore kept outside the
 * content and applied again to each new one. Between rebuilds, refresh brings recipe values into
 * the existing widgets. Header clicks leave as signals, and the owner answers through the setters.
 */
#include "pelorin/develop/InspectorSection.hpp"

#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/InspectorDisclosure.hpp"
#include "pelorin/develop/InspectorIconButton.hpp"
#include "pelorin/develop/InspectorRules.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pelorin {

using ostrel::LocalGradient;
using ostrel::Recipe;

namespace {

// Spacing between the rows and padding below the content: normal, compact.
constexpr int rowSpacing = 6;
constexpr int contentBottom = 10;
constexpr int compactContentBottom = 4;
// The direction picker's height and its padding above and below.
constexpr int pickerHeight = 20;
constexpr int pickerPadding = 4;

} // namespace

InspectorSection::InspectorSection(AdjustmentGroup group, QWidget* parent)
    : QWidget(parent), group_(group), toggle_(new InspectorDisclosure(groupTitle(group), 7, this)),
      reset_(new InspectorIconButton("arrow.counterclockwise",
                                     QStringLiteral("重置") + groupTitle(group), this)),
      column_(new QVBoxLayout(this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(4);
  header->addWidget(toggle_, 1);
  // Only the mask section gets this button, so other code must test the pointer for null before
  // using it.
  if (group == AdjustmentGroup::mask) {
    maskToggle_ = new InspectorIconButton("eye.slash", QStringLiteral("显示蒙版"), this);
    header->addWidget(maskToggle_);
    connect(maskToggle_, &QAbstractButton::clicked, this, &InspectorSection::maskToggleClicked);
  }
  header->addWidget(reset_);
  column_->addLayout(header);
  connect(toggle_, &QAbstractButton::clicked, this, &InspectorSection::toggleClicked);
  connect(reset_, &QAbstractButton::clicked, this, &InspectorSection::resetClicked);
  layOut();
  updateHeader();
}

// The disclosure button holds the expanded state; the section keeps no copy of it. The header is
// updated too, because the mask toggle is visible only in an expanded section.
void InspectorSection::setExpanded(bool expanded) {
  if (expanded == toggle_->isExpanded()) {
    return;
  }
  toggle_->setExpanded(expanded);
  if (content_ != nullptr) {
    content_->setVisible(expanded);
  }
  updateHeader();
}

bool InspectorSection::isExpanded() const {
  return toggle_->isExpanded();
}

void InspectorSection::setCompact(bool compact) {
  if (compact == compact_) {
    return;
  }
  compact_ = compact;
  layOut();
}

// Disables the content and the header's reset and mask toggle. The disclosure button stays
// enabled, so a locked section can still be opened and closed.
void InspectorSection::setLocked(bool locked) {
  if (locked == locked_) {
    return;
  }
  locked_ = locked;
  if (content_ != nullptr) {
    content_->setEnabled(!locked);
  }
  updateHeader();
}

void InspectorSection::setCropping(bool cropping) {
  if (cropping == cropping_) {
    return;
  }
  cropping_ = cropping;
  updateHeader();
}

void InspectorSection::setMaskShown(bool shown) {
  if (maskToggle_ == nullptr) {
    return;
  }
  if (shown) {
    maskToggle_->setSymbol("eye.fill", QStringLiteral("隐藏蒙版"));
  } else {
    maskToggle_->setSymbol("eye.slash", QStringLiteral("显示蒙版"));
  }
}

// Applies the compact or normal measures to whatever layouts exist at the moment. It has to run
// again after new rows are made, since a fresh layout starts with the style's own spacing.
void InspectorSection::layOut() {
  toggle_->setFixedHeight(compact_ ? compactHeaderHeight : headerHeight);
  const int spacing = compact_ ? 0 : rowSpacing;
  if (contentLayout_ != nullptr) {
    contentLayout_->setSpacing(spacing);
    contentLayout_->setContentsMargins(0, 0, 0, compact_ ? compactContentBottom : contentBottom);
  }
  if (rowLayout_ != nullptr) {
    rowLayout_->setSpacing(spacing);
  }
}

// Derives the header buttons from the locked, edited, cropping and expanded states together, so
// each setter that changes one of them calls this instead of setting a button directly.
void InspectorSection::updateHeader() {
  reset_->setEnabled(!locked_ && edited_);
  if (maskToggle_ != nullptr) {
    maskToggle_->setVisible(isExpanded() && !cropping_);
    maskToggle_->setEnabled(!locked_);
  }
}

void InspectorSection::rebuild(const Content& content) {
  // Deleted at once, not hidden first: hiding a focused field would move the focus and commit
  // its typing; a field that goes away commits nothing.
  delete content_;
  // These pointed into the content just deleted. rowBox_ above all must be null here, because
  // rebuildRows deletes it and would otherwise free it twice.
  rowBox_ = nullptr;
  rowLayout_ = nullptr;
  rows_.clear();
  direction_ = nullptr;
  graph_ = nullptr;
  content_ = new QWidget(this);
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setAlignment(Qt::AlignTop);
  if (group_ == AdjustmentGroup::mask) {
    addDirectionPicker(contentLayout_, content.recipe);
  }
  if (content.graph) {
    graph_ = content.graph(content_);
    contentLayout_->addWidget(graph_);
  }
  rebuildRows(content);
  // A new widget starts enabled, so a lock set earlier has to be applied again.
  content_->setEnabled(!locked_);
  content_->setVisible(isExpanded());
  column_->addWidget(content_);
}

// Replaces the parameter rows and leaves the direction picker and the graph in place. Without
// content it hands over to rebuild, which creates the content first and then calls back here, so
// the two do not recurse further.
void InspectorSection::rebuildRows(const Content& content) {
  if (content_ == nullptr) {
    rebuild(content);
    return;
  }
  delete rowBox_;
  rows_.clear();
  rowBox_ = new QWidget(content_);
  rowLayout_ = new QVBoxLayout(rowBox_);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  for (const Adjustment parameter : sectionRows(group_)) {
    auto* row = new AdjustmentRow(parameter, content.band, rowBox_);
    row->setRecipe(content.recipe);
    // The callback holds its own copies of the preview function, parameter and band, so it does
    // not depend on `content` outliving this call.
    row->setPreview([preview = content.preview, parameter,
                     band = content.band](const ostrel::Uuid& id, std::optional<double> value) {
      if (preview) {
        preview(id, parameter, band, value);
      }
    });
    rows_.push_back(row);
    rowLayout_->addWidget(row);
  }
  // An empty entry equals no value pair, so the next refresh updates every new row once.
  shownValues_.assign(rows_.size(), std::nullopt);
  contentLayout_->addWidget(rowBox_);
  // A widget created under an already visible parent starts hidden. If the content itself is
  // collapsed, the rows still stay out of sight.
  rowBox_->show();
  layOut();
}

// Button positions and directions are converted both ways: an index picks from
// LocalGradient::directions, and a direction is cast back to an index. The labels, that array and
// the enumerator values must therefore keep the same order.
void InspectorSection::addDirectionPicker(QVBoxLayout* column,
                                          const Binding<ostrel::Recipe>& recipe) {
  direction_ = new SegmentedControl(
      {QStringLiteral("上"), QStringLiteral("下"), QStringLiteral("左"), QStringLiteral("右")},
      QStringLiteral("蒙版方向"), content_);
  direction_->setFixedHeight(pickerHeight);
  auto* padded = new QVBoxLayout;
  padded->setContentsMargins(0, pickerPadding, 0, pickerPadding);
  padded->addWidget(direction_);
  column->addLayout(padded);
  connect(direction_, &SegmentedControl::currentChanged, this, [this, recipe](int index) {
    if (!recipe) {
      return;
    }
    const Recipe current = recipe.get();
    const Recipe changed =
        withMaskDirection(current, LocalGradient::directions[static_cast<std::size_t>(index)]);
    // Choosing the direction already held writes nothing, so no empty edit reaches the owner.
    if (changed != current) {
      recipe.set(changed);
    }
    // The owner may have refused the edit: show what the recipe holds now.
    direction_->setCurrent(static_cast<int>(recipe.get().adjustments().mask().direction));
  });
}

// Brings the section in line with `recipe`, while `shown` supplies the proposed values and is read
// only if `proposing` is set. Whether the reset is enabled depends on `recipe` alone, so a
// proposal does not affect it.
void InspectorSection::refresh(const Recipe& recipe, const Recipe& shown, bool proposing) {
  const bool edited = sectionEdited(group_, recipe);
  if (edited != edited_) {
    edited_ = edited;
    updateHeader();
  }
  if (direction_ != nullptr) {
    direction_->setCurrent(static_cast<int>(recipe.adjustments().mask().direction));
  }
  // Only rows whose value changed are redrawn: under a drag that is the dragged row alone.
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    AdjustmentRow* row = rows_[index];
    const AdjustmentKey place = key(row->parameter(), row->band());
    const std::optional<double> proposed =
        proposing ? std::optional(place.get(shown)) : std::nullopt;
    // Both values count. With 0.2 in the recipe and 0.5 proposed the pair is (0.5, 0.2); when the
    // proposal is dropped it becomes (none, 0.2), which differs, so the row is redrawn although
    // the recipe did not change.
    const std::pair<std::optional<double>, double> now{proposed, place.get(recipe)};
    if (shownValues_[index] == now) {
      continue;
    }
    shownValues_[index] = now;
    row->setProposed(proposed);
    row->refresh();
  }
}

// Gives null for a parameter this section does not show. The pointer is good only until the next
// rebuild or rebuildRows, which delete the rows.
AdjustmentRow* InspectorSection::row(Adjustment parameter) const {
  for (AdjustmentRow* row : rows_) {
    if (row->parameter() == parameter) {
      return row;
    }
  }
  return nullptr;
}

} // namespace pelorin
