#pragma once

// The large viewer in which the feed grid shows an opened card photo by photo: a memory, whose
// photos it reads from the service, or a single photo, stepped through together with the other
// single photos of the grid (the opener hands their photos over and nothing is read).
//
// Window-modal and of a fixed size: 0.8 of the available width (at most 1060) by 0.76 of the
// available height (at most 760) of the primary screen, 864 × 578 without a screen. One column on
// grey 0.135: the top bar (close, the card's title on one line, its byline, and with two photos
// or more previous, "i / n", next), the photo area on grey 0.055 (the current photo fitted, else a
// spinner while loading, else "回忆无法载入" with "重试", else "暂无照片"), the CloudToolBar of
// the card and photo while someone is signed in, and the card's caption when it has one. In a
// gallery of singles the card shown follows the position; for a memory it is the memory.
//
// Keys are shortcuts of the sheet's window: Escape closes, Left and Right page while their
// button is enabled, never from a text field.
//
// Loading is keyed by a revision: "重试" raises it and loads again. A load the viewer ended
// itself (closing, a newer revision) writes nothing; a failed load, a cancellation from elsewhere
// (a sign-out) included, marks the viewer failed. The error's text is never shown.
//
// GUI thread only.

#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/FeedPhoto.hpp"
#include "pelorin/kit/KeyedTask.hpp"
#include "pelorin/square/FeedGridView.hpp"

#include <QDialog>
#include <QSize>
#include <QSizeF>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pelorin {

class Account;
class CloudToolBar;
class ElidedLabel;
class FeedPreviews;
class WebImageView;

namespace SheetControls {
class Spinner;
}

class StoryViewerSheet final : public QDialog {
  Q_OBJECT

public:
  static constexpr int barSpacing = 14;
  static constexpr int barPadding = 14;
  static constexpr double sheetGrey = 0.135;
  static constexpr double stageGrey = 0.055;
  static constexpr int captionLines = 3;

  // What the photo area shows.
  enum class Stage { photo, loading, failed, empty };

  // The available size of the screen the sheet is measured against, if there is one.
  using ScreenArea = std::function<std::optional<QSizeF>()>;

  StoryViewerSheet(Account& account, FeedCard opened, GallerySelection gallery,
                   FeedPreviews& previews, std::function<void()> changed,
                   QWidget* parent = nullptr, ScreenArea screenArea = {});
  ~StoryViewerSheet() override;

  // Makes the viewer where `grid` opens its cards: a sheet over the grid's window, owned by the
  // grid (it shows the grid's pictures, so it goes when the grid goes), deleted once closed.
  static void attach(FeedGridView& grid, Account& account);

  // The sheet's size for a screen's available size (none: no screen).
  static QSize sizeFor(std::optional<QSizeF> available);
  // The primary screen's available size, if there is a screen.
  static std::optional<QSizeF> primaryScreen();

  // The card whose title, byline, caption and actions are shown.
  const FeedCard& card() const;
  const std::vector<FeedPhoto>& photos() const { return photos_; }
  int position() const { return position_; }
  bool busy() const { return busy_; }
  bool failed() const { return failure_; }
  int revision() const { return revision_; }
  Stage stage() const;

  void previous();
  void next();
  // Loads the memory's photos again.
  void retry();

  QPushButton* closeButton() const { return close_; }
  ElidedLabel* titleLabel() const { return title_; }
  ElidedLabel* bylineLabel() const { return byline_; }
  QPushButton* previousButton() const { return previous_; }
  QLabel* counterLabel() const { return counter_; }
  QPushButton* nextButton() const { return next_; }
  WebImageView* picture() const { return picture_; }
  SheetControls::Spinner* spinner() const { return spinner_; }
  QLabel* failureLabel() const { return failureText_; }
  QPushButton* retryButton() const { return retry_; }
  QLabel* emptyLabel() const { return empty_; }
  // None while signed out.
  CloudToolBar* toolBar() const { return toolBar_; }
  QLabel* captionLabel() const { return caption_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void load();
  const FeedPhoto* current() const;
  // The photo area, the top bar, the toolbar and the caption follow the state.
  void refresh();
  void showPhoto();
  void followUser();
  void updateBar();
  bool typing() const;

  Account& account_;
  const FeedCard opened_;
  const GallerySelection gallery_;
  FeedPreviews& previews_;
  std::function<void()> changed_;

  std::vector<FeedPhoto> photos_;
  int position_ = 0;
  bool busy_ = true;
  bool failure_ = false;
  int revision_ = 0;
  // The user the toolbar was made for.
  std::optional<std::string> barUser_;
  // The photo the picture was made for.
  std::optional<std::string> pictured_;

  QVBoxLayout* column_ = nullptr;
  QPushButton* close_ = nullptr;
  ElidedLabel* title_ = nullptr;
  ElidedLabel* byline_ = nullptr;
  QPushButton* previous_ = nullptr;
  QLabel* counter_ = nullptr;
  QPushButton* next_ = nullptr;
  QWidget* stage_ = nullptr;
  WebImageView* picture_ = nullptr;
  SheetControls::Spinner* spinner_ = nullptr;
  QWidget* failureBox_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QLabel* empty_ = nullptr;
  CloudToolBar* toolBar_ = nullptr;
  QLabel* caption_ = nullptr;

  // Last: destroyed first, so nothing is delivered into a sheet being torn down.
  KeyedTask<int, std::vector<FeedPhoto>> load_;
};

} // namespace pelorin
