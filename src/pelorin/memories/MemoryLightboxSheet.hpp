#pragma once

// One memory's photos one at a time, large, with the cloud actions of the shown photo under
// them: the sheet the memory wall opens on a photo of its grid. It pages through the contents
// the wall had when it opened the sheet (a later reload does not change them), never past either
// end.
//
// Window-modal and of a fixed size: 0.8 of the available width (at most 1060) by 0.76 of the
// available height (at most 760) of the screen that holds the presenting window (the primary
// screen otherwise), 864 × 578 without any screen. One column on grey 0.135: the header (close,
// the memory's title on one line, "本机显影" when the host can develop the shown photo, previous,
// "N / M", next), the picture fitted on grey 0.055, and the CloudToolBar of the shown photo.
// Picture and toolbar are made afresh for every photo.
//
// Keys are shortcuts of the sheet's window, so a focused button never swallows them: Escape
// closes, D develops, Left and Right page; the key of a hidden or disabled button does nothing.
// Developing hands the shown photo's id to `develop`, then closes. However the sheet closes, the
// position the user ended on is reported once through `onPosition`, and only if the user moved.
//
// A start outside the photos is clamped to them; with no photos the sheet shows close, the
// title, "0 / 0" and both arrows disabled, nothing else.
//
// GUI thread only.

#include "pelorin/memories/MemoryAccess.hpp"

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace pelorin {

class Account;
class CloudToolBar;
class ElidedLabel;
class FeedPreviews;
class WebImageView;

class MemoryLightboxSheet final : public QDialog {
  Q_OBJECT

public:
  static constexpr int headerSpacing = 14;
  static constexpr int headerPadding = 14;
  static constexpr double columnGrey = 0.135;
  static constexpr double pictureGrey = 0.055;

  struct Actions {
    // A toolbar action changed the memory or the photo on the service.
    std::function<void()> changed;
    // Whether the photo (by cloud id) has a local original to develop.
    std::function<bool(const std::string&)> canDevelop;
    // Develop the photo's local original (the host does so once the sheet is gone).
    std::function<void(const std::string&)> develop;
    // The position the user ended on.
    std::function<void(int)> onPosition;
  };

  // The available size of the screen the sheet is measured against, if there is one.
  using ScreenArea = std::function<std::optional<QSizeF>()>;

  MemoryLightboxSheet(Account& account, MemoryContents memory, FeedPreviews& previews,
                      int initial, Actions actions, QWidget* parent = nullptr,
                      ScreenArea screenArea = {});
  ~MemoryLightboxSheet() override;

  // The sheet's size for a screen's available size (none: no screen).
  static QSize sizeFor(std::optional<QSizeF> available);
  // The available size of the screen holding `window` (the primary one when it has none).
  static std::optional<QSizeF> screenOf(const QWidget* window);

  // The position shown, and whether the user moved from the first one.
  int position() const { return position_.value_or(initial_); }
  bool moved() const { return position_.has_value(); }
  const MemoryContents& memory() const { return memory_; }

  void previous();
  void next();
  // Develops the shown photo locally, when offered.
  void developShown();

  QPushButton* closeButton() const { return close_; }
  ElidedLabel* titleLabel() const { return title_; }
  QPushButton* developButton() const { return develop_; }
  QPushButton* previousButton() const { return previous_; }
  QLabel* counterLabel() const { return counter_; }
  QPushButton* nextButton() const { return next_; }
  // None for an empty memory.
  WebImageView* picture() const { return picture_; }
  CloudToolBar* toolBar() const { return toolBar_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void showPhoto();
  void refresh();
  const FeedPhoto* shown() const;

  Account& account_;
  MemoryContents memory_;
  FeedPreviews& previews_;
  int initial_ = 0;
  std::optional<int> position_;
  Actions actions_;
  bool reported_ = false;

  QVBoxLayout* column_ = nullptr;
  QPushButton* close_ = nullptr;
  ElidedLabel* title_ = nullptr;
  QPushButton* develop_ = nullptr;
  QPushButton* previous_ = nullptr;
  QLabel* counter_ = nullptr;
  QPushButton* next_ = nullptr;
  QWidget* stage_ = nullptr;
  WebImageView* picture_ = nullptr;
  CloudToolBar* toolBar_ = nullptr;
};

} // namespace pelorin
