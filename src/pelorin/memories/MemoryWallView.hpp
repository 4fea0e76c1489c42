#pragma once

// The page of one memory of the signed-in user's cloud, shown by the timeline in place of its
// list: a header of actions over a divider and the content, on the galleries' canvas.
//
// Header: "时间线" (back, Escape); then, while the memory is loaded for the user signed in now,
// "生成游记" (the travelogue editor in the browser, for an owner of a memory with photos), for
// the owner of a personal private memory the menu "添加照片" ("从云端图库选择…", "从本机添加…")
// once the service allows adding, else the warning symbol with its reason, for the owner
// "编辑回忆" (private memories only) and "分享链接"; last "刷新" (Ctrl+R). Escape and Ctrl+R
// belong to the wall and its children only, so a page beneath that binds the same keys does not
// answer while the wall shows, and a sheet on the wall blocks both.
//
// Content: the memory's justified wall (MemoryWallCanvas), else the failure of the last load
// over "重试", else a small progress indicator. A load runs for each load generation (first
// shown, refresh, retry, a sheet that changed the memory going away, the share-links sheet going
// away); a newer generation cancels the running one. A reload keeps the photos on screen until
// its answer arrives; for the owner of a personal private memory it also asks whether photos may
// be added. A cancelled load, or one that ends after the user changed, changes nothing.
//
// Sheets (window-modal, one at a time): the lightbox on a snapshot of the photos, the memory
// editor, the share links and the cloud photo picker, whose save appends to the memory. A
// change made in a sheet is told to the host at once (`changed`) and reloads the wall once the
// sheet has gone; a local develop the lightbox asked for is handed to the host instead, after the
// sheet has gone, without a reload. When the signed-in user changes, the wall forgets what is
// pending, closes its sheet, clears the photos and starts nothing.
//
// GUI thread only.

#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/memories/MemoryAccess.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace pelorin {

class Account;
class FeedPreviews;
class GalleryIconButton;
class MemoryWallCanvas;
class TaskHandle;

namespace SheetControls {
class Spinner;
}

class MemoryWallView final : public QWidget {
  Q_OBJECT

public:
  static constexpr int failureSpacing = 10;

  // What the host does for the wall.
  struct Host {
    // Leave the wall.
    std::function<void()> back;
    // The wall changed the memory.
    std::function<void()> changed;
    // Open the local original tied to the cloud photo in the develop screen.
    std::function<void(const std::string&)> develop;
    // Whether a local original is tied to the cloud photo.
    std::function<bool(const std::string&)> canDevelop;
    // Start adding local photos to this memory.
    std::function<void()> addLocal;
  };

  // The open sheet.
  enum class Panel { photo, edit, links, add };

  MemoryWallView(Account& account, FeedCard card, FeedPreviews& previews, Host host,
                 QWidget* parent = nullptr);
  ~MemoryWallView() override;

  // The state the page shows.
  const std::optional<MemoryContents>& result() const { return result_; }
  const std::optional<QString>& failure() const { return failure_; }
  int revision() const { return revision_; }
  bool appendAllowed() const { return appendAllowed_; }
  const std::optional<QString>& appendIssue() const { return appendIssue_; }
  bool modified() const { return modified_; }
  const std::optional<std::string>& pendingDevelop() const { return pendingDevelop_; }
  std::optional<Panel> panel() const { return panel_; }
  QDialog* sheet() const { return sheet_; }
  // A load runs.
  bool loading() const;

  // What the controls do.
  void reload();
  void openPhoto(int index);
  void openEditor();
  void openLinks();
  void openPicker();
  // What a sheet's change does: the memory is marked changed (reloaded once the sheet has gone)
  // and the host is told at once.
  void recordChange();

  // The header's controls and the content's parts, for the page's tests.
  QToolButton* backButton() const { return back_; }
  QToolButton* travelogueButton() const { return travelogue_; }
  QToolButton* addMenuButton() const { return add_; }
  QLabel* appendIssueMark() const { return issueMark_; }
  QPushButton* editButton() const { return edit_; }
  GalleryIconButton* linksButton() const { return links_; }
  GalleryIconButton* refreshButton() const { return refresh_; }
  // None before the first photos arrive.
  MemoryWallCanvas* canvas() const { return canvas_; }
  QLabel* failureLabel() const { return failureText_; }
  QPushButton* retryButton() const { return retry_; }
  SheetControls::Spinner* spinner() const { return spinner_; }

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  struct Outcome;

  void buildHeader();
  void buildContent();
  void startLoad();
  static QCoro::Task<> load(QPointer<MemoryWallView> wall, MemoryAccess access, FeedCard card,
                            std::shared_ptr<TaskHandle> task);
  void contentsRead(MemoryContents contents);
  void appendAnswered(std::optional<bool> allowed, std::optional<QString> issue);
  void readFailed(const QString& message);
  // The state of a load that ended for the current user.
  bool current(const std::shared_ptr<TaskHandle>& task) const;
  std::optional<std::string> signedInUser() const;
  bool showsMemory() const;
  void present(Panel panel, QDialog* sheet);
  void sheetGone(Panel panel);
  void followSignedInUser();
  void refresh();

  Account& account_;
  FeedCard card_;
  FeedPreviews& previews_;
  Host host_;

  std::optional<Panel> panel_;
  std::optional<MemoryContents> result_;
  std::optional<QString> failure_;
  int revision_ = 0;
  bool appendAllowed_ = false;
  std::optional<QString> appendIssue_;
  bool modified_ = false;
  std::optional<std::string> pendingDevelop_;
  // The user under whom the last load started.
  std::optional<std::string> owner_;
  // The user signed in when the wall last looked.
  std::optional<std::string> user_;
  // The generation whose load has ended (or found nobody signed in).
  std::optional<int> settled_;
  std::shared_ptr<TaskHandle> load_;
  QPointer<QDialog> sheet_;

  QToolButton* back_ = nullptr;
  QToolButton* travelogue_ = nullptr;
  QToolButton* add_ = nullptr;
  QLabel* issueMark_ = nullptr;
  QPushButton* edit_ = nullptr;
  GalleryIconButton* links_ = nullptr;
  GalleryIconButton* refresh_ = nullptr;
  QStackedLayout* content_ = nullptr;
  QWidget* contentArea_ = nullptr;
  MemoryWallCanvas* canvas_ = nullptr;
  QWidget* failurePage_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  SheetControls::Spinner* spinner_ = nullptr;
};

} // namespace pelorin
