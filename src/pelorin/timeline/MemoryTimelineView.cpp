/*
 * Shows a timeline list or, in its place, the wall of the card held in opened_. A new scope or a
 * refresh replaces the list; opening a card, leaving it or finishing an upload replaces the wall.
 * Changes made while a wall is open set dirty_, and back() turns that into a single refresh. Two
 * keyed background reads, organizations under refresh_ and links under wallVersion_, start with
 * the first showing and feed the scope menu and develop(). Dialogs go through present(), which
 * keeps at most one open and resets the sheet state on the way.
 */
#include "pelorin/timeline/MemoryTimelineView.hpp"

#include "ostrel/base/Error.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/TimelineAPI.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Motion.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/LocalMemoryPickerSheet.hpp"
#include "pelorin/memories/MemoryWallView.hpp"
#include "pelorin/memories/NewMemorySheet.hpp"
#include "pelorin/square/SemanticSearchSheet.hpp"
#include "pelorin/timeline/TimelineListView.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "pelorin/upload/UploadSheet.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/GalleryHeader.hpp"
#include "pelorin/widgets/GalleryIconButton.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/PageTransition.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <unordered_set>
#include <utility>

namespace pelorin {

using namespace SheetControls;

namespace {

// A new scope fades its list in.
constexpr Motion::Page listEntrance{.duration = 0.14, .initialOpacity = 0.56, .offset = 0};

Motion::Page wallEntrance(bool open) {
  return {.duration = 0.2,
          .initialOpacity = 0.36,
          .offset = open ? MemoryTimelineView::wallOffset : -MemoryTimelineView::wallOffset};
}

// The list transition's watched value: one per scope.
QString scopeKey(const TimelineScope& scope) {
  // The personal scope alone gives "1|", an organization with id 42 alone "0|42" and both together
  // "1|42", so the three kinds of scope do not share a key.
  return QString::number(scope.personal ? 1 : 0) + QLatin1Char('|') +
         QString::fromStdString(scope.organization ? scope.organization->id : std::string());
}

} // namespace

// The header's drag chip: "本机 N 张" with its symbol; a drag anywhere on it carries the page's
// token.
class MemoryTimelineView::Chip final : public QWidget {
public:
  Chip(MemoryTimelineView& page, QWidget* parent) : QWidget(parent), page_(page) {
    auto* items = new QHBoxLayout(this);
    items->setContentsMargins(0, chipPadding, 0, chipPadding);
    items->setSpacing(4);
    const QFont& font = GalleryStyle::metadata();
    items->addWidget(symbolLabel(Symbol("photo.stack"), Palette::secondary(), this,
                                 QFontMetrics(font).height()));
    text_ = secondaryLabel(QString(), this, font);
    items->addWidget(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("把本机选片拖到私人回忆"));
    setAccessibleName(QStringLiteral("把本机选片拖到私人回忆"));
  }

  QLabel* text() const { return text_; }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      pressed_ = event->position().toPoint();
    }
  }
  void mouseReleaseEvent(QMouseEvent*) override { pressed_.reset(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Both the recorded press and the held button are needed, and the pointer must have gone the
    // platform's distance, counted as horizontal plus vertical steps. With a distance of 10, a
    // move by (5, 4) is too short and one by (6, 4) starts the drag.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *pressed_).manhattanLength() <
            QApplication::startDragDistance()) {
      return;
    }
    // Cleared before exec(), which blocks until the drag ends and takes the release for itself, so
    // a later move cannot start from this old press.
    pressed_.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(page_.chipData());
    drag->setPixmap(grab());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  }

private:
  MemoryTimelineView& page_;
  QLabel* text_ = nullptr;
  std::optional<QPoint> pressed_;
};

