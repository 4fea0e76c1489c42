#pragma once

// The sheet in which the user pages through the offline previews of the chosen photos, one at a
// time, whether or not their originals are reachable: a header with the title, the shown
// photo's file name, the arrows, the position ("3 / 12") and "关闭", and the picture letterboxed
// on black below. It is the only place where offline previews are read back; it never renders,
// writes or deletes anything and shows no alerts: a photo without a preview of its current state
// (never prepared, edited or relinked since, or a damaged file) shows "当前调整没有离线预览".
//
// Each position change reads that photo's preview from the store anew (the sheet keeps no
// pictures of other positions); a read that ends after the user paged on is dropped, so fast
// paging shows only the position finally reached. Left and Right Arrow page, Escape closes.
// Window-modal over its parent, 890 × 580 points.

#include "ostrel/model/Models.hpp"
#include "pelorin/previews/LocalPreviews.hpp"

#include <QCoroTask>
#include <QDialog>
#include <QImage>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace pelorin {

class OfflinePicture;

class OfflineReaderSheet : public QDialog {
  Q_OBJECT

public:
  // `photos` stay fixed for the life of the sheet; an empty list shows "0 / 0" and reads
  // nothing.
  explicit OfflineReaderSheet(std::vector<ostrel::Photo> photos,
                              std::shared_ptr<LocalPreviews> store = LocalPreviews::shared(),
                              QWidget* parent = nullptr);
  ~OfflineReaderSheet() override;

  int index() const { return index_; }
  // The decoded preview of the shown photo; null while loading or when it has none.
  const QImage& image() const { return image_; }
  // The shown photo has no readable preview of its current state.
  bool missing() const { return missing_; }

  // Shows the previous or next photo; nothing at either end.
  void pageBack();
  void pageForward();

Q_SIGNALS:
  // A read ended and its result is shown (image or missing) for the photo at `index`.
  void loaded(int index);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void showPosition(int index);
  void updateHeader();
  QCoro::Task<> load(int generation, ostrel::Photo photo);

  std::vector<ostrel::Photo> photos_;
  std::shared_ptr<LocalPreviews> store_;
  int index_ = 0;
  QImage image_;
  bool missing_ = false;
  // Counts reads; a read whose number is no longer the latest is dropped.
  int generation_ = 0;

  QLabel* name_ = nullptr;
  QToolButton* back_ = nullptr;
  QLabel* position_ = nullptr;
  QToolButton* forward_ = nullptr;
  OfflinePicture* picture_ = nullptr;
};

} // namespace pelorin
