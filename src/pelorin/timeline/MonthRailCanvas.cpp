/*
 * Draws a vertical rail of months and turns drags, menu choices and accessibility actions into
 * select signals. metrics() and area() derive the layout from the month count and the widget
 * height, and painting and hit testing both go through them, so a month is hit where it is drawn.
 * Hovering or dragging only sets a preview index that overrides the current month in the
 * highlight. Emitting select leaves the current month alone: the highlight moves for good once
 * setCurrent() is called. Ticks and labels are painted into cached pixmaps, so a moving highlight
 * costs a few blits and its own text.
 */
#include "pelorin/timeline/MonthRailCanvas.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace pelorin {

namespace {

// Lengths in logical pixels. The tick strip is exactly yearMark wide and its ticks are
// right-aligned, so a mark longer than yearMark would be cut off.
constexpr double yearMark = 14;
constexpr double monthMark = 7;
constexpr double markToLabel = 4;
constexpr double barWidth = 3;
constexpr double barHeight = 22;
constexpr double barToText = 8;
constexpr double lineGap = 1;

const QFont& yearFont() {
  static const QFont font = [] {
    QFont made = GalleryStyle::metadata();
    made.setWeight(QFont::DemiBold);
    return made;
  }();
  return font;
}

const QFont& headlineFont() {
  static const QFont font = SheetControls::headlineFont();
  return font;
}

QString yearText(const TimelineMonth& month) {
  return QString::number(month.year());
}

QString monthText(const TimelineMonth& month) {
  return QString::number(month.month()) + QStringLiteral("月");
}

// What assistive technology sees: one adjustable element.
class RailAccessible final : public QAccessibleWidget {
public:
  // The rail is presented as a slider whose value is the month label, without children for the
  // ticks.
  explicit RailAccessible(MonthRailCanvas* rail)
      : QAccessibleWidget(rail, QAccessible::Slider), rail_(rail) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      return QStringLiteral("按月定位");
    }
    // The value is the current month, not the hover preview. currentIndex() falls back to 0, so a
    // current month that is unset or not in the list reads as the first one.
    if (kind == QAccessible::Value && rail_ && !rail_->months().empty()) {
      const auto index = static_cast<std::size_t>(rail_->currentIndex());
      return QString::fromStdString(rail_->months()[index].label());
    }
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::increaseAction(),
            QAccessibleActionInterface::decreaseAction()};
  }
  void doAction(const QString& action) override {
    if (!rail_) {
      return;
    }
    // Increasing means going up the rail, towards index 0, hence the negative step.
    if (action == QAccessibleActionInterface::increaseAction()) {
      rail_->stepCurrent(-1);
    } else if (action == QAccessibleActionInterface::decreaseAction()) {
      rail_->stepCurrent(1);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  // Becomes null when the widget is destroyed; text() and doAction() check it before use.
  QPointer<MonthRailCanvas> rail_;
};

// Qt tries factories with the class names along an object's inheritance chain, so the exact name
// is matched and null is returned for the rest, which leaves them to other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("pelorin::MonthRailCanvas")) {
    if (auto* rail = qobject_cast<MonthRailCanvas*>(object)) {
      return new RailAccessible(rail);
    }
  }
  return nullptr;
}

} // namespace

// Spreads the months at monthStep apart, or closer when the height does not suffice, then thins
// ticks and labels until they no longer crowd. Zero or negative counts return early with a count
// of 0.
MonthRailCanvas::Metrics MonthRailCanvas::metrics(int count, double height) {
  Metrics metrics;
  metrics.count = std::max(count, 0);
  if (metrics.count == 0) {
    return metrics;
  }
  const double steps = static_cast<double>(metrics.count - 1);
  metrics.railHeight = std::max(std::min(steps * monthStep, height), 0.0);
  // A single month has no steps to divide by; its rail height and step are both 0.
  metrics.step = metrics.count >= 2 ? metrics.railHeight / steps : metrics.railHeight;
  // Rounding up keeps ticks at least tickSpacing apart: with a spacing of 5 and a step of 2, the
  // stride is 3 and ticks stand 6 apart. The 0.01 floor keeps the division finite when the step is
  // 0.
  metrics.tickStride =
      std::max(static_cast<int>(std::ceil(tickSpacing / std::max(metrics.step, 0.01))), 1);
  const double tickDistance = metrics.step * metrics.tickStride;
  // A whole multiple of the tick stride, so a label always has a tick beside it. The paint code
  // relies on this.
  metrics.labelStride =
      metrics.tickStride *
      std::max(static_cast<int>(std::ceil(labelSpacing / std::max(tickDistance, 0.01))), 1);
  return metrics;
}

