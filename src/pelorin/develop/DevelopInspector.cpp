/*
 * Builds the develop column and keeps it in step with one bound recipe, one view state and, at
 * times, one crop session. Resets of a section or of everything go through write(), which sets the
 * binding and then calls refresh() to show what the binding holds afterwards. updateLayout()
 * derives spacing and collapsed panels from the height and the crop state, while updateEnabled()
 * derives what can be clicked from the lock, paste and recipe state. A change of crop session or
 * crop parts runs closeCropParts(), then the swap, then openCropParts(). A typed but uncommitted
 * recipe waits in proposed_, so later refreshes can show it without writing it.
 */
#include "pelorin/develop/DevelopInspector.hpp"

#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/BandPicker.hpp"
#include "pelorin/develop/HistogramView.hpp"
#include "pelorin/develop/InspectorCropTool.hpp"
#include "pelorin/develop/InspectorDisclosure.hpp"
#include "pelorin/develop/ToneGraph.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/ThinScrollBar.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace pelorin {

using ostrel::Recipe;

namespace {

// The column's background: the develop screen's grey (white level 0.16).
QColor columnGrey() {
  return QColor::fromRgbF(0.16f, 0.16f, 0.16f);
}

// Padding of the header block and of the section list, in points.
constexpr int headerPadding = 14;
constexpr int listPadding = 14;

// Index of a group in sections_. This relies on every enumerator's value lying below
// allAdjustmentGroups.size(), the length of that array.
std::size_t place(AdjustmentGroup group) {
  return static_cast<std::size_t>(group);
}

QPushButton* smallButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  // Reachable with Tab, but a mouse click does not move the focus here, so a field being typed in
  // keeps it.
  button->setFocusPolicy(Qt::TabFocus);
  QFont small = button->font();
  small.setPixelSize(12);
  button->setFont(small);
  button->setFixedHeight(22);
  return button;
}

// The R G B legend beside the histogram's title: 11-point semibold letters in their channel's
// colour, 4 points apart; not read out.
QWidget* channelLegend(QWidget* parent) {
  auto* legend = new QWidget(parent);
  auto* row = new QHBoxLayout(legend);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const std::array<std::pair<const char*, QColor>, 3> letters{
      {{"R", Palette::red()}, {"G", Palette::green()}, {"B", Palette::blue()}}};
  for (const auto& [letter, colour] : letters) {
    auto* label = new QLabel(QString::fromLatin1(letter), legend);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    row->addWidget(label);
  }
  legend->setAccessibleName(QString());
  legend->setAttribute(Qt::WA_TransparentForMouseEvents);
  return legend;
}

} // namespace

// The three builders must run before updateLayout() and updateEnabled(), which use the histogram
// view, the crop tool and the buttons without null checks. unavailable_ starts as true, so the
// column comes up locked until setUnavailable(false).
DevelopInspector::DevelopInspector(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setFixedWidth(columnWidth);
  QFont body = font();
  body.setPixelSize(13);
  setFont(body);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(Divider::horizontal(this));
  column->addWidget(buildList(), 1);
  column->addWidget(Divider::horizontal(this));
  column->addWidget(buildBar());
  updateLayout();
  updateEnabled();
}

DevelopInspector::~DevelopInspector() = default;

QWidget* DevelopInspector::buildHeader() {
  auto* block = new QWidget(this);
  auto* stack = new QVBoxLayout(block);
  stack->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
  stack->setSpacing(8);
  headerRow_ = new QHBoxLayout;
  headerRow_->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("直方图"), block);
  title->setFont(InspectorDisclosure::headingFont(title->font()));
  headerRow_->addWidget(title);
  // The preset menu's place, empty until one is plugged in.
  presetSlot_ = new QWidget(block);
  // setPresetMenu() adds the menu through presetSlot_->layout(), so the empty slot needs its
  // layout from the start.
  auto* slot = new QHBoxLayout(presetSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  headerRow_->addWidget(presetSlot_);
  headerRow_->addStretch(1);
  headerRow_->addWidget(channelLegend(block));
  stack->addLayout(headerRow_);

  histogramView_ = new HistogramView(block);
  stack->addWidget(histogramView_);
  return block;
}

