#include "pelorin/app/PelorinApp.hpp"

#include "pelorin/kit/Beep.hpp"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace pelorin {

namespace {

QPalette darkPalette() {
  QPalette palette;
  const QColor window(0x1e, 0x1e, 0x20);
  const QColor base(0x16, 0x16, 0x18);
  const QColor text(0xe8, 0xe8, 0xea);
  const QColor accent(0x3d, 0x8b, 0xfd);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(0x2a, 0x2a, 0x2d));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, accent);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, accent);
  palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x86));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x74));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x74));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x74));
  return palette;
}

} // namespace

void PelorinApp::configure(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("Pelorin"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pelorin"));
  QApplication::setQuitOnLastWindowClosed(true);
  if (auto* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
    app.setStyle(style);
  }
  app.setPalette(darkPalette());
  Beep::install([] { QApplication::beep(); });
}

std::unique_ptr<QMainWindow> PelorinApp::makeWindow() {
  auto window = std::make_unique<QMainWindow>();
  window->setObjectName(QStringLiteral("library"));
  window->setWindowTitle(QStringLiteral("Pelorin"));
  window->setMinimumSize(minimumWidth, minimumHeight);
  window->resize(defaultWidth, defaultHeight);
  return window;
}

} // namespace pelorin
