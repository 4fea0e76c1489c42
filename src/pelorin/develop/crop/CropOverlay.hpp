#pragma once

// The root of crop mode's picture, in place of the develop canvas while a crop is open. It reads
// the original's full pixel size once per crop (the crop geometry needs it) on the preview
// worker's executor, shows the read's failure with a retry button, shows the plain picture until
// the size is known, and then the interactive crop canvas (CropSurface). It keeps the crop's live
// preview following the recipe shown (at most 2048 pixels, the latest request winning), and
// tells the canvas to show the grid while the straightening angle changes and for 0.55 s after
// its last change.
//
// One overlay belongs to one session: the develop screen makes a new one for every crop, so the
// failure, the retry count and the turning state start over with each crop.

#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Clock.hpp"
#include "pelorin/kit/TaskHandle.hpp"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace pelorin {

class AdjustmentPreview;
class CropSession;
class CropSurface;
class PreviewWorker;

class CropOverlay : public QWidget {
  Q_OBJECT

public:
  struct Services {
    PreviewWorker* worker = nullptr;   // reads the original's size
    AdjustmentPreview* live = nullptr; // the crop's live preview, owned by the develop screen
    std::shared_ptr<Clock> clock;      // times the grid after an angle change
  };

  // The grid stays this long after the last change of the angle.
  static constexpr std::chrono::milliseconds turningDelay{550};
  // The longer side of the live preview, in pixels.
  static constexpr int liveLimit = 2048;

  // Starts reading the size.
  CropOverlay(std::shared_ptr<CropSession> session, Services services, QWidget* parent = nullptr);
  // Cancels the read.
  ~CropOverlay() override;

  const std::shared_ptr<CropSession>& session() const { return session_; }

  // The picture of the whole photo without crop, vignette and graduated mask.
  void setImage(const QImage& image);
  // Applies the crop (a double-click inside the box).
  void setDone(std::function<void()> done);

  // Submits the recipe shown to the live preview; nothing while the size is unknown.
  void updatePreview();

  // Reads the size again (the retry button).
  void retry();

  int retries() const { return retry_; }
  const std::optional<QString>& failure() const { return failure_; }
  bool turning() const { return turning_; }
  CropSurface* canvas() const { return canvas_; }
  QPushButton* retryButton() const { return retryButton_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  static QCoro::Task<> readSize(QPointer<CropOverlay> self, ostrel::CancelToken token);
  void startReading();
  void sessionChanged();
  void showState();
  void setTurning(bool turning);

  std::shared_ptr<CropSession> session_;
  Services services_;
  std::function<void()> done_;
  QImage image_;
  std::optional<QString> failure_;
  int retry_ = 0;
  bool turning_ = false;
  Timer turningEnds_;
  double shownAngle_ = 0;
  std::optional<ostrel::Recipe> submitted_;
  std::shared_ptr<TaskHandle> reading_;

  QStackedLayout* stack_ = nullptr;
  QWidget* failurePage_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retryButton_ = nullptr;
  QWidget* picture_ = nullptr;
  CropSurface* canvas_ = nullptr;
};

} // namespace pelorin
