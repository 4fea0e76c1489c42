#pragma once

// Where the window goes and what it remembers. Its default size and its minimum size are what the
// application asks for, cut down to the available area of the screen it opens on (panels and docks
// left out), so that the whole window, footer and filmstrip included, is on screen even on a small
// or strongly scaled screen. Its size, position and maximized state are kept in "Window.json"
// beside the catalog when the application ends, and come back at the next start, moved and cut
// down to fit a screen present then (the one the window was on when it is still there).

#include <QRect>
#include <QSize>
#include <filesystem>
#include <optional>

class QScreen;

namespace pelorin {

struct WindowFrame {
  // The window's content area when not maximized, in the desktop's coordinates.
  QRect normal;
  bool maximized = false;

  bool operator==(const WindowFrame&) const = default;

  // The file beside the catalog `database`.
  static std::filesystem::path fileFor(const std::filesystem::path& database);
  // What `file` remembers; nothing when it is missing, unreadable or not a sensible frame.
  static std::optional<WindowFrame> load(const std::filesystem::path& file);
  // Writes the frame whole (atomically); a failure is not reported (the next start then opens
  // at the default size, nothing is lost).
  void save(const std::filesystem::path& file) const;
};

namespace WindowFit {

// `wanted` cut down to fit into `available`, each side on its own.
QSize fitted(QSize wanted, QSize available);

// The default frame: `size` (cut down to fit) centred in `available`.
QRect centred(QSize size, const QRect& available);

// `rect` cut down to fit `available`, then moved as little as possible to lie inside it.
QRect inside(const QRect& rect, const QRect& available);

// The screen a remembered frame belongs on: the one holding the most of it, else the primary.
QScreen* screenFor(const QRect& rect);

} // namespace WindowFit

} // namespace pelorin