// Makes the panels in the order of allAdjustmentGroups. The crop group gets a tool instead of an
// InspectorSection, so its entry in sections_ stays null; this is why loops over sections_ check
// for null.
QWidget* DevelopInspector::buildList() {
  auto* items = new QWidget;
  auto* stack = new QVBoxLayout(items);
  stack->setContentsMargins(listPadding, 0, listPadding, 0);
  stack->setSpacing(0);
  for (const AdjustmentGroup group : allAdjustmentGroups) {
    // Dividers go before each group but the first, so there is none at the top or bottom edge of
    // the list.
    if (group != allAdjustmentGroups.front()) {
      stack->addWidget(Divider::horizontal(items));
    }
    if (group == AdjustmentGroup::crop) {
      // The tool has a layout of its own so that a crop panel added later lands directly under it.
      // Added to the outer stack, the panel would come after all the sections and the stretch.
      cropItem_ = new QVBoxLayout;
      cropItem_->setContentsMargins(0, 0, 0, 0);
      cropItem_->setSpacing(0);
      cropTool_ = new InspectorCropTool(items);
      cropItem_->addWidget(cropTool_);
      stack->addLayout(cropItem_);
      connect(cropTool_, &InspectorCropTool::clicked, this, &DevelopInspector::clickCrop);
      connect(cropTool_, &InspectorCropTool::resetClicked, this, &DevelopInspector::resetCrop);
      continue;
    }
    auto* section = new InspectorSection(group, items);
    sections_[place(group)] = section;
    stack->addWidget(section);
    // The group is captured by value, since the loop variable is gone by the time a click arrives.
    connect(section, &InspectorSection::toggleClicked, this, [this, group] { toggle(group); });
    connect(section, &InspectorSection::resetClicked, this, [this, group] { resetSection(group); });
    connect(section, &InspectorSection::maskToggleClicked, this,
            [this] { setShowMask(!state_.showMask); });
  }
  // Takes up spare height when the sections are shorter than the viewport, keeping them packed at
  // the top.
  stack->addStretch(1);

  list_ = new QScrollArea(this);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWidgetResizable(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The scroll area takes ownership of items, which was made without a parent.
  list_->setWidget(items);
  ThinScrollBar::apply(list_->verticalScrollBar());
  list_->verticalScrollBar()->setSingleStep(15);
  list_->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget(), which turns the widget's background fill on. With the fill left on,
  // the grey drawn in paintEvent() would be covered.
  items->setAutoFillBackground(false);
  return list_;
}

QWidget* DevelopInspector::buildBar() {
  auto* area = new QWidget(this);
  area->setFixedHeight(barHeight);
  // Shows one of two pages at a time: the ordinary buttons or the crop's actions. openCropParts()
  // and closeCropParts() do the switching.
  bottom_ = new QStackedLayout(area);
  bar_ = new QWidget(area);
  copy_ = smallButton(QStringLiteral("复制调整"), bar_);
  paste_ = smallButton(QStringLiteral("粘贴调整"), bar_);
  reset_ = smallButton(QStringLiteral("重置"), bar_);
  reset_->setToolTip(QStringLiteral("重置全部调整"));
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(8);
  row->addWidget(copy_);
  row->addWidget(paste_);
  row->addStretch(1);
  row->addWidget(reset_);
  // The crop actions' place while a crop is open; empty until they are plugged in.
  cropBar_ = new QWidget(area);
  auto* cropRow = new QHBoxLayout(cropBar_);
  cropRow->setContentsMargins(0, 0, 0, 0);
  bottom_->addWidget(bar_);
  bottom_->addWidget(cropBar_);
  connect(copy_, &QPushButton::clicked, this, [this] {
    // Any callback in Actions may be left empty; calling an empty std::function would throw.
    if (actions_.copy) {
      actions_.copy();
    }
  });
  connect(paste_, &QPushButton::clicked, this, [this] {
    if (actions_.paste) {
      actions_.paste();
    }
  });
  connect(reset_, &QPushButton::clicked, this, &DevelopInspector::resetAll);
  return area;
}

// Collects what a section needs to build its rows: the current binding, band and preview callback.
// These are the values at the time of the call, so whoever changes the binding or band has to have
// the content made again, as setPhoto() and setBand() do.
InspectorSection::Content DevelopInspector::content(AdjustmentGroup group) {
  InspectorSection::Content made;
  made.recipe = recipe_;
  made.band = state_.band;
  made.preview = actions_.preview;
  if (group == AdjustmentGroup::curve) {
    // A factory rather than a widget: the section supplies the parent when it makes its content.
    // toneGraph() later finds the result by its type.
    made.graph = [](QWidget* parent) { return new ToneGraph(parent); };
  } else if (group == AdjustmentGroup::mixer) {
    made.graph = [this](QWidget* parent) {
      auto* picker = new BandPicker(parent);
      // The picker holds no band of its own here: it reads state_.band live and writes through
      // setBand(), which also remakes the mixer's rows.
      picker->setBand({.get = [this] { return state_.band; },
                       .set = [this](const ostrel::ColorMixer::Band& band) { setBand(band); }});
      return picker;
    };
  }
  return made;
}

void DevelopInspector::rebuild(InspectorSection* section) {
  section->rebuild(content(section->group()));
}

// ---- Inputs.

void DevelopInspector::setPhoto(const ostrel::Uuid& photo, Binding<Recipe> recipe) {
  photo_ = photo;
  recipe_ = std::move(recipe);
  // A pending typed value belonged to the previous photo. The new binding must also be in place
  // before the loop below, because content() hands it to the sections.
  proposed_.reset();
  for (InspectorSection* section : sections_) {
    if (section != nullptr) {
      rebuild(section);
    }
  }
  setShowMask(false);
  refresh();
}

// Calling this without an argument drops the pending recipe, while refresh(proposed_) keeps it.
// Sections receive both recipes and a flag telling whether the shown one is merely proposed. With
// no binding, a default recipe stands in for the committed one.
void DevelopInspector::refresh(const std::optional<Recipe>& proposed) {
  proposed_ = proposed;
  const Recipe recipe = recipe_ ? recipe_.get() : Recipe();
  const Recipe& shown = proposed ? *proposed : recipe;
  for (InspectorSection* section : sections_) {
    if (section != nullptr) {
      section->refresh(recipe, shown, proposed.has_value());
    }
  }
  // The tone graph also shows a typed value before it is committed.
  if (auto* graph = toneGraph()) {
    const std::array<double, 5> curve = shown.adjustments().curve();
    graph->setPoints({curve.begin(), curve.end()});
  }
  // Looks at the committed recipe, not the proposed one. During a crop the reset stays enabled
  // even if the recipe has no crop yet, because it then acts on the session.
  cropTool_->setResetEnabled(cropping() || cropEdited(recipe));
  // The same condition as in updateEnabled(); the two must be changed together, or the button
  // would depend on which ran last.
  reset_->setEnabled(!unavailable_ && recipe != Recipe());
}

void DevelopInspector::setUnavailable(bool unavailable) {
  if (unavailable == unavailable_) {
    return;
  }
  unavailable_ = unavailable;
  updateEnabled();
}

void DevelopInspector::setPasteAvailable(bool available) {
  if (available == pasteAvailable_) {
    return;
  }
  pasteAvailable_ = available;
  updateEnabled();
}

void DevelopInspector::setHistogram(const std::optional<Histogram>& histogram) {
  if (histogram == histogram_) {
    return;
  }
  histogram_ = histogram;
  histogramView_->setHistogram(histogram);
}

void DevelopInspector::setCropping(std::shared_ptr<CropSession> session) {
  if (session == cropping_) {
    return;
  }
  // Read before the session is moved in. Going from no crop to a crop counts as opening; replacing
  // one session by another does not, so the list then keeps its scroll position.
  const bool opened = !cropping_ && session;
  // The old session's views are deleted while cropping_ still holds that session.
  closeCropParts();
  cropping_ = std::move(session);
  cropTool_->setCropping(cropping());
  for (InspectorSection* section : sections_) {
    if (section != nullptr) {
      section->setCropping(cropping());
    }
  }
  openCropParts();
  updateLayout();
  updateEnabled();
  // Keeps a pending typed value on the sliders while the crop tool's reset is brought up to date.
  refresh(proposed_);
  if (opened) {
    // The list starts at its first panel, so the crop tool and its panel are in view.
    list_->verticalScrollBar()->setValue(0);
  }
}

void DevelopInspector::setCropInputs(const QImage* cropImage, const AdjustmentFrame* frame) {
  // Kept even while no panel exists, so a panel made later by openCropParts() starts with the
  // latest picture and frame. A null pointer clears the stored value.
  cropInputs_.cropImage = cropImage != nullptr ? std::optional(*cropImage) : std::nullopt;
  cropInputs_.frame = frame != nullptr ? std::optional(*frame) : std::nullopt;
  cropInputs_.compact = isCompact();
  if (cropPanel_ != nullptr && cropParts_.updatePanel) {
    cropParts_.updatePanel(cropPanel_, cropInputs_);
  }
}

// ---- Places filled from elsewhere.

void DevelopInspector::setPresetMenu(QWidget* menu) {
  // The inspector owns the plugged-in menu: a new one replaces and deletes the old, and null just
  // empties the slot.
  delete presetMenu_;
  presetMenu_ = menu;
  if (menu != nullptr) {
    menu->setParent(presetSlot_);
    presetSlot_->layout()->addWidget(menu);
  }
  // Gives a newly added menu the present lock and crop state.
  updateEnabled();
}

void DevelopInspector::setCropParts(CropParts parts) {
  // If a crop is open, its views are remade with the new parts straight away; otherwise the parts
  // wait for the next session.
  closeCropParts();
  cropParts_ = std::move(parts);
  openCropParts();
}

void DevelopInspector::openCropParts() {
  if (!cropping_) {
    bottom_->setCurrentWidget(bar_);
    return;
  }
  if (cropParts_.panel) {
    // The parent is the list's content widget, so the panel scrolls along with the sections.
    cropPanel_ = cropParts_.panel(cropping_, cropTool_->parentWidget());
    cropItem_->addWidget(cropPanel_);
    if (cropParts_.updatePanel) {
      // The stored flag may date from before the crop opened, and an open crop can itself change
      // whether the layout is compact.
      cropInputs_.compact = isCompact();
      cropParts_.updatePanel(cropPanel_, cropInputs_);
    }
  }
  if (cropParts_.actions) {
    // The finish callback may outlive the inspector or the session, so it holds neither strongly
    // and does nothing once either is gone. A strong session here could also keep it alive through
    // its own action views.
    QPointer<DevelopInspector> self(this);
    std::weak_ptr<CropSession> session = cropping_;
    const auto finish = [self, session](bool apply) {
      // Locked for the length of the call, since finishing may lead the screen to drop the session
      // in the middle of it.
      std::shared_ptr<CropSession> open = session.lock();
      if (self && open && self->actions_.finishCrop) {
        self->actions_.finishCrop(open, apply);
      }
    };
    cropActions_ = cropParts_.actions(cropping_, finish, cropBar_);
    cropBar_->layout()->addWidget(cropActions_);
  }
  // The crop page is shown even if no actions factory was given; it is then blank, and the
  // ordinary buttons are still out of reach.
  bottom_->setCurrentWidget(cropBar_);
}

void DevelopInspector::closeCropParts() {
  // Deleting a widget also takes it out of its layout. The pointers are cleared because this also
  // runs when nothing is open, and cropPanel_ is tested elsewhere.
  delete cropPanel_;
  cropPanel_ = nullptr;
  delete cropActions_;
  cropActions_ = nullptr;
  bottom_->setCurrentWidget(bar_);
}

// ---- View state.

void DevelopInspector::setShowMask(bool shown) {
  if (shown == state_.showMask) {
    return;
  }
  state_.showMask = shown;
  // The mask section is told before the signal goes out, so listeners find section and state in
  // agreement.
  sections_[place(AdjustmentGroup::mask)]->setMaskShown(shown);
  Q_EMIT showMaskChanged(shown);
}

void DevelopInspector::setBand(ostrel::ColorMixer::Band band) {
  if (band == state_.band) {
    return;
  }
  // Stored first, because content() below copies the band into the new rows.
  state_.band = band;
  InspectorSection* mixer = sections_[place(AdjustmentGroup::mixer)];
  mixer->rebuildRows(content(AdjustmentGroup::mixer));
  if (BandPicker* picker = bandPicker()) {
    picker->refresh();
  }
  // The new rows still need their values; passing proposed_ keeps a pending typed value visible.
  refresh(proposed_);
}

void DevelopInspector::resetCompactCropCollapsed() {
  // Takes the default set from a fresh InspectorState, so the default is defined in one place.
  state_.compactCropCollapsed = InspectorState().compactCropCollapsed;
  updateLayout();
}

void DevelopInspector::toggle(AdjustmentGroup group) {
  // Which set is in force depends on height and crop state, so a panel may be collapsed in one set
  // and open in another. Only the one in force is changed.
  std::set<AdjustmentGroup>& set = collapseSet(state_, height(), cropping());
  // erase() returns how many entries it removed: 1 means the panel was collapsed and is now open;
  // 0 means it was open, so it is inserted and collapses.
  if (!set.erase(group)) {
    set.insert(group);
  }
  updateLayout();
  if (group == AdjustmentGroup::mask) {
    Q_EMIT maskChanged();
  }
}

bool DevelopInspector::isCompact() const {
  return compactLayout(height(), cropping());
}

bool DevelopInspector::isCollapsed(AdjustmentGroup group) const {
  return collapseSet(state_, height(), cropping()).contains(group);
}

// ---- Layout and enabled state.

void DevelopInspector::updateLayout() {
  const bool compact = isCompact();
  histogramView_->setFixedHeight(histogramHeight(height()));
  for (InspectorSection* section : sections_) {
    if (section != nullptr) {
      section->setCompact(compact);
      section->setExpanded(!isCollapsed(section->group()));
    }
  }
  // The panel is told only when compactness flips, not on every step of a resize. Comparing with
  // cropInputs_.compact works because that field holds what the panel was last given.
  if (cropPanel_ != nullptr && cropParts_.updatePanel && cropInputs_.compact != compact) {
    cropInputs_.compact = compact;
    cropParts_.updatePanel(cropPanel_, cropInputs_);
  }
}

// Recomputes everything from the stored flags, so setters can call it in any order. The copy
// button is left alone on purpose of the lock rule: copying does not alter the recipe.
void DevelopInspector::updateEnabled() {
  const bool locked = unavailable_;
  for (InspectorSection* section : sections_) {
    if (section != nullptr) {
      section->setLocked(locked);
    }
  }
  cropTool_->setEnabled(!locked);
  // Needs both: something to paste and an unlocked column.
  paste_->setEnabled(!locked && pasteAvailable_);
  const Recipe recipe = recipe_ ? recipe_.get() : Recipe();
  reset_->setEnabled(!locked && recipe != Recipe());
  if (presetMenu_ != nullptr) {
    presetMenu_->setEnabled(!locked && !cropping());
  }
}

// Asks each section in turn and returns the first match, or null if no section currently has a row
// for the parameter.
AdjustmentRow* DevelopInspector::row(Adjustment parameter) const {
  for (InspectorSection* section : sections_) {
    if (section == nullptr) {
      continue;
    }
    if (AdjustmentRow* found = section->row(parameter)) {
      return found;
    }
  }
  return nullptr;
}

// Null for the crop group, which has a tool instead of a section.
InspectorSection* DevelopInspector::section(AdjustmentGroup group) const {
  return sections_[place(group)];
}

ToneGraph* DevelopInspector::toneGraph() const {
  // Null when the section has no graph at present, so callers check the result.
  return qobject_cast<ToneGraph*>(section(AdjustmentGroup::curve)->graph());
}

BandPicker* DevelopInspector::bandPicker() const {
  return qobject_cast<BandPicker*>(section(AdjustmentGroup::mixer)->graph());
}

// ---- Actions.

void DevelopInspector::clickCrop() {
  // Typing in a value field ends first, as when the focus leaves it, so the value is committed
  // before the crop opens or closes.
  if (QWidget* focus = window()->focusWidget()) {
    focus->clearFocus();
  }
  if (!cropping_) {
    if (actions_.beginCrop) {
      actions_.beginCrop();
    }
    return;
  }
  // A crop whose picture size is not known yet cannot be applied: it is cancelled.
  if (actions_.finishCrop) {
    actions_.finishCrop(cropping_, cropping_->inputSize().has_value());
  }
}

void DevelopInspector::resetCrop() {
  // During a crop the reset touches the session alone; the recipe is not written here.
  if (cropping_) {
    cropping_->reset();
    return;
  }
  if (!recipe_) {
    return;
  }
  Recipe recipe = recipe_.get();
  // Only the crop group is taken from the blank recipe; the other groups in the copy keep their
  // values.
  apply(AdjustmentGroup::crop, Recipe(), recipe);
  write(recipe);
}

void DevelopInspector::resetSection(AdjustmentGroup group) {
  if (group == AdjustmentGroup::mask) {
    // Comes before the binding check, so the mask overlay is switched off even when there is no
    // recipe to reset.
    setShowMask(false);
  }
  if (!recipe_) {
    return;
  }
  Recipe recipe = recipe_.get();
  apply(group, Recipe(), recipe);
  write(recipe);
}

void DevelopInspector::resetAll() {
  setShowMask(false);
  write(Recipe());
}

// The single route by which the column's own resets reach the binding. Without a binding, or when
// nothing would change, it returns early, so resetting an already default section creates no edit.
void DevelopInspector::write(const Recipe& recipe) {
  if (!recipe_ || recipe == recipe_.get()) {
    return;
  }
  recipe_.set(recipe);
  // The owner may have refused the edit: show what the recipe holds now. A pending typed value
  // was made on the old recipe, so it no longer shows.
  refresh();
}

// ---- Events.

void DevelopInspector::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  Q_EMIT entered();
}

void DevelopInspector::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width is fixed, so it is the height that matters here: it sets the histogram's height, the
  // compact layout and which collapse set applies.
  updateLayout();
}

void DevelopInspector::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), columnGrey());
}

} // namespace pelorin
