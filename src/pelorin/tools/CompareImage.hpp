#pragma once

// One pane of the compare sheet: the photo rendered with its recipe at most 1600 pixels on its
// longer side, fitted on black, with the original's file name and the "选用" button below.
//
// The render runs on the preview worker, off the GUI thread, and is keyed by the photo's id: a
// new photo cancels the render under way, clears the picture (the spinner shows) and starts its
// own; the same photo again changes nothing. An answer that arrives for a photo the pane no
// longer shows is dropped, so fast stepping never shows another photo's picture. A photo whose
// original cannot be read or rendered shows "无法读取原片", and can still be picked.

#include "ostrel/model/Models.hpp"

#include <QCoroTask>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <stop_token>

class QPushButton;

namespace pelorin {

class ComparePicture;
class ElidedLabel;
class PreviewWorker;
struct PreviewRequest;

class CompareImage final : public QWidget {
  Q_OBJECT

public:
  static constexpr int limit = 1600;

  CompareImage(PreviewWorker& worker, QWidget* parent = nullptr);
  // Cancels the render under way (the worker finishes or skips it; its answer is dropped).
  ~CompareImage() override;

  // Stops the render under way; its answer, should it come, is dropped.
  void cancel();
  // Shows `photo`, rendering it when its id differs from the photo shown.
  void setPhoto(const ostrel::Photo& photo);
  const std::optional<ostrel::Photo>& photo() const { return photo_; }
  // The rendered picture; null while rendering or after a failure.
  const QImage& bitmap() const { return bitmap_; }
  // The last render gave no picture.
  bool failed() const { return failed_; }
  QPushButton* pickButton() const { return pick_; }

Q_SIGNALS:
  // "选用" was pressed.
  void picked();
  // A render for the photo shown has ended (picture or failure).
  void rendered();

private:
  QCoro::Task<> render(std::uint64_t generation, PreviewRequest request);

  PreviewWorker& worker_;
  std::optional<ostrel::Photo> photo_;
  QImage bitmap_;
  bool failed_ = false;
  std::stop_source stop_;
  std::uint64_t generation_ = 0;

  ComparePicture* picture_ = nullptr;
  ElidedLabel* name_ = nullptr;
  QPushButton* pick_ = nullptr;
};

} // namespace pelorin
