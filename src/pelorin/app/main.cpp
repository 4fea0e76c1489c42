#include "pelorin/app/PelorinApp.hpp"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  pelorin::PelorinApp::configure(app);
  auto window = pelorin::PelorinApp::makeWindow();
  window->show();
  return QApplication::exec();
}
