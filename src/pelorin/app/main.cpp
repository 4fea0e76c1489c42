#include "pelorin/app/PelorinApp.hpp"
#include "pelorin/workspace/Locations.hpp"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pelorin::PelorinApp::configure(app);
  pelorin::PelorinApp pelorin(pelorin::Locations::database());
  return pelorin.exec();
}
