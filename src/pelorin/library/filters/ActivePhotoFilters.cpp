/*
 * Turns the workspace's selection into chips and keeps them in step with it. activeFilters lists
 * the filters that are not at their off value, each with a closure that switches it off; rebuild
 * compares the resulting texts with those on show and makes new chips only on a difference. A
 * click on a chip runs its closure on the workspace, and the change comes back through
 * selectionChanged, which runs rebuild again.
 */
#include "pelorin/library/filters/ActivePhotoFilters.hpp"

#include "pelorin/kit/PelorinLabel.hpp"
#include "pelorin/library/filters/FilterChip.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHBoxLayout>
#include <QPushButton>

namespace pelorin {

using ostrel::Selection;

namespace {

// Holds the member pointer and the off value by copy, so the closure stays usable after the
// selection it was made for has changed or gone.
template <class T> std::function<void(Workspace&)> resetTo(T Selection::*field, T off) {
  return [field, off](Workspace& workspace) { workspace.libraryFilter(field).set(off); };
}

QString flagText(ostrel::PhotoFlagFilter flag) {
  switch (flag) {
  case ostrel::PhotoFlagFilter::picked:
    return QStringLiteral("已选用");
  case ostrel::PhotoFlagFilter::rejected:
    return QStringLiteral("已拒绝");
  case ostrel::PhotoFlagFilter::unflagged:
    return QStringLiteral("未标记");
  case ostrel::PhotoFlagFilter::all:
    break;
  }
  return {};
}

// A stored value that matches no known label is shown as it is, so its filter still gets a chip
// that can remove it.
QString colorText(const std::string& stored) {
  if (const auto label = PelorinLabel::fromRawValue(stored)) {
    return PelorinLabel::title(*label);
  }
  return QString::fromStdString(stored);
}

// A capture filter's text: the stored text, or its "unknown" wording for the empty text.
QString captureText(const std::string& stored, const QString& unknown) {
  return stored.empty() ? unknown : QString::fromStdString(stored);
}

} // namespace

std::vector<ActiveFilter> activeFilters(const Selection& selection) {
  std::vector<ActiveFilter> filters;
  if (selection.flag != ostrel::PhotoFlagFilter::all) {
    filters.push_back(
        {flagText(selection.flag), false, resetTo(&Selection::flag, ostrel::PhotoFlagFilter::all)});
  }
  if (selection.format != ostrel::PhotoFormatFilter::all) {
    filters.push_back({selection.format == ostrel::PhotoFormatFilter::raw
                           ? QStringLiteral("RAW")
                           : QStringLiteral("非 RAW"),
                       false, resetTo(&Selection::format, ostrel::PhotoFormatFilter::all)});
  }
  if (selection.adjustment != ostrel::PhotoAdjustmentFilter::all) {
    filters.push_back({selection.adjustment == ostrel::PhotoAdjustmentFilter::edited
                           ? QStringLiteral("已调整")
                           : QStringLiteral("未调整"),
                       false, resetTo(&Selection::adjustment, ostrel::PhotoAdjustmentFilter::all)});
  }
  // Zero means no minimum. A minimum of 3 reads "3 星及以上", while 5 reads just "5 星".
  if (selection.minimum != 0) {
    filters.push_back({selection.minimum == 5
                           ? QStringLiteral("5 星")
                           : QString::number(selection.minimum) + QStringLiteral(" 星及以上"),
                       false, resetTo(&Selection::minimum, 0)});
  }
  // A typed empty optional, because resetTo deduces one T from both arguments and std::nullopt
  // would not match the field's type.
  const std::optional<std::string> none;
  if (selection.color) {
    filters.push_back({colorText(*selection.color), false, resetTo(&Selection::color, none)});
  }
  // The test is whether the optional holds a value: an empty string inside it is still a filter in
  // force and gets the unknown wording.
  if (selection.captureDate) {
    filters.push_back({captureText(*selection.captureDate, QStringLiteral("日期未知")), true,
                       resetTo(&Selection::captureDate, none)});
  }
  if (selection.camera) {
    filters.push_back({captureText(*selection.camera, QStringLiteral("相机未知")), true,
                       resetTo(&Selection::camera, none)});
  }
  if (selection.lens) {
    filters.push_back({captureText(*selection.lens, QStringLiteral("镜头未知")), true,
                       resetTo(&Selection::lens, none)});
  }
  return filters;
}

ActivePhotoFilters::ActivePhotoFilters(Workspace& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(new FilterChipRows(this)),
      clear_(SheetControls::linkButton(QStringLiteral("清除筛选"), this)) {
  setAccessibleName(QStringLiteral("当前筛选"));
  clear_->setObjectName(QStringLiteral("clearFilters"));
  clear_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(clear_, &QPushButton::clicked, this, [this] { model_.clearFilters(); });
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(20, 0, 20, 12);
  line->setSpacing(8);
  line->addWidget(rows_, 0, Qt::AlignVCenter);
  line->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  line->addWidget(clear_, 0, Qt::AlignVCenter);
  connect(&model_, &Workspace::selectionChanged, this, &ActivePhotoFilters::rebuild);
  // selectionChanged reports later changes only, so the chips for the present selection are made
  // here.
  rebuild();
}

const QList<FilterChip*>& ActivePhotoFilters::attributes() const {
  return rows_->attributes();
}

const QList<FilterChip*>& ActivePhotoFilters::capture() const {
  return rows_->capture();
}

void ActivePhotoFilters::rebuild() {
  std::vector<ActiveFilter> filters = activeFilters(model_.selection());
  QStringList texts;
  for (const ActiveFilter& filter : filters) {
    // The suffix records the group, so "RAW" as a format (ending in 0) differs from the same text
    // as a camera (ending in 1).
    texts << filter.text + (filter.capture ? QStringLiteral("\n1") : QStringLiteral("\n0"));
  }
  // The selection changes with every click in the grid; the chips only with the filters.
  if (texts == shown_) {
    return;
  }
  shown_ = texts;
  QList<FilterChip*> attributes;
  QList<FilterChip*> capture;
  for (ActiveFilter& filter : filters) {
    auto* chip = new FilterChip(filter.text, rows_);
    // The closure moves into the chip's connection, since the local list it came from ends with
    // this call.
    connect(chip, &FilterChip::clicked, this,
            [this, reset = std::move(filter.reset)] { reset(model_); });
    (filter.capture ? capture : attributes).append(chip);
  }
  rows_->setChips(std::move(attributes), std::move(capture));
}

} // namespace pelorin
