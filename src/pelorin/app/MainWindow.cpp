#include "pelorin/app/MainWindow.hpp"

#include <QCloseEvent>
#include <QShowEvent>

namespace pelorin {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("library"));
  setWindowTitle(QStringLiteral("Pelorin"));
  setMinimumSize(minimumWidth, minimumHeight);
  resize(defaultWidth, defaultHeight);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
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