// The two layers, each filling the page, on the gallery canvas.
class MemoryTimelineView::Layers final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QObject* child : children()) {
      if (auto* layer = qobject_cast<QWidget*>(child); layer && !layer->isWindow()) {
        layer->setGeometry(rect());
      }
    }
  }
  void childEvent(QChildEvent* event) override {
    QWidget::childEvent(event);
    // A wall is made long after the last resize, so it would keep its default size if it were not
    // fitted on arrival.
    if (event->added()) {
      if (auto* layer = qobject_cast<QWidget*>(event->child())) {
        layer->setGeometry(rect());
      }
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), GalleryStyle::canvas());
  }
};

// Builds the layers from the outside in and ends with the first list and header; the reads wait
// for showEvent(). The random drag token goes both to each list and into the chip's data, which
// ties a drag to this page.
MemoryTimelineView::MemoryTimelineView(Workspace& workspace, std::filesystem::path uploads,
                                       QWidget* parent)
    : QWidget(parent), workspace_(workspace), account_(workspace.account()),
      uploads_(std::move(uploads)), previews_(std::make_shared<FeedPreviews>()),
      dragToken_(QString::fromStdString(ostrel::Uuid::random().text())),
      organizationTask_([this](std::vector<TimelineOrganization> found) {
                          organizationsRead(std::move(found));
                        },
                        [this](const std::exception_ptr& failure) {
                          try {
                            std::rethrow_exception(failure);
                          } catch (const ostrel::Cancelled&) {
                            // Nobody or another user is signed in: nothing changes.
                          } catch (...) {
                            // The organizations found before stay, and the retry button appears
                            // only if there are none.
                            organizationError_ = true;
                            refreshHeader();
                          }
                        }),
      // The links' read never fails: an unreadable queue file gives no links.
      linkTask_([this](const std::map<std::string, ostrel::Uuid>& found) { linksRead(found); },
                [](const std::exception_ptr&) {}) {
  setFocusPolicy(Qt::ClickFocus);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pageTransition_ = new PageTransition(wallEntrance(false), this);
  outer->addWidget(pageTransition_);
  layers_ = new Layers(pageTransition_);
  pageTransition_->setContent(layers_);
  pageTransition_->setValue(false);

  timelineLayer_ = new QWidget(layers_);
  auto* stack = new QVBoxLayout(timelineLayer_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  buildHeader(timelineLayer_);
  stack->addWidget(Divider::horizontal(timelineLayer_));
  listTransition_ = new PageTransition(listEntrance, timelineLayer_);
  stack->addWidget(listTransition_, 1);

  // Parented to the timeline layer: dead while the layer is hidden and disabled under a wall.
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), timelineLayer_);
  shortcut->setContext(Qt::WindowShortcut);
  // Holding the keys gives one refresh, not a stream of new caches and lists.
  shortcut->setAutoRepeat(false);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (!opened_ && refreshButton_->isEnabled()) {
      refreshAll();
    }
  });

  connect(&workspace_, &Workspace::selectionChanged, this, &MemoryTimelineView::refreshChip);
  connect(&workspace_, &Workspace::photosChanged, this, &MemoryTimelineView::refreshChip);
  rebuildList();
  listTransition_->setValue(scopeKey(scope_));
  refreshHeader();
}

MemoryTimelineView::~MemoryTimelineView() {
  // The result handlers capture the bare page pointer, so the reads are cancelled before any
  // member goes.
  organizationTask_.cancel();
  linkTask_.cancel();
  // Sheets are children of the window, not of the page, so they do not go with it. Disconnecting
  // first keeps the finished handler from running on a page half torn down.
  if (QPointer<QDialog> sheet = std::exchange(sheet_, nullptr)) {
    sheet->disconnect(this);
    delete sheet.data();
  }
}

