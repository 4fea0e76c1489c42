/*
 * Turns a window frame into a small JSON file and back, and fits frames onto screens. Reading
 * gives no frame for any exception or senseless content, and writing drops a failure, so neither
 * stops the application from starting or ending. The fitting functions build on each other: one
 * cuts a size down, one uses that and then moves the rectangle, and centring uses both. They work
 * in whatever available area the caller passes, while the screen search compares whole screen
 * geometries.
 */
#include "pelorin/app/WindowFrame.hpp"

#include "ostrel/base/Files.hpp"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <algorithm>

namespace pelorin {

namespace {

// Far above any real file (a hundred bytes), so a stray huge file is refused unread.
constexpr std::size_t maximumFileSize = 64 * 1024;
// Sides outside this are no window of ours, whatever the file says.
constexpr int largestSide = 100000;

std::optional<int> whole(const QJsonObject& object, const char* key) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (!value.isDouble()) {
    return std::nullopt;
  }
  const double number = value.toDouble();
  // The range test comes first because converting a double that does not fit an int is undefined.
  // Then 12.0 passes, while 12.5 differs from its cast 12 and is refused.
  if (!(number >= -largestSide && number <= largestSide) || number != static_cast<int>(number)) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

} // namespace

std::filesystem::path WindowFrame::fileFor(const std::filesystem::path& database) {
  return database.parent_path() / "Window.json";
}

std::optional<WindowFrame> WindowFrame::load(const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = ostrel::Files::readBounded(file, maximumFileSize);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!document.isObject()) {
    return std::nullopt;
  }
  const QJsonObject object = document.object();
  const auto x = whole(object, "x");
  const auto y = whole(object, "y");
  const auto width = whole(object, "width");
  const auto height = whole(object, "height");
  // Positions may be negative, as on a screen left of the primary; sides may not.
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) {
    return std::nullopt;
  }
  return WindowFrame{QRect(*x, *y, *width, *height), object.value(QLatin1String("maximized")).toBool()};
}

void WindowFrame::save(const std::filesystem::path& file) const {
  const QJsonObject object{{QStringLiteral("x"), normal.x()},
                           {QStringLiteral("y"), normal.y()},
                           {QStringLiteral("width"), normal.width()},
                           {QStringLiteral("height"), normal.height()},
                           {QStringLiteral("maximized"), maximized}};
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  try {
    ostrel::Files::writeAtomically(file, std::string_view(bytes.constData(), bytes.size()));
  } catch (const std::exception&) {
  }
}

namespace WindowFit {

QSize fitted(QSize wanted, QSize available) {
  return {std::max(1, std::min(wanted.width(), available.width())),
          std::max(1, std::min(wanted.height(), available.height()))};
}

QRect centred(QSize size, const QRect& available) {
  QRect rect(QPoint(0, 0), fitted(size, available.size()));
  rect.moveCenter(available.center());
  return inside(rect, available);
}

QRect inside(const QRect& rect, const QRect& available) {
  QRect result(rect.topLeft(), fitted(rect.size(), available.size()));
  // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 1919, a window 800
  // wide may start at 1120 at most. The size must be cut down before this, since std::clamp needs
  // its lower bound not above its upper.
  result.moveLeft(std::clamp(result.left(), available.left(), available.right() - result.width() + 1));
  result.moveTop(std::clamp(result.top(), available.top(), available.bottom() - result.height() + 1));
  return result;
}

QScreen* screenFor(const QRect& rect) {
  QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = screen->geometry().intersected(rect);
    const qint64 area = qint64(shared.width()) * shared.height();
    // The strict comparison keeps the first screen when two hold equal shares.
    if (!shared.isEmpty() && area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best != nullptr ? best : QGuiApplication::primaryScreen();
}

} // namespace WindowFit

} // namespace pelorin
