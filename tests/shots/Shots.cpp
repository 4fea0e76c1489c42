// pelorin-shots FOLDER: draws every screen and sheet the tests know how to build, in the
// application's look, and writes them into FOLDER as PNG files named after what they show and
// the run's device-pixel ratio ("library-window@1x.png"); scripts/shots runs it once at each
// ratio. The scenes are the tests' own: the same harnesses over real catalogs of generated
// originals, and for the account sheets the stand-in in the loopback sandbox.

#include "shots/Shots.hpp"

#include "pelorin/app/AppStyle.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "support/LoopbackSandbox.hpp"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

namespace shots {

Camera::Camera(QString folder)
    : folder_(std::move(folder)), ratio_(static_cast<int>(std::lround(qApp->devicePixelRatio()))) {}

void Camera::save(const QImage& picture, const QString& name) {
  const QString file = QStringLiteral("%1@%2x.png").arg(name).arg(ratio_);
  need(!picture.isNull(), "an empty picture");
  if (!picture.save(QDir(folder_).filePath(file))) {
    throw SceneError("cannot write " + file.toStdString());
  }
  written_.push_back(file);
}

void Camera::save(QWidget* widget, const QString& name) {
  need(widget != nullptr, "no widget to draw");
  save(widget->grab(), name);
}

void wait(int milliseconds) {
  QTest::qWait(milliseconds);
}

QImage windowPicture(QWidget& window, QWidget* sheet, bool dim) {
  QCoreApplication::processEvents();
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    const QRect frame = window.frameGeometry();
    return window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage();
  }
  QImage picture = window.grab().toImage();
  if (sheet != nullptr) {
    QPainter painter(&picture);
    if (dim) {
      painter.fillRect(QRect(QPoint(), window.size()), QColor(0, 0, 0, 90));
    }
    const QImage over = sheet->grab().toImage();
    painter.drawImage(QPoint((window.width() - sheet->width()) / 2, 40), over);
  }
  return picture;
}

namespace {

// Every symbol at the sizes the application draws it, in its three inks.
void iconSheet(Camera& camera) {
  const int columns = 6;
  const int rows = int(pelorin::symbolNames.size() + columns - 1) / columns;
  const QSize cell(220, 64);
  QImage sheet(QSize(cell.width() * columns, cell.height() * rows) * camera.ratio(),
               QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(camera.ratio());
  sheet.fill(pelorin::Palette::canvas());
  QPainter painter(&sheet);
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  for (std::size_t i = 0; i < pelorin::symbolNames.size(); ++i) {
    const auto symbol = *pelorin::Symbol::named(pelorin::symbolNames[i]);
    const QPointF corner((int(i) % columns) * cell.width(), (int(i) / columns) * cell.height());
    pelorin::Icons::paint(painter, QRectF(corner + QPointF(8, 12), QSizeF(16, 16)), symbol,
                          pelorin::Palette::secondary());
    pelorin::Icons::paint(painter, QRectF(corner + QPointF(32, 8), QSizeF(24, 24)), symbol,
                          pelorin::Palette::primary());
    pelorin::Icons::paint(painter, QRectF(corner + QPointF(64, 4), QSizeF(40, 40)), symbol,
                          pelorin::Palette::accent());
    painter.setPen(pelorin::Palette::secondary());
    painter.drawText(QRectF(corner + QPointF(8, 46), QSizeF(cell.width() - 12, 16)),
                     QString::fromLatin1(symbol.name()));
  }
  painter.end();
  camera.save(sheet, QStringLiteral("icons"));
}

} // namespace

} // namespace shots

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: pelorin-shots FOLDER [SCENE-PREFIX...]\n";
    return 2;
  }
  // The sandbox must be entered while the process has one thread: before the application.
  bool sandboxed = false;
  try {
    sandboxed = support::enterTestSandbox();
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The harnesses check what they build with the test framework's checks; a failed one is
  // printed and fails the run.
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setStyle(new pelorin::AppStyle());
  QApplication::setPalette(pelorin::Palette::application());
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::cerr << "cannot make " << argv[1] << "\n";
    return 1;
  }

  std::vector<shots::Scene> scenes{{"icons", shots::iconSheet}};
  for (auto&& part : {shots::libraryScenes(), shots::sheetScenes(), shots::developScenes(),
                      shots::toolScenes(), shots::timelineScenes()}) {
    scenes.insert(scenes.end(), part.begin(), part.end());
  }
  if (sandboxed) {
    for (auto&& part : {shots::accountScenes(), shots::cloudScenes(), shots::memorySheetScenes(),
                        shots::photoSheetScenes(), shots::memoryScenes(), shots::uploadScenes(),
                        shots::communityScenes()}) {
      scenes.insert(scenes.end(), part.begin(), part.end());
    }
  }

  // Names after the folder draw only the scenes whose names begin with one of them.
  if (argc > 2) {
    const std::vector<std::string_view> only(argv + 2, argv + argc);
    std::erase_if(scenes, [&](const shots::Scene& scene) {
      return std::none_of(only.begin(), only.end(), [&](std::string_view prefix) {
        return std::string_view(scene.name).starts_with(prefix);
      });
    });
  }

  shots::Camera camera(folder);
  int failed = sandboxed ? 0 : 1;
  if (!sandboxed) {
    std::cerr << "account and cloud scenes left out: " << support::sandboxRefusal() << "\n";
  }
  for (const shots::Scene& scene : scenes) {
    const std::size_t before = camera.written().size();
    try {
      scene.shoot(camera);
    } catch (const std::exception& failure) {
      std::cerr << scene.name << ": " << failure.what() << "\n";
      ++failed;
    }
    std::cout << scene.name << ":";
    for (std::size_t i = before; i < camera.written().size(); ++i) {
      std::cout << " " << camera.written()[i].toStdString();
    }
    std::cout << std::endl;
  }
  if (testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) {
    std::cerr << "a scene's check failed (printed above)\n";
    ++failed;
  }
  std::cout << camera.written().size() << " pictures in " << argv[1] << "\n";
  return failed == 0 ? 0 : 1;
}
