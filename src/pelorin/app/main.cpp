#include "imaging/HeapSettings.hpp"
#include "pelorin/app/PelorinApp.hpp"
#include "pelorin/workspace/Locations.hpp"

#include <QApplication>

int main(int argc, char** argv) {
  imaging::configureHeap();
  QApplication app(argc, argv);
  pelorin::PelorinApp::configure(app);
  pelorin::PelorinApp pelorin(pelorin::Locations::database());
  return pelorin.exec();
}