// Adds the header to the layer's layout, which must already be a QVBoxLayout because the cast is
// not checked.
void MemoryTimelineView::buildHeader(QWidget* layer) {
  auto* header = new GalleryHeader(layer);
  static_cast<QVBoxLayout*>(layer->layout())->addWidget(header);
  title_ = plainLabel(QStringLiteral("回忆时间线"), header, GalleryStyle::sectionTitle());
  title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  header->addWidget(title_);

  scopeButton_ = tabOnly(pushButton(QString(), header));
  scopeButton_->setMaximumWidth(scopeMenuWidth);
  scopeButton_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  scopeButton_->setAccessibleName(QStringLiteral("时间线范围"));
  scopeButton_->setMenu(new QMenu(scopeButton_));
  header->addWidget(scopeButton_);

  retry_ = new GalleryIconButton(Symbol("exclamationmark.triangle"),
                                 QStringLiteral("无法读取组织，点按重试"), header);
  connect(retry_, &GalleryIconButton::clicked, this, &MemoryTimelineView::raiseRefresh);
  header->addWidget(retry_);
  header->addStretch();

  chip_ = new Chip(*this, header);
  chipText_ = chip_->text();
  header->addWidget(chip_);

  searchField_ = textField(QStringLiteral("搜索个人云照片"), header);
  searchField_->setPlaceholderText(QStringLiteral("搜索个人云照片"));
  searchField_->setMinimumWidth(searchMinWidth);
  searchField_->setMaximumWidth(searchMaxWidth);
  searchField_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(searchField_, &QLineEdit::textChanged, this, &MemoryTimelineView::refreshHeader);
  connect(searchField_, &QLineEdit::returnPressed, this, &MemoryTimelineView::search);
  header->addWidget(searchField_);

  semantic_ = new GalleryIconButton(Symbol("sparkles"), QStringLiteral("语义搜索"), header);
  connect(semantic_, &GalleryIconButton::clicked, this, &MemoryTimelineView::search);
  header->addWidget(semantic_);

  refreshButton_ =
      new GalleryIconButton(Symbol("arrow.clockwise"), QStringLiteral("刷新时间线"), header);
  connect(refreshButton_, &GalleryIconButton::clicked, this, &MemoryTimelineView::refreshAll);
  header->addWidget(refreshButton_);

  create_ = tabOnly(pushButton(QStringLiteral("创建回忆"), header));
  create_->setIcon(Icons::icon(Symbol("plus"), Palette::primary()));
  create_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(create_, &QPushButton::clicked, this, &MemoryTimelineView::createMemory);
  header->addWidget(create_);
}

// With an organization named Atelier the title is "Atelier" alone, or "个人 + Atelier" together with
// the personal feed; without one it is "个人" whatever the flag says.
QString MemoryTimelineView::scopeTitle(const TimelineScope& scope) {
  if (!scope.organization) {
    return QStringLiteral("个人");
  }
  const QString name = QString::fromStdString(scope.organization->name);
  return scope.personal ? QStringLiteral("个人 + ") + name : name;
}

void MemoryTimelineView::rebuildScopeMenu() {
  QMenu* menu = scopeButton_->menu();
  menu->clear();
  connect(menu->addAction(QStringLiteral("个人")), &QAction::triggered, this,
          [this] { setScope({.personal = true, .organization = std::nullopt}); });
  for (const TimelineOrganization& organization : organizations_) {
    // A lone & in menu text marks a mnemonic and is not shown, so "R&D" is passed as "R&&D".
    QString name = QString::fromStdString(organization.name);
    QMenu* entries = menu->addMenu(name.replace(QLatin1Char('&'), QStringLiteral("&&")));
    connect(entries->addAction(QStringLiteral("仅此组织")), &QAction::triggered, this,
            [this, organization] { setScope({.personal = false, .organization = organization}); });
    connect(entries->addAction(QStringLiteral("个人与此组织")), &QAction::triggered, this,
            [this, organization] { setScope({.personal = true, .organization = organization}); });
  }
}

void MemoryTimelineView::refreshHeader() {
  const QString title = scopeTitle(scope_);
  // What the bezel's insets and the menu's arrow leave of the width goes to the label.
  scopeButton_->setText(title);
  const QFontMetrics metrics = scopeButton_->fontMetrics();
  // Measured with the full title set: if that is 300 wide and the hint 340, the frame and arrow
  // take 40 and the title may use scopeMenuWidth less 40.
  const int overhead = scopeButton_->sizeHint().width() - metrics.horizontalAdvance(title);
  scopeButton_->setText(metrics.elidedText(title, Qt::ElideRight, scopeMenuWidth - overhead));
  scopeButton_->setToolTip(title);
  scopeButton_->setVisible(!organizations_.empty());
  retry_->setVisible(organizations_.empty() && organizationError_);
  searchField_->setVisible(scope_.personal);
  semantic_->setVisible(scope_.personal);
  semantic_->setEnabled(!searchField_->text().trimmed().isEmpty());
  refreshChip();
}

