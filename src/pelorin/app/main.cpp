#include "imaging/system/HeapSettings.hpp"
#include "pelorin/app/PelorinApp.hpp"
#include "pelorin/workspace/CatalogWriter.hpp"
#include "pelorin/kit/Locations.hpp"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
  imaging::configureHeap();
  // The toolkit sets the user's locale as it starts; set it before any other thread runs, so
  // that it never changes under one.
  std::setlocale(LC_ALL, "");
  // The catalog is read while the toolkit starts and the window is built. Call before any
  // other thread starts.
  auto catalog = pelorin::PelorinApp::readAhead(pelorin::Locations::database());
  // The desktop's own file chooser through the XDG portal, where one runs (the platform theme
  // keeps Qt's chooser when no portal answers); a theme the user chose stays.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME")) {
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
  }
  QApplication app(argc, argv);
  pelorin::PelorinApp::configure(app);
  pelorin::PelorinApp pelorin(std::move(catalog));
  return pelorin.exec();
}
