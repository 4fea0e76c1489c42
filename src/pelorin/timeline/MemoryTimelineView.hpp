#pragma once

// The timeline page of one signed-in account: the memory timeline with its header and, over it,
// the wall of one opened memory; the sheets that create a memory, pick local photos for one,
// upload them, and search the user's cloud photos by meaning.
//
// Layers, on the gallery canvas and clipped to the page:
//  - the timeline: the header (see below), a divider and the TimelineListView of the scope. A new
//    scope or a raised refresh count builds a new list (a new pager, the first page again); a
//    new scope fades it in (0.14 s from 0.56). While a wall is open the layer stays alive under
//    it — pager, loaded pages and scroll position kept — but hidden, disabled and inert: its
//    buttons take no clicks and its Ctrl+R is dead.
//  - the wall (MemoryWallView) of the opened memory, rebuilt from scratch whenever the wall
//    version rises. Opening a wall and going back slide the page 12 points in opposite
//    directions as it fades in from 0.36, over 0.2 s.
//
// Header, left to right: "回忆时间线"; the scope menu while organizations are known (else, after
// a failed read, a warning button that reads them again); a stretch; the chip "本机 N 张" that
// carries the library's selection to a private memory by drag (only its token travels: the sheet
// the drop opens takes the photos the library commands act on, so the chip counts those too);
// the cloud photo search field and "语义搜索" (personal scopes only); "刷新时间线" (Ctrl+R, which
// also empties the picture cache); "创建回忆".
//
// Two reads are bound to the page and restarted when their key changes, late answers dropped:
// the organizations, keyed by the refresh count, and the upload links (cloud photo to catalog
// photo), keyed by the wall version and kept only for photos still in the catalog — they let the
// wall open a cloud photo's original in the develop screen.
//
// Sheets are window-modal, one at a time; closing one in any way forgets what raised it.
//
// GUI thread only.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/TimelineRecord.hpp"
#include "pelorin/kit/KeyedTask.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace pelorin {

class Account;
class FeedPreviews;
class GalleryIconButton;
class MemoryWallView;
class PageTransition;
class TimelineListView;
class Workspace;

class MemoryTimelineView final : public QWidget {
  Q_OBJECT

public:
  static constexpr int scopeMenuWidth = 128;
  static constexpr int searchMinWidth = 90;
  static constexpr int searchMaxWidth = 196;
  static constexpr int chipPadding = 6;
  // Opening a wall and going back: the page slides this far as it fades in.
  static constexpr double wallOffset = 12;

  // The open sheet.
  enum class Sheet { creating, adding, picking, upload, search };

  // The page for the workspace's account; upload queues and links live in `uploads` (the
  // application's "Uploads" folder).
  MemoryTimelineView(Workspace& workspace, std::filesystem::path uploads,
                     QWidget* parent = nullptr);
  ~MemoryTimelineView() override;

  // The page's state.
  const TimelineScope& scope() const { return scope_; }
  const std::vector<TimelineOrganization>& organizations() const { return organizations_; }
  bool organizationError() const { return organizationError_; }
  int refreshCount() const { return refresh_; }
  const std::optional<FeedCard>& opened() const { return opened_; }
  bool dirty() const { return dirty_; }
  int wallVersion() const { return wallVersion_; }
  const std::map<std::string, ostrel::Uuid>& links() const { return links_; }
  const QString& dragToken() const { return dragToken_; }
  FeedPreviews& previews() const { return *previews_; }
  std::optional<Sheet> sheet() const;
  // A read of the organizations or of the upload links runs.
  bool reading() const { return organizationTask_.isRunning() || linkTask_.isRunning(); }
  // The semantic search being shown.
  const std::optional<std::string>& submitted() const { return submitted_; }
  // The scope menu's label for `scope`.
  static QString scopeTitle(const TimelineScope& scope);
  // The number of photos the chip carries; 0 hides it.
  std::size_t chipCount() const;

  // The user's actions.
  void setScope(TimelineScope scope);
  void raiseRefresh();
  // The refresh button: a new list and an empty picture cache.
  void refreshAll();
  void open(const FeedCard& card);
  void back();
  // A drop of the chip on a card.
  void dropOn(const FeedCard& card);
  void createMemory();
  // Searches the field's text, trimmed; blank text does nothing.
  void search();
  // What the wall asks for.
  bool canDevelop(const std::string& cloudId) const;
  void develop(const std::string& cloudId);
  void addLocal();
  // What a finished upload does.
  void uploadCompleted();
  // The drag data the chip carries: its token as plain text, nothing else.
  QMimeData* chipData() const;

  // The parts, for tests and pictures.
  QWidget* timelineLayer() const { return timelineLayer_; }
  QLabel* titleLabel() const { return title_; }
  QPushButton* scopeButton() const { return scopeButton_; }
  GalleryIconButton* retryButton() const { return retry_; }
  QWidget* chip() const;
  QLabel* chipLabel() const { return chipText_; }
  QLineEdit* searchField() const { return searchField_; }
  GalleryIconButton* semanticButton() const { return semantic_; }
  GalleryIconButton* refreshButton() const { return refreshButton_; }
  QPushButton* createButton() const { return create_; }
  PageTransition* listTransition() const { return listTransition_; }
  PageTransition* pageTransition() const { return pageTransition_; }
  // The current list and wall (none while no wall is open).
  TimelineListView* list() const;
  MemoryWallView* wall() const;
  QDialog* openSheet() const;

protected:
  void showEvent(QShowEvent* event) override;

private:
  class Chip;
  class Layers;

  void buildHeader(QWidget* layer);
  void rebuildScopeMenu();
  void refreshHeader();
  void refreshChip();
  void rebuildList();
  void rebuildWall();
  void showWallState();
  void readOrganizations();
  void readLinks();
  void organizationsRead(std::vector<TimelineOrganization> organizations);
  void linksRead(const std::map<std::string, ostrel::Uuid>& links);
  void present(Sheet kind, QDialog* sheet);
  void closeSheet();
  void openUpload(const FeedCard& destination, std::vector<ostrel::Photo> photos, Sheet kind);

  Workspace& workspace_;
  Account& account_;
  std::filesystem::path uploads_;

  TimelineScope scope_{.personal = true, .organization = std::nullopt};
  std::vector<TimelineOrganization> organizations_;
  bool organizationError_ = false;
  int refresh_ = 0;
  std::optional<FeedCard> opened_;
  bool dirty_ = false;
  int wallVersion_ = 0;
  std::optional<std::string> submitted_;
  std::shared_ptr<FeedPreviews> previews_;
  std::map<std::string, ostrel::Uuid> links_;
  QString dragToken_;
  bool shown_ = false;
  bool wallShown_ = false;
  std::optional<Sheet> sheetKind_;
  QPointer<QDialog> sheet_;

  KeyedTask<int, std::vector<TimelineOrganization>> organizationTask_;
  KeyedTask<int, std::map<std::string, ostrel::Uuid>> linkTask_;

  PageTransition* pageTransition_ = nullptr;
  Layers* layers_ = nullptr;
  QWidget* timelineLayer_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* scopeButton_ = nullptr;
  GalleryIconButton* retry_ = nullptr;
  Chip* chip_ = nullptr;
  QLabel* chipText_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  GalleryIconButton* semantic_ = nullptr;
  GalleryIconButton* refreshButton_ = nullptr;
  QPushButton* create_ = nullptr;
  PageTransition* listTransition_ = nullptr;
  QPointer<MemoryWallView> wall_;
};

} // namespace pelorin