// Without the personal feed in the scope the count is 0 whatever is selected, and refreshChip()
// hides the chip on 0.
std::size_t MemoryTimelineView::chipCount() const {
  return scope_.personal ? workspace_.selectedPhotos().size() : 0;
}

QWidget* MemoryTimelineView::chip() const {
  return chip_;
}

void MemoryTimelineView::refreshChip() {
  const std::size_t count = chipCount();
  chipText_->setText(QStringLiteral("本机 ") + QString::number(count) + QStringLiteral(" 张"));
  chip_->setVisible(count > 0);
}

// Carries only the token, no photos: dropOn() reads the workspace's selection at the moment of the
// drop. The caller owns the result.
QMimeData* MemoryTimelineView::chipData() const {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain"), dragToken_.toUtf8());
  return data;
}

std::optional<MemoryTimelineView::Sheet> MemoryTimelineView::sheet() const {
  return sheet_ ? sheetKind_ : std::nullopt;
}

QDialog* MemoryTimelineView::openSheet() const {
  return sheet_;
}

MemoryWallView* MemoryTimelineView::wall() const {
  return wall_;
}

TimelineListView* MemoryTimelineView::list() const {
  return qobject_cast<TimelineListView*>(listTransition_->content());
}

void MemoryTimelineView::setScope(TimelineScope scope) {
  if (scope == scope_) {
    return;
  }
  scope_ = std::move(scope);
  rebuildList();
  listTransition_->setValue(scopeKey(scope_));
  refreshHeader();
}

void MemoryTimelineView::raiseRefresh() {
  ++refresh_;
  // The scope key stays the same, so a refreshed list does not play the entrance of a new scope.
  rebuildList();
  readOrganizations();
}

void MemoryTimelineView::refreshAll() {
  // The list being replaced still paints from the old cache until it is gone.
  if (TimelineListView* old = list()) {
    // The empty slot exists for its capture: the shared pointer keeps the cache alive until the
    // connection goes with the old list.
    connect(old, &QObject::destroyed, [retired = previews_] {});
  }
  // The new cache must be in place before raiseRefresh(), because rebuildList() hands it to the
  // new list.
  previews_ = std::make_shared<FeedPreviews>();
  raiseRefresh();
}

void MemoryTimelineView::rebuildList() {
  // The callbacks hold the page weakly, so one that comes after the page is gone does nothing.
  const QPointer<MemoryTimelineView> self(this);
  auto* made = new TimelineListView(
      account_, scope_, *previews_, dragToken_,
      [self](const FeedCard& card) {
        if (self) {
          self->open(card);
        }
      },
      [self](const FeedCard& card) {
        if (self) {
          self->dropOn(card);
        }
      },
      listTransition_);
  listTransition_->setContent(made);
}

void MemoryTimelineView::open(const FeedCard& card) {
  opened_ = card;
  rebuildWall();
}

void MemoryTimelineView::back() {
  if (!opened_) {
    return;
  }
  opened_.reset();
  rebuildWall();
  // Changes made on the wall are gathered in dirty_; the exchange clears the flag and reloads the
  // list once, however many there were.
  if (std::exchange(dirty_, false)) {
    raiseRefresh();
  }
}

