#pragma once

// The photo info sheet: the details of one catalogued original — file name, kind, pixel size and
// file size, the exposure line, capture time, camera, lens and colour space read afresh from the
// file, the photo's collections and keywords, and where the original lies — with buttons to copy
// that path and to show the file in the file manager.
//
// The image properties are read each time the sheet opens, off the GUI thread, and turned into
// texts there (PhotoMetadata); the sheet shows a small spinner meanwhile. A failed read shows the
// error's own message in orange in the header ("原片离线或无法读取", "请重新关联原片",
// "无法读取照片信息") and turns the reveal off; copying still works. Closing the sheet cancels
// the read. Numbers never follow the user's locale; the file size is in decimal units.
// 532 points wide, as high as its content; "完成" answers Escape.

#include "ostrel/model/Models.hpp"
#include "pelorin/tools/CommandSheet.hpp"
#include "pelorin/tools/PhotoMetadata.hpp"

#include <QCoroTask>
#include <optional>
#include <stop_token>

class QGridLayout;
class QLabel;
class QPushButton;

namespace pelorin {

class PhotoThumbnail;
class PreviewCache;
template <class T> class PreviewMemory;

class PhotoInfo final : public CommandSheet {
  Q_OBJECT

public:
  // With the application's thumbnail cache.
  PhotoInfo(Workspace& model, ostrel::Photo photo, QWidget* parent = nullptr);
  PhotoInfo(Workspace& model, ostrel::Photo photo, PreviewCache& cache,
            PreviewMemory<QImage>& memory, QWidget* parent = nullptr);
  ~PhotoInfo() override;

  // The library's sheet for the info action: the workspace's current photo; null without one.
  static QDialog* make(Workspace& model, QWidget* parent);

  const ostrel::Photo& photo() const { return photo_; }
  const std::optional<PhotoMetadata>& metadata() const { return metadata_; }
  const std::optional<QString>& issue() const { return issue_; }
  bool copied() const { return copied_; }

  // The details grid as shown: each row's title and its whole value.
  std::vector<std::pair<QString, QString>> rows() const;
  // The header's second line.
  QString summary() const;
  QPushButton* copyButton() const { return copy_; }
  QPushButton* revealButton() const { return reveal_; }
  PhotoThumbnail* thumbnail() const { return thumbnail_; }

  // "复制路径" and "在文件管理器中显示".
  void copyPath();
  void reveal();

protected:
  void closing() override { stop_.request_stop(); }

Q_SIGNALS:
  // The read has ended and its outcome is shown.
  void loaded();

private:
  void build(PreviewCache& cache, PreviewMemory<QImage>& memory);
  QCoro::Task<> load(ostrel::CancelToken token);
  void showState();
  void fillGrid();

  ostrel::Photo photo_;
  std::optional<PhotoMetadata> metadata_;
  std::optional<QString> issue_;
  bool copied_ = false;
  std::stop_source stop_;

  PhotoThumbnail* thumbnail_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* issueText_ = nullptr;
  QLabel* exposure_ = nullptr;
  QWidget* spinner_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QWidget* gridBox_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* reveal_ = nullptr;
};

} // namespace pelorin
