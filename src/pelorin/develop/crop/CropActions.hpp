#pragma once

// The two buttons that end crop mode, for the bottom of the inspector column while a crop is
// open: "取消裁切" drops the crop and "完成裁切" applies it (disabled until the original's size is
// known). Escape and Return are the window's key handler's; the buttons only name them in their
// help tips.

#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace pelorin {

class CropSession;

class CropActions : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 44;

  explicit CropActions(QWidget* parent = nullptr);

  void setSession(std::shared_ptr<CropSession> session);
  // Ends the crop: true applies it, false cancels it.
  void setFinish(std::function<void(bool)> finish);

  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* applyButton() const { return apply_; }

private:
  void refresh();

  std::shared_ptr<CropSession> session_;
  QMetaObject::Connection changed_;
  std::function<void(bool)> finish_;
  QPushButton* cancel_;
  QPushButton* apply_;
};

} // namespace pelorin