void MemoryTimelineView::rebuildWall() {
  if (wall_) {
    // The wall may be the sender of its own closing.
    wall_->hide();
    wall_->deleteLater();
    wall_ = nullptr;
  }
  if (opened_) {
    const QPointer<MemoryTimelineView> self(this);
    MemoryWallView::Host host;
    host.back = [self] {
      if (self) {
        self->back();
      }
    };
    host.changed = [self] {
      if (self) {
        self->dirty_ = true;
      }
    };
    host.develop = [self](const std::string& id) {
      if (self) {
        self->develop(id);
      }
    };
    host.canDevelop = [self](const std::string& id) { return self && self->canDevelop(id); };
    host.addLocal = [self] {
      if (self) {
        self->addLocal();
      }
    };
    // Made as a child of layers_, whose childEvent() gives it the page's size; it has to be shown
    // explicitly because its parent is already visible.
    wall_ = new MemoryWallView(account_, *opened_, *previews_, std::move(host), layers_);
    wall_->show();
    wall_->raise();
  }
  showWallState();
}

void MemoryTimelineView::showWallState() {
  const bool open = opened_.has_value();
  timelineLayer_->setEnabled(!open);
  timelineLayer_->setVisible(!open);
  // Replacing one wall by another, as after an upload, leaves the value alone and plays no page
  // transition.
  if (wallShown_ != open) {
    wallShown_ = open;
    pageTransition_->setStyle(wallEntrance(open));
    pageTransition_->setValue(open);
  }
  // The keyboard follows the layer on top: the wall's Escape and Ctrl+R answer only within it.
  if (open && wall_) {
    wall_->setFocus();
  } else if (!open) {
    setFocus();
  }
}

bool MemoryTimelineView::canDevelop(const std::string& cloudId) const {
  return links_.contains(cloudId);
}

void MemoryTimelineView::develop(const std::string& cloudId) {
  // Looked up again, since a later read may have dropped the link after canDevelop() said yes;
  // then nothing happens.
  if (const auto found = links_.find(cloudId); found != links_.end()) {
    workspace_.developLocal(found->second);
  }
}

// With a wall open the list reload waits for back() while the wall is rebuilt at once; otherwise
// the list is reloaded now. The links are read in both cases, under a raised version, since an
// upload can add some.
void MemoryTimelineView::uploadCompleted() {
  if (opened_) {
    dirty_ = true;
  } else {
    raiseRefresh();
  }
  ++wallVersion_;
  if (opened_) {
    rebuildWall();
  }
  readLinks();
}

void MemoryTimelineView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) {
    return;
  }
  // Set before the reads, because both return early until the page has been shown. Later showings
  // stop above and read nothing.
  shown_ = true;
  // The keyboard starts on the page, not in the search field (the first field of the window).
  if (!window()->focusWidget()) {
    setFocus();
  }
  readOrganizations();
  readLinks();
}

void MemoryTimelineView::readOrganizations() {
  if (!shown_) {
    return;
  }
  organizationTask_.start(refresh_, [api = TimelineAPI::of(account_)](ostrel::CancelToken token) {
    return api.organizations(std::move(token));
  });
}

void MemoryTimelineView::organizationsRead(std::vector<TimelineOrganization> organizations) {
  organizations_ = std::move(organizations);
  organizationError_ = false;
  rebuildScopeMenu();
  // Organizations are matched by id, so one that was only renamed keeps the scope, while one that
  // is gone drops it to the personal feed. setScope() then rebuilds the list.
  if (scope_.organization &&
      std::ranges::none_of(organizations_, [&](const TimelineOrganization& organization) {
        return organization.id == scope_.organization->id;
      })) {
    setScope({.personal = true, .organization = std::nullopt});
  }
  refreshHeader();
}

void MemoryTimelineView::readLinks() {
  if (!shown_) {
    return;
  }
  // The folder is copied and only the account is held by reference, so the read takes nothing from
  // the page itself.
  linkTask_.start(wallVersion_, [&account = account_, folder = uploads_](ostrel::CancelToken) {
    return CloudUpload::localLinks(account, folder);
  });
}

