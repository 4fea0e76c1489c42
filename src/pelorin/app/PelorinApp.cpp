#include "pelorin/app/PelorinApp.hpp"

#include "pelorin/kit/Beep.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ReduceMotion.hpp"
#include "pelorin/widgets/StandardDialogs.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QStyleFactory>

namespace pelorin {

void PelorinApp::configure(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("Pelorin"));
  QApplication::setApplicationDisplayName(QStringLiteral("Pelorin"));
  QApplication::setApplicationVersion(QStringLiteral(PELORIN_VERSION));
  QApplication::setQuitOnLastWindowClosed(true);
  if (auto* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
    app.setStyle(style);
  }
  app.setPalette(Palette::application());
  ReduceMotion::followDesktop(QDBusConnection::sessionBus());
  installStandardDialogs();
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
