#pragma once

// The picture tool's parts: a camera that writes the pictures of one run (one device-pixel
// ratio) into a folder, and the scenes, each building screens and sheets with the tests'
// harnesses and handing the camera what a person should look at.

#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace standin {
struct User;
}
namespace support {
class StandinHarness;
}
namespace pelorin {
class FeedGridView;
class RemoteImageCells;
}

namespace shots {

// A scene that cannot be built as asked: it stops, the others go on, and the run fails.
class SceneError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Stops the scene with `what` unless `holds`.
inline void need(bool holds, const char* what) {
  if (!holds) {
    throw SceneError(what);
  }
}

class Camera {
public:
  explicit Camera(QString folder);

  // The device pixels per point of this run, in every file name ("name@2x.png").
  int ratio() const { return ratio_; }

  void save(const QImage& picture, const QString& name);
  void save(const QPixmap& picture, const QString& name) { save(picture.toImage(), name); }
  // The widget as it paints itself.
  void save(QWidget* widget, const QString& name);

  const std::vector<QString>& written() const { return written_; }

private:
  QString folder_;
  int ratio_;
  std::vector<QString> written_;
};

struct Scene {
  const char* name;
  std::function<void(Camera&)> shoot;
};

std::vector<Scene> libraryScenes();
std::vector<Scene> sheetScenes();
std::vector<Scene> developScenes();
std::vector<Scene> toolScenes();
std::vector<Scene> accountScenes();
std::vector<Scene> cloudScenes();
std::vector<Scene> memorySheetScenes();
std::vector<Scene> photoSheetScenes();
std::vector<Scene> memoryScenes();
std::vector<Scene> timelineScenes();
std::vector<Scene> uploadScenes();
std::vector<Scene> communityScenes();

// Every picture controller of cells [first, end) has its bitmap or has failed.
bool picturesSettled(const pelorin::RemoteImageCells& cells, int first, int end);

// Private photos of `owner` titled `titles`, taken in 杭州, every fourth from the second
// published; gives their ids in order.
std::vector<std::string> seedGallery(support::StandinHarness& host, const standin::User& owner,
                                     const std::vector<std::string>& titles);

// The grid has loaded and the pictures of its visible cards have arrived or failed.
bool gridSettled(const pelorin::FeedGridView& grid);

// Lets animations and queued work run for `milliseconds`.
void wait(int milliseconds);

// The window as it looks, with `sheet` over it: on a real display the screen under the window
// (its frame and the sheet as the window system shows them), elsewhere the sheet's picture drawn
// over the window's (dimmed when `dim`), centred near the top.
QImage windowPicture(QWidget& window, QWidget* sheet = nullptr, bool dim = false);

} // namespace shots
