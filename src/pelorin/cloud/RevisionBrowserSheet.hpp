#pragma once

// The sheet that shows a cloud photo's version history: its revisions listed page by page on the
// left (title, time, processing state), the selected one large on the right with its pixel size
// and file size. Window-modal; its size follows the primary screen (sheetSize).
//
// Pages come through the sheet's own CloudOperation, one at a time: the first when the sheet is
// shown, the next from "加载更多" (or "重试" after a failure, which asks for the same page again).
// A page adds the revisions whose detail picture can be addressed and whose id is not listed yet;
// paging ends for good when a page adds nothing or hands back the cursor it was asked with. The
// first revision is selected once, when nothing is; the user's choice is never changed, and
// Ctrl+click on the selected row clears it. The sheet stays usable while a page loads; closing
// it cancels the load without a word. Each sheet starts empty with its own picture cache.
//
// GUI thread only.

#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudRecords.hpp"
#include "pelorin/cloud/FeedImage.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"

#include <QDialog>
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QListView;
class QPushButton;

namespace pelorin {

class Account;
class CloudOperation;
class CloudStatusBar;
class WebImageView;

class RevisionBrowserSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int listWidth = 206;

  // What a row shows: the title, the creation time when it reads as a timestamp with a
  // fraction, and the processing state ("" when ready).
  struct RowText {
    QString title;
    std::optional<QString> time;
    QString state;
  };
  static RowText rowText(const CloudRevision& revision);

  // The sheet's size on a screen whose available area is `available`: 80 % of its width up to
  // 860, 70 % of its height up to 610; 860 × 560 without a screen.
  static QSize sheetSize(std::optional<QRect> available);

  // The revision's detail picture through the service, with the token; none for an id that is
  // not one.
  static std::optional<FeedImage> detailImage(const CloudRevision& revision, const Account& account);

  // `account` with the user it was made for (the signed-in one when the presenter made it).
  RevisionBrowserSheet(Account& account, std::optional<std::string> owner, std::string photoId,
                       QWidget* parent = nullptr);
  ~RevisionBrowserSheet() override;

  const std::vector<CloudRevision>& entries() const { return entries_; }
  const std::optional<std::string>& cursor() const { return cursor_; }
  const std::optional<std::string>& selected() const { return selected_; }
  CloudOperation& operation() const { return *operation_; }
  FeedPreviews& previews() { return previews_; }

  QListView* list() const { return list_; }
  QPushButton* pagingButton() const { return paging_; }
  QPushButton* doneButton() const { return done_; }
  CloudStatusBar* statusBar() const { return status_; }
  // The detail's picture while a revision is shown, else nothing.
  WebImageView* imageView() const { return image_; }
  // "W × H" (empty without both) and the file size under the picture.
  QLabel* dimensionsLabel() const { return dimensions_; }
  QLabel* sizeLabel() const { return size_; }
  // "暂无版本" (or nothing while a page loads) when no revision is shown.
  QLabel* placeholder() const { return placeholder_; }

  // Asks for the next page (ignored while one loads).
  void load();
  // Takes a page asked for with the cursor `sent`, as a load that reads it does.
  void takePage(RevisionPage page, const std::optional<std::string>& sent);
  // Selects the revision `id`, or clears the selection with none.
  void select(const std::optional<std::string>& id);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  class Rows;
  class RowDelegate;

  void selectionChanged();
  void showDetail();
  void refresh();

  Account& account_;
  CloudActions client_;
  std::string photoId_;
  CloudOperation* operation_ = nullptr;
  std::vector<CloudRevision> entries_;
  std::unordered_set<std::string> known_;
  std::optional<std::string> cursor_;
  std::optional<std::string> selected_;
  FeedPreviews previews_;

  Rows* rows_ = nullptr;
  QListView* list_ = nullptr;
  QWidget* pagingBox_ = nullptr;
  QPushButton* paging_ = nullptr;
  QPushButton* done_ = nullptr;
  CloudStatusBar* status_ = nullptr;
  QWidget* detail_ = nullptr;
  QWidget* shown_ = nullptr;
  WebImageView* image_ = nullptr;
  std::optional<std::string> imageOf_;
  QLabel* dimensions_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* placeholder_ = nullptr;
  bool loaded_ = false;
  bool selecting_ = false;
};

} // namespace pelorin
