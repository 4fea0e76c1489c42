#pragma once

// The 36 px strip along the bottom of the library page: the culling bar of the focused photo
// (photo info, file name, selection size, stars, pick, reject, colour label), a progress bar
// with the busy text and "取消" while a long operation runs, and at its trailing end the status
// line or, while developing, the focused photo's place ("7 / 120").
//
// Every culling button decides the new value from the focused photo alone and writes it to every
// selected photo as one edit (one undo step, saved); pressing a star, pick or reject that the
// focused photo already has clears it. The whole footer is disabled while a crop is open. The
// status line clears itself through the workspace's clock.

#include "ostrel/base/Uuid.hpp"

#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace pelorin {

class ElidedLabel;
class PlainButton;
namespace SheetControls {
class Spinner;
}
class Workspace;

class LibraryFooter : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 36;

  explicit LibraryFooter(Workspace& workspace, QWidget* parent = nullptr);

  // The parts, for tests.
  QWidget* busyGroup() const { return busy_; }
  QProgressBar* progress() const { return progress_; }
  SheetControls::Spinner* spinner() const { return spinner_; }
  QLabel* busyText() const { return busyText_; }
  QPushButton* cancelButton() const { return cancel_; }
  QWidget* photoGroup() const { return photo_; }
  QToolButton* infoButton() const;
  ElidedLabel* fileName() const { return name_; }
  QLabel* selectionSize() const { return count_; }
  PlainButton* star(int rating) const { return stars_.at(static_cast<std::size_t>(rating - 1)); }
  PlainButton* pickButton() const { return pick_; }
  PlainButton* rejectButton() const { return reject_; }
  PlainButton* labelButton() const { return label_; }
  QMenu* labelMenu() const { return labelMenu_; }
  QLabel* statusText() const { return status_; }

private:
  QWidget* makeBusyGroup();
  QWidget* makePhotoGroup();
  void showBusy();
  void showPhoto();
  void showStatus();
  void setStatusText(const QString& text, const QString& spoken);
  void cancel();
  void rate(int rating);
  void mark(int flag);
  void label(const std::string& value);

  Workspace& workspace_;
  QWidget* busy_ = nullptr;
  QProgressBar* progress_ = nullptr;
  SheetControls::Spinner* spinner_ = nullptr;
  QLabel* busyText_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QWidget* photo_ = nullptr;
  PlainButton* info_ = nullptr;
  ElidedLabel* name_ = nullptr;
  QLabel* count_ = nullptr;
  std::array<PlainButton*, 5> stars_{};
  PlainButton* pick_ = nullptr;
  PlainButton* reject_ = nullptr;
  PlainButton* label_ = nullptr;
  QMenu* labelMenu_ = nullptr;
  QLabel* status_ = nullptr;
  QGraphicsOpacityEffect* statusOpacity_ = nullptr;
  QVariantAnimation statusFade_;
  // The focused photo the culling group shows; its menu closes when another one takes over.
  std::optional<ostrel::Uuid> shownPhoto_;
};

} // namespace pelorin