void MemoryTimelineView::linksRead(const std::map<std::string, ostrel::Uuid>& links) {
  // Only links to photos in the workspace are kept. With a→1 and b→2 read and photos 2 and 3
  // present, links_ holds just b→2, and canDevelop("a") is false.
  std::unordered_set<ostrel::Uuid> catalog;
  for (const ostrel::Photo& photo : workspace_.photos()) {
    catalog.insert(photo.id);
  }
  links_.clear();
  for (const auto& [cloud, local] : links) {
    if (catalog.contains(local)) {
      links_.emplace(cloud, local);
    }
  }
}

// ---- Sheets.

void MemoryTimelineView::present(Sheet kind, QDialog* sheet) {
  // Closing comes first, as it clears sheetKind_ and submitted_; a kind set earlier would be lost.
  closeSheet();
  sheetKind_ = kind;
  sheet_ = sheet;
  sheet->setWindowModality(Qt::WindowModal);
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    sheet->deleteLater();
    // Only the current sheet may clear the state; one already replaced must leave its successor's
    // kind and pointer alone.
    if (sheet_ == sheet) {
      sheet_ = nullptr;
      sheetKind_.reset();
      submitted_.reset();
    }
  });
  sheet->open();
}

void MemoryTimelineView::closeSheet() {
  submitted_.reset();
  sheetKind_.reset();
  if (QPointer<QDialog> sheet = std::exchange(sheet_, nullptr)) {
    // Disconnected before it is hidden, so its finish no longer reaches the page. Deletion is
    // deferred because the call can come from the sheet's own callback, as when the picker hands
    // over its photos.
    sheet->disconnect(this);
    sheet->hide();
    sheet->deleteLater();
  }
}

void MemoryTimelineView::dropOn(const FeedCard& card) {
  openUpload(card, workspace_.selectedPhotos(), Sheet::adding);
}

void MemoryTimelineView::openUpload(const FeedCard& destination,
                                    std::vector<ostrel::Photo> photos, Sheet kind) {
  const QPointer<MemoryTimelineView> self(this);
  present(kind, new UploadSheet(
                    account_, uploads_, std::move(photos), destination,
                    [self] {
                      if (self) {
                        self->uploadCompleted();
                      }
                    },
                    window()));
}

void MemoryTimelineView::addLocal() {
  if (!opened_) {
    return;
  }
  // A copy, so the photos go to the memory the picker was opened for, whatever opened_ holds by
  // then.
  const FeedCard destination = *opened_;
  const QPointer<MemoryTimelineView> self(this);
  present(Sheet::picking,
          new LocalMemoryPickerSheet(
              workspace_, QString::fromStdString(destination.title()),
              [self, destination](std::vector<ostrel::Photo> photos) {
                if (self) {
                  // The picker goes; a fresh upload sheet takes its photos.
                  self->openUpload(destination, std::move(photos), Sheet::upload);
                }
              },
              window()));
}

void MemoryTimelineView::createMemory() {
  // Only a scope of an organization alone creates in that organization; personal, or personal with
  // an organization, passes none.
  std::optional<TimelineOrganization> organization;
  if (!scope_.personal) {
    organization = scope_.organization;
  }
  const QPointer<MemoryTimelineView> self(this);
  present(Sheet::creating, new NewMemorySheet(
                               account_, *previews_, std::move(organization),
                               [self](FeedCard card) {
                                 if (self) {
                                   self->closeSheet();
                                   // The list behind was made before this memory existed, so
                                   // dirty_ has back() reload it when the new wall is left.
                                   self->dirty_ = true;
                                   self->open(card);
                                 }
                               },
                               window()));
}

void MemoryTimelineView::search() {
  const QString text = searchField_->text().trimmed();
  const auto& credentials = account_.credentials();
  // Checked again here because Return in the field comes straight to this method, even while the
  // search button is disabled.
  if (text.isEmpty() || !credentials) {
    return;
  }
  const SemanticRequest request{
      .id = ostrel::Uuid::random(), .text = text.toStdString(), .owner = credentials->user.id};
  present(Sheet::search, new SemanticSearchSheet(account_, request, window()));
  // Set after present(), whose closeSheet() clears submitted_; the other way round the text would
  // be lost at once.
  submitted_ = request.text;
}

} // namespace pelorin
