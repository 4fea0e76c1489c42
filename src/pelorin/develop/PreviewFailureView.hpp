#pragma once

// Why the develop screen has no picture: a symbol (the drive with an exclamation mark in orange
// when the original is missing or changed, the warning triangle in red otherwise), the failure's
// own message, and the buttons "重试" (render again) and, outside crop mode, "重新关联…"
// (choose the original anew).

#include <QWidget>

class QLabel;
class QPushButton;

namespace pelorin {

class PreviewFailure;

class PreviewFailureView : public QWidget {
  Q_OBJECT

public:
  explicit PreviewFailureView(QWidget* parent = nullptr);

  void show(const PreviewFailure& failure, bool cropping);

  QLabel* symbol() const { return symbol_; }
  QLabel* message() const { return message_; }
  QPushButton* retry() const { return retry_; }
  QPushButton* relink() const { return relink_; }
  bool isOffline() const { return offline_; }

Q_SIGNALS:
  void retryClicked();
  void relinkClicked();

private:
  QLabel* symbol_;
  QLabel* message_;
  QPushButton* retry_;
  QPushButton* relink_;
  bool offline_ = false;
};

} // namespace pelorin
