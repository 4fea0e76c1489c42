#include "pelorin/app/MainWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace pelorin {

namespace {

// What a title bar and borders usually take, until the window manager has told the real frame.
constexpr QMargins usualFrame(0, 40, 0, 0);

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("library"));
  setWindowTitle(QStringLiteral("Pelorin"));
  fitMinimum();
  resize(WindowFit::fitted({defaultWidth, defaultHeight}, room().size()));
}

QRect MainWindow::room() const {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) {
    return QRect(0, 0, defaultWidth, defaultHeight);
  }
  // The window manager tells the frame some time after the window is mapped; until then the
  // frame reads as none.
  const QWindow* handle = windowHandle();
  const QMargins told = handle != nullptr ? handle->frameMargins() : QMargins();
  return shownOn->availableGeometry().marginsRemoved(told.isNull() ? usualFrame : told);
}

void MainWindow::fitMinimum() {
  setMinimumSize(WindowFit::fitted({minimumWidth, minimumHeight}, room().size()));
}

void MainWindow::place(const std::optional<WindowFrame>& remembered) {
  if (!remembered) {
    setScreen(QGuiApplication::primaryScreen());
    fitMinimum();
    setGeometry(WindowFit::centred({defaultWidth, defaultHeight}, room()));
    return;
  }
  setScreen(WindowFit::screenFor(remembered->normal));
  fitMinimum();
  setGeometry(WindowFit::inside(remembered->normal, room()));
  if (remembered->maximized) {
    setWindowState(windowState() | Qt::WindowMaximized);
  }
}

WindowFrame MainWindow::frame() const {
  return WindowFrame{isMaximized() ? normalGeometry() : geometry(), isMaximized()};
}

void MainWindow::fitOnScreen() {
  fitMinimum();
  if (isMaximized() || isFullScreen()) {
    return;
  }
  const QRect fitted = WindowFit::inside(geometry(), room());
  if (fitted != geometry()) {
    setGeometry(fitted);
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
    if (QWindow* handle = windowHandle()) {
      // Another screen has another room.
      connect(handle, &QWindow::screenChanged, this, [this] { fitMinimum(); });
    }
    // The window manager tells the frame once the window is mapped.
    QTimer::singleShot(0, this, [this] { fitOnScreen(); });
    Q_EMIT firstShown();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window goes away at once; whether the process ends now or after its job is the quit
  // sequence's decision.
  event->accept();
  hide();
  Q_EMIT closed();
}

} // namespace pelorin
