#include "pelorin/timeline/MonthRailCanvas.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <map>

namespace pelorin {

namespace {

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
  explicit RailAccessible(MonthRailCanvas* rail)
      : QAccessibleWidget(rail, QAccessible::Slider), rail_(rail) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      return QStringLiteral("按月定位");
    }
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
    if (action == QAccessibleActionInterface::increaseAction()) {
      rail_->stepCurrent(-1);
    } else if (action == QAccessibleActionInterface::decreaseAction()) {
      rail_->stepCurrent(1);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  QPointer<MonthRailCanvas> rail_;
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("pelorin::MonthRailCanvas")) {
    if (auto* rail = qobject_cast<MonthRailCanvas*>(object)) {
      return new RailAccessible(rail);
    }
  }
  return nullptr;
}

} // namespace

MonthRailCanvas::Metrics MonthRailCanvas::metrics(int count, double height) {
  Metrics metrics;
  metrics.count = std::max(count, 0);
  if (metrics.count == 0) {
    return metrics;
  }
  const double steps = static_cast<double>(metrics.count - 1);
  metrics.railHeight = std::max(std::min(steps * monthStep, height), 0.0);
  metrics.step = metrics.count >= 2 ? metrics.railHeight / steps : metrics.railHeight;
  metrics.tickStride =
      std::max(static_cast<int>(std::ceil(tickSpacing / std::max(metrics.step, 0.01))), 1);
  const double tickDistance = metrics.step * metrics.tickStride;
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
  static const bool accessible = [] {
    QAccessible::installFactory(accessibleFactory);
    return true;
  }();
  static_cast<void>(accessible);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

MonthRailCanvas::~MonthRailCanvas() = default;

void MonthRailCanvas::setMonths(std::vector<TimelineMonth> months) {
  if (months == months_) {
    return;
  }
  months_ = std::move(months);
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

QRectF MonthRailCanvas::area() const {
  const double room = std::max(height() - topInset - bottomInset, 0.0);
  const double rail = metrics().railHeight;
  return {leadingInset, topInset + (room - rail) / 2, std::max(width() - leadingInset, 0.0), rail};
}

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

QMenu* MonthRailCanvas::contextMenu() {
  if (months_.empty()) {
    return nullptr;
  }
  std::map<std::int64_t, std::vector<TimelineMonth>, std::greater<>> years;
  for (const TimelineMonth& month : months_) {
    years[month.year()].push_back(month);
  }
  auto* menu = new QMenu(this);
  for (const auto& [year, months] : years) {
    QMenu* submenu = menu->addMenu(yearText(months.front()));
    for (const TimelineMonth& month : months) {
      submenu->addAction(monthText(month), this, [this, month] { Q_EMIT select(month); });
    }
  }
  return menu;
}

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

void MonthRailCanvas::paintLines(
    QPainter& painter, double right, double centreY,
    std::initializer_list<std::pair<const QStaticText*, const QFont*>> lines) {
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
  const QColor secondary = Palette::secondary();
  const QFont& metadata = GalleryStyle::metadata();

  painter.setPen(secondary);
  for (int i = 0; i < count; i += t) {
    ++drawn_.ticks;
    const double y = rail.top() + laid.step * i;
    const bool labelled = i % l == 0;
    const TimelineMonth& month = months_[static_cast<std::size_t>(i)];
    const bool startsYear =
        i < l || months_[static_cast<std::size_t>(i - l)].year() != month.year();
    const double mark = labelled && startsYear ? yearMark : monthMark;
    if (std::abs(laid.step * (i - h)) >= highlightClearance) {
      ++drawn_.marks;
      painter.fillRect(QRectF(right - mark, y - 0.5, mark, 1), secondary);
    }
    if (labelled && std::abs(i - h) >= l) {
      ++drawn_.labels;
      const QStaticText& monthLine = text(monthText(month), metadata, monthTexts_);
      if (startsYear) {
        paintLines(painter, right - mark - markToLabel, y,
                   {{&text(yearText(month), yearFont(), years_), &yearFont()},
                    {&monthLine, &metadata}});
      } else {
        paintLines(painter, right - mark - markToLabel, y, {{&monthLine, &metadata}});
      }
    }
  }

  const TimelineMonth& shown = months_[static_cast<std::size_t>(h)];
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
  setPreview(std::nullopt);
  if (months_.empty()) {
    return;
  }
  const TimelineMonth chosen =
      months_[static_cast<std::size_t>(indexAt(event->position().y()))];
  Q_EMIT select(chosen);
}

void MonthRailCanvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!dragging_) {
    setPreview(std::nullopt);
  }
}

void MonthRailCanvas::contextMenuEvent(QContextMenuEvent* event) {
  if (!inputArea().contains(QPointF(event->pos()))) {
    return;
  }
  if (QMenu* menu = contextMenu()) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }
}

} // namespace pelorin
