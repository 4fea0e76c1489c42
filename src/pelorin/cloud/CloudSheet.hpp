#pragma once

// The frame of a cloud sheet that runs its service calls through a CloudOperation of its own:
// window-modal, a fixed width on the sheets' background, one column with a margin on every side
// and exactly as tall as that column needs. While the operation is busy nothing dismisses the
// sheet (Escape, reject(), the window's close button); hiding it cancels the running call.
// Escape is the cancel action; Return runs `defaultAction`, which does nothing unless a sheet
// gives it one.
//
// GUI thread only.

#include <QDialog>

class QVBoxLayout;

namespace pelorin {

class CloudOperation;

class CloudSheet : public QDialog {
public:
  CloudSheet(int width, int padding, int spacing, QWidget* parent);
  ~CloudSheet() override;

  CloudOperation& operation() const { return *operation_; }

  // Refused while the operation is busy.
  void reject() override;

protected:
  QVBoxLayout* column() const { return column_; }
  // Fits the height to the column again (after its content grew or shrank).
  void fitHeight();
  virtual void defaultAction() {}

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int width_;
  CloudOperation* operation_;
  QVBoxLayout* column_;
};

} // namespace pelorin