int MonthRailCanvas::index(double y, double height, int count) {
  if (count < 2 || !(height > 0) || !std::isfinite(y)) {
    return 0;
  }
  const double place = std::clamp(y / height, 0.0, 1.0) * static_cast<double>(count - 1);
  return std::clamp(static_cast<int>(std::round(place)), 0, count - 1);
}

MonthRailCanvas::MonthRailCanvas(QWidget* parent) : QWidget(parent) {
  // The factory is global to the process, so the static initializer installs it once however many
  // rails are created.
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
  // Without tracking, Qt sends move events only while a button is held, and hovering would show no
  // preview.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

MonthRailCanvas::~MonthRailCanvas() = default;

void MonthRailCanvas::setMonths(std::vector<TimelineMonth> months) {
  if (months == months_) {
    return;
  }
  months_ = std::move(months);
  // The counter is part of the strip's cache key: a new list of the same length can still move the
  // year marks.
  ++track_;
  // An empty list ends a running drag, so the later release selects nothing. A shorter list keeps
  // the preview; highlighted() clamps it.
  if (months_.empty()) {
    preview_.reset();
    dragging_ = false;
  }
  update();
}

void MonthRailCanvas::setCurrent(std::optional<TimelineMonth> current) {
  if (current == current_) {
    return;
  }
  current_ = current;
  update();
}

int MonthRailCanvas::currentIndex() const {
  if (!current_) {
    return 0;
  }
  const auto found = std::ranges::find(months_, *current_);
  return found == months_.end() ? 0 : static_cast<int>(found - months_.begin());
}

int MonthRailCanvas::highlighted() const {
  const int last = std::max(static_cast<int>(months_.size()) - 1, 0);
  return std::min(last, preview_.value_or(currentIndex()));
}

MonthRailCanvas::Metrics MonthRailCanvas::metrics() const {
  return metrics(static_cast<int>(months_.size()),
                 std::max(height() - topInset - bottomInset, 0.0));
}

// The rail is centred between the insets: with 400 of room and a rail of 100, it starts 150 below
// topInset.
QRectF MonthRailCanvas::area() const {
  const double room = std::max(height() - topInset - bottomInset, 0.0);
  const double rail = metrics().railHeight;
  return {leadingInset, topInset + (room - rail) / 2, std::max(width() - leadingInset, 0.0), rail};
}

// Grows the rail by half a highlight row at both ends, so the end months have a full target and a
// single month, whose rail has no height, can be hit at all.
QRectF MonthRailCanvas::inputArea() const {
  if (months_.empty()) {
    return {};
  }
  const double half = highlightRow / 2;
  return area().adjusted(0, -half, 0, half);
}

int MonthRailCanvas::indexAt(double y) const {
  const QRectF rail = area();
  return index(y - rail.top(), rail.height(), static_cast<int>(months_.size()));
}

void MonthRailCanvas::setPreview(std::optional<int> preview) {
  if (preview == preview_) {
    return;
  }
  preview_ = preview;
  update();
}

// Returns null without months. Otherwise the menu is a child of the widget, and the caller decides
// when to delete it sooner.
QMenu* MonthRailCanvas::contextMenu() {
  if (months_.empty()) {
    return nullptr;
  }
  // Years come out in descending order, while months keep their list order within a year.
  std::map<std::int64_t, std::vector<TimelineMonth>, std::greater<>> years;
  for (const TimelineMonth& month : months_) {
    years[month.year()].push_back(month);
  }
  auto* menu = new QMenu(this);
  for (const auto& [year, months] : years) {
    QMenu* submenu = menu->addMenu(yearText(months.front()));
    for (const TimelineMonth& month : months) {
      // The month is captured by value, so an open menu keeps working after setMonths() replaces
      // the list.
      submenu->addAction(monthText(month), this, [this, month] { Q_EMIT select(month); });
    }
  }
  return menu;
}

// Clamps at both ends, so stepping past the first or last month selects that month again.
void MonthRailCanvas::stepCurrent(int by) {
  if (months_.empty()) {
    return;
  }
  const int last = static_cast<int>(months_.size()) - 1;
  const int target = std::clamp(currentIndex() + by, 0, last);
  Q_EMIT select(months_[static_cast<std::size_t>(target)]);
}

QSize MonthRailCanvas::sizeHint() const {
  return {preferredWidth, 400};
}

// The key is the text alone, so a given hash must be used with one font only. The reference holds
// until the next insertion into the same hash, which is why lines painted together come from
// different hashes.
const QStaticText& MonthRailCanvas::text(const QString& shown, const QFont& font,
                                         QHash<QString, QStaticText>& in) {
  auto found = in.find(shown);
  if (found == in.end()) {
    QStaticText made(shown);
    made.setTextFormat(Qt::PlainText);
    made.prepare(QTransform(), font);
    found = in.insert(shown, made);
  }
  return *found;
}

// First device row of a tick one logical pixel thick and centred on y. At ratio 2, y = 10 gives
// row 19, and the tick fills rows 19 and 20, on either side of 20.
int MonthRailCanvas::tickRow(double y, qreal ratio) {
  return static_cast<int>(std::round((y - 0.5) * ratio));
}

// Draws the ticks of the whole rail once, in device pixels and without regard to the highlight;
// paintEvent() cuts out the rows the highlight covers. The key covers what the layout depends on:
// the list, the widget size and the pixel ratio.
const QPixmap& MonthRailCanvas::tickStrip(const Metrics& laid, const QRectF& rail, qreal ratio) {
  const StripKey key{track_, size(), ratio};
  if (strip_ && stripKey_ == key) {
    return *strip_;
  }
  QPixmap made(QSize(static_cast<int>(std::ceil(yearMark * ratio)),
                     static_cast<int>(std::ceil(height() * ratio))));
  made.fill(Qt::transparent);
  QPainter painter(&made);
  const int count = static_cast<int>(months_.size());
  const int t = laid.tickStride;
  const int l = laid.labelStride;
  const int tickHeight = static_cast<int>(std::lround(ratio));
  for (int i = 0; i < count; i += t) {
    // Compares with the previous labelled month, not the previous month, so a year that begins
    // between two labels is marked at the next label. This must match the rule in paintEvent(), or
    // long ticks and year labels would part.
    const bool startsYear =
        i % l == 0 &&
        (i < l || months_[static_cast<std::size_t>(i - l)].year() !=
                      months_[static_cast<std::size_t>(i)].year());
    const int width = static_cast<int>(std::lround((startsYear ? yearMark : monthMark) * ratio));
    painter.fillRect(QRect(made.width() - width, tickRow(rail.top() + laid.step * i, ratio),
                           width, tickHeight),
                     Palette::secondary());
  }
  // The painter has to let go of the pixmap before it is moved into the cache.
  painter.end();
  strip_ = std::move(made);
  stripKey_ = key;
  return *strip_;
}

// Months that do not start a year share one block across years, since their key leaves the year
// out. The reference is valid until the next call, which may clear or grow the hash.
const QPixmap& MonthRailCanvas::label(const TimelineMonth& month, bool startsYear, qreal ratio) {
  const QString key = (startsYear ? yearText(month) : QString()) + QLatin1Char('/') +
                      monthText(month);
  // Blocks are rendered for one pixel ratio, so a change of ratio discards them; the size limit
  // bounds the cache.
  if (labelRatio_ != ratio || labels_.size() > 512) {
    labels_.clear();
    labelRatio_ = ratio;
  }
  auto found = labels_.find(key);
  if (found != labels_.end()) {
    return *found;
  }
  const QFont& metadata = GalleryStyle::metadata();
  const QFontMetricsF yearMetrics(yearFont());
  const QFontMetricsF monthMetrics(metadata);
  const QString year = yearText(month);
  const QString shown = monthText(month);
  const double width = std::ceil(std::max(startsYear ? yearMetrics.horizontalAdvance(year) : 0,
                                          monthMetrics.horizontalAdvance(shown)));
  const double height =
      std::ceil(monthMetrics.height() + (startsYear ? yearMetrics.height() + lineGap : 0));
  QPixmap block(QSize(static_cast<int>(std::ceil(width * ratio)),
                      static_cast<int>(std::ceil(height * ratio))));
  block.setDevicePixelRatio(ratio);
  block.fill(Qt::transparent);
  QPainter painter(&block);
  painter.setPen(Palette::secondary());
  if (startsYear) {
    paintLines(painter, width, height / 2,
               {{&text(year, yearFont(), years_), &yearFont()},
                {&text(shown, metadata, monthTexts_), &metadata}});
  } else {
    paintLines(painter, width, height / 2, {{&text(shown, metadata, monthTexts_), &metadata}});
  }
  painter.end();
  return *labels_.insert(key, block);
}

// Stacks the lines right-aligned at `right`, centred as a group on centreY.
void MonthRailCanvas::paintLines(
    QPainter& painter, double right, double centreY,
    std::initializer_list<std::pair<const QStaticText*, const QFont*>> lines) {
  // Starts one gap short because the loop adds a gap per line: heights 12 and 14 with a gap of 1
  // total 27.
  double total = -lineGap;
  for (const auto& [line, font] : lines) {
    total += QFontMetricsF(*font).height() + lineGap;
  }
  double top = centreY - total / 2;
  for (const auto& [line, font] : lines) {
    painter.setFont(*font);
    painter.drawStaticText(QPointF(right - line->size().width(), top), *line);
    top += QFontMetricsF(*font).height() + lineGap;
  }
}

void MonthRailCanvas::paintEvent(QPaintEvent*) {
  drawn_ = {};
  const int count = static_cast<int>(months_.size());
  if (count == 0) {
    return;
  }
  QPainter painter(this);
  const Metrics laid = metrics();
  const QRectF rail = area();
  const double right = rail.right();
  const int h = highlighted();
  const int t = laid.tickStride;
  const int l = laid.labelStride;
  const QFont& metadata = GalleryStyle::metadata();

  const qreal ratio = devicePixelRatioF();
  // The ticks come from their strip, less the rows of those hidden by the highlight: the ticks
  // whose month lies within 16 points of it.
  const QPixmap& strip = tickStrip(laid, rail, ratio);
  // Tick 0 is always there, hence the added one: 10 months at stride 3 have ticks at 0, 3, 6 and
  // 9, so 9 / 3 + 1 = 4.
  drawn_.ticks = (count - 1) / t + 1;
  std::optional<std::pair<int, int>> hidden;
  // Starts at a tick just outside the clearance, rounded down to the stride. With a highlight at
  // 20, a step of 4, a stride of 3 and a clearance of 16, it starts at 15, hides 18 and 21, and
  // stops at 24. The hidden ticks are consecutive, so their first and last rows describe the gap.
  for (int i = std::max(0, (h - static_cast<int>(highlightClearance / std::max(laid.step, 0.01)) -
                           1) / t * t);
       i < count && laid.step * (i - h) < highlightClearance; i += t) {
    if (std::abs(laid.step * (i - h)) < highlightClearance) {
      const int row = tickRow(rail.top() + laid.step * i, ratio);
      hidden = hidden ? std::pair(hidden->first, row) : std::pair(row, row);
      --drawn_.marks;
    }
  }
  drawn_.marks += drawn_.ticks;
  const double stripLeft = right - yearMark;
  // Rows are device pixels in the strip and logical ones in the target, so the copy is one to one.
  const auto blit = [&](int from, int to) {
    if (to > from) {
      painter.drawPixmap(QRectF(stripLeft, from / ratio, yearMark, (to - from) / ratio), strip,
                         QRectF(0, from, strip.width(), to - from));
    }
  };
  const int tickHeight = static_cast<int>(std::lround(ratio));
  blit(0, hidden ? hidden->first : strip.height());
  if (hidden) {
    blit(hidden->second + tickHeight, strip.height());
  }

  for (int i = 0; i < count; i += l) {
    // Labels closer to the highlight than one label stride make way for its text: with a stride of
    // 6 and the highlight at 8, labels 6 and 12 are dropped while 0 and 18 stay.
    if (std::abs(i - h) < l) {
      continue;
    }
    ++drawn_.labels;
    const TimelineMonth& month = months_[static_cast<std::size_t>(i)];
    const bool startsYear = i < l || months_[static_cast<std::size_t>(i - l)].year() != month.year();
    const double mark = startsYear ? yearMark : monthMark;
    const QPixmap& block = label(month, startsYear, ratio);
    const QSizeF size = block.deviceIndependentSize();
    // Centres the label on the tick as drawn, after rounding to device rows; its top is then
    // snapped to a device pixel so the pixmap stays sharp.
    const double centre = (tickRow(rail.top() + laid.step * i, ratio) + ratio / 2) / ratio;
    painter.drawPixmap(QPointF(right - mark - markToLabel - size.width(),
                               std::round((centre - size.height() / 2) * ratio) / ratio),
                       block);
  }

  const TimelineMonth& shown = months_[static_cast<std::size_t>(h)];
  // The bar uses the exact position, without the ticks' rounding, and is antialiased instead.
  const double y = rail.top() + laid.step * h;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::accent());
  painter.drawRoundedRect(QRectF(right - barWidth, y - barHeight / 2, barWidth, barHeight),
                          barWidth / 2, barWidth / 2);
  painter.setPen(Palette::primary());
  paintLines(painter, right - barWidth - barToText, y,
             {{&text(yearText(shown), metadata, highlightYears_), &metadata},
              {&text(monthText(shown), headlineFont(), highlightMonths_), &headlineFont()}});
}

void MonthRailCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (months_.empty()) {
    return;
  }
  // During a drag only y counts and may lie outside the input area; a hover must be inside it.
  const double y = event->position().y();
  if (dragging_) {
    // Moves without the button held are hover, which a drag ignores.
    if (event->buttons() & Qt::LeftButton) {
      setPreview(indexAt(y));
    }
    return;
  }
  if (event->buttons() == Qt::NoButton) {
    setPreview(inputArea().contains(event->position()) ? std::optional(indexAt(y))
                                                       : std::nullopt);
  }
}

void MonthRailCanvas::mousePressEvent(QMouseEvent* event) {
  if (months_.empty() || event->button() != Qt::LeftButton ||
      !inputArea().contains(event->position())) {
    return;
  }
  dragging_ = true;
  setPreview(indexAt(event->position().y()));
}

void MonthRailCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    return;
  }
  dragging_ = false;
  // The preview goes before the signal, so the highlight falls back to the current month unless
  // the receiver sets a new one.
  setPreview(std::nullopt);
  if (months_.empty()) {
    return;
  }
  // A copy, so the value survives a receiver that replaces the months while handling the signal.
  const TimelineMonth chosen =
      months_[static_cast<std::size_t>(indexAt(event->position().y()))];
  Q_EMIT select(chosen);
}

void MonthRailCanvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A drag keeps its preview when the pointer leaves, since the release still selects a month.
  if (!dragging_) {
    setPreview(std::nullopt);
  }
}

void MonthRailCanvas::contextMenuEvent(QContextMenuEvent* event) {
  if (!inputArea().contains(QPointF(event->pos()))) {
    return;
  }
  if (QMenu* menu = contextMenu()) {
    // Frees the menu once it closes; otherwise menus would pile up as children until the rail is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }
}

} // namespace pelorin
