/*
 * Runs the page of one memory as a small state machine. showEvent() and reload() lead to
 * startLoad(), whose coroutine load() reads the photos, then perhaps the right to append, and
 * stores the answers through contentsRead(), readFailed() and appendAnswered(). Those end in
 * refresh(), which derives the visible buttons and page from the stored state. revision_ counts
 * the loads asked for and settled_ names the last one answered, so a load cut short by hiding is
 * repeated on the next show. Sheets open through present(), and sheetGone() decides what follows
 * once one has closed.
 */
#include "pelorin/memories/MemoryWallView.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/MemoryEditorSheet.hpp"
#include "pelorin/cloud/MemoryLinksSheet.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/kit/WebBrowser.hpp"
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"
#include "pelorin/memories/MemoryLightboxSheet.hpp"
#include "pelorin/memories/MemoryWallCanvas.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/widgets/GalleryHeader.hpp"
#include "pelorin/widgets/GalleryIconButton.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace pelorin {

using namespace SheetControls;

namespace {

const QString appendRefused = QStringLiteral("分享或协作中的回忆暂不支持添加照片");

// A borderless header button: symbol and title side by side, focus by Tab only.
QToolButton* headerButton(Symbol symbol, const QString& title, QWidget* parent) {
  auto* button = tabOnly(new QToolButton(parent));
  button->setText(title);
  button->setIcon(Icons::icon(symbol, Palette::primary()));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setFont(bodyFont());
  return button;
}

// A shortcut of `wall` and its children only.
void bind(QWidget* wall, const QKeySequence& key, std::function<void()> action) {
  // This context needs keyboard focus on the wall or a child, which is why showEvent() takes
  // focus. Without auto-repeat, a held Ctrl+R starts one load, not a stream of them cancelling
  // each other.
  auto* shortcut = new QShortcut(key, wall);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  shortcut->setAutoRepeat(false);
  QObject::connect(shortcut, &QShortcut::activated, wall, std::move(action));
}

// A card without a visibility counts as not private. load() uses this test to decide whether to
// ask about appending and refresh() to decide whether to show the answer, so the two must agree.
bool isPrivatePersonal(const FeedCard& card) {
  return !card.organizationID() && card.visibility() == std::optional<std::string>("PRIVATE");
}

} // namespace

// The layout must exist before buildHeader(), which adds to it through layout(), and both build
// steps must precede refresh(), which touches their widgets. user_ starts as the present user, so
// a credentialsChanged for that same user is not taken for a change.
MemoryWallView::MemoryWallView(Account& account, FeedCard card, FeedPreviews& previews,
                               Host host, QWidget* parent)
    : QWidget(parent), account_(account), card_(std::move(card)), previews_(previews),
      host_(std::move(host)), user_(signedInUser()) {
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(true);
  QPalette canvas = palette();
  canvas.setColor(QPalette::Window, GalleryStyle::canvas());
  setPalette(canvas);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  buildHeader();
  stack->addWidget(Divider::horizontal(this));
  buildContent();
  stack->addWidget(contentArea_, 1);

  bind(this, QKeySequence(Qt::Key_Escape), [this] {
    if (host_.back) {
      host_.back();
    }
  });
  bind(this, QKeySequence(Qt::CTRL | Qt::Key_R), [this] { reload(); });
  connect(&account_, &Account::credentialsChanged, this, &MemoryWallView::followSignedInUser);
  refresh();
}

// The base destructor would delete a child sheet only after this class's members are gone, so it
// is deleted here. Disconnecting first keeps its finished handler from running sheetGone() during
// destruction.
MemoryWallView::~MemoryWallView() {
  if (load_) {
    load_->cancel();
  }
  if (QPointer<QDialog> sheet = std::exchange(sheet_, nullptr)) {
    sheet->disconnect(this);
    delete sheet.data();
  }
}

void MemoryWallView::buildHeader() {
  auto* header = new GalleryHeader(this);
  back_ = headerButton(Symbol("chevron.left"), QStringLiteral("时间线"), header);
  connect(back_, &QToolButton::clicked, this, [this] {
    if (host_.back) {
      host_.back();
    }
  });
  travelogue_ = headerButton(Symbol("arrow.up.right.square"), QStringLiteral("生成游记"), header);
  travelogue_->setToolTip(QStringLiteral("在网页中打开游记编辑器"));
  connect(travelogue_, &QToolButton::clicked, this, [this] {
    if (!showsMemory()) {
      return;
    }
    if (const auto address = result_->travelogue(account_.settings().baseUrl)) {
      WebBrowser::standard()->open(*address);
    }
  });
  add_ = headerButton(Symbol("plus"), QStringLiteral("添加照片"), header);
  add_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(add_);
  menu->addAction(QStringLiteral("从云端图库选择…"), this, &MemoryWallView::openPicker);
  menu->addAction(QStringLiteral("从本机添加…"), this, [this] {
    if (host_.addLocal) {
      host_.addLocal();
    }
  });
  add_->setMenu(menu);
  issueMark_ = symbolLabel(Symbol("exclamationmark.circle"), Palette::secondary(), header);
  edit_ = tabOnly(textButton(QStringLiteral("编辑回忆"), header, Palette::primary()));
  connect(edit_, &QPushButton::clicked, this, &MemoryWallView::openEditor);
  links_ = new GalleryIconButton(Symbol("square.and.arrow.up"), QStringLiteral("分享链接"), header);
  connect(links_, &GalleryIconButton::clicked, this, &MemoryWallView::openLinks);
  refresh_ = new GalleryIconButton(Symbol("arrow.clockwise"), QStringLiteral("刷新"), header);
  connect(refresh_, &GalleryIconButton::clicked, this, &MemoryWallView::reload);

  header->addWidget(back_);
  header->addStretch();
  for (QWidget* item : {static_cast<QWidget*>(travelogue_), static_cast<QWidget*>(add_),
                        static_cast<QWidget*>(issueMark_), static_cast<QWidget*>(edit_),
                        static_cast<QWidget*>(links_), static_cast<QWidget*>(refresh_)}) {
    header->addWidget(item);
  }
  layout()->addWidget(header);
}

void MemoryWallView::buildContent() {
  contentArea_ = new QWidget(this);
  content_ = new QStackedLayout(contentArea_);

  failurePage_ = new QWidget(contentArea_);
  auto* failure = new QVBoxLayout(failurePage_);
  failure->setSpacing(failureSpacing);
  failure->addStretch(1);
  failureText_ = secondaryLabel(QString(), failurePage_);
  failureText_->setAlignment(Qt::AlignCenter);
  failureText_->setWordWrap(true);
  retry_ = pushButton(QStringLiteral("重试"), failurePage_);
  connect(retry_, &QPushButton::clicked, this, &MemoryWallView::reload);
  failure->addWidget(failureText_, 0, Qt::AlignHCenter);
  failure->addWidget(retry_, 0, Qt::AlignHCenter);
  failure->addStretch(1);
  content_->addWidget(failurePage_);

  loadingPage_ = new QWidget(contentArea_);
  auto* loading = new QVBoxLayout(loadingPage_);
  spinner_ = new Spinner(loadingPage_);
  loading->addWidget(spinner_, 0, Qt::AlignCenter);
  content_->addWidget(loadingPage_);
}

std::optional<std::string> MemoryWallView::signedInUser() const {
  if (const auto& credentials = account_.credentials()) {
    return credentials->user.id;
  }
  return std::nullopt;
}

// The photos are loaded for the user signed in now.
bool MemoryWallView::showsMemory() const {
  // owner_ is tested on its own because two empty optionals compare equal: with nobody signed in,
  // an unset owner_ would match.
  return result_ && owner_ && owner_ == signedInUser();
}

bool MemoryWallView::loading() const {
  return load_ && !load_->isFinished() && !load_->isCancelled();
}

// Raising revision_ leaves settled_ behind, say 3 against 2. If hiding the wall cancels this load,
// the next show sees the difference and starts it again.
void MemoryWallView::reload() {
  ++revision_;
  startLoad();
}

void MemoryWallView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // settled_ is empty at first and so differs from revision_ 0, which starts the first load. While
  // the two are equal, showing the wall loads nothing.
  if (settled_ != revision_ && !loading()) {
    startLoad();
  }
  if (!isAncestorOf(focusWidget()) && focusWidget() != this) {
    setFocus(Qt::OtherFocusReason);
  }
}

void MemoryWallView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Taken off the screen by the host: the load of this generation starts again when shown.
  if (!event->spontaneous() && !window()->isMinimized() && load_) {
    // A cancelled load returns without setting settled_, which is what makes showEvent() repeat
    // it. Minimizing does not cancel, so the load then runs on.
    load_->cancel();
  }
}

// result_ is left alone so that the old photos stay visible, while the failure and the append
// answer are cleared: "添加照片" and the warning stay hidden until the new answer. With nobody signed
// in the generation counts as done, and showing the page again does not retry.
void MemoryWallView::startLoad() {
  if (load_) {
    load_->cancel();
  }
  const auto user = signedInUser();
  if (!user) {
    settled_ = revision_;
    return;
  }
  owner_ = user;
  failure_.reset();
  appendAllowed_ = false;
  appendIssue_.reset();
  auto task = std::make_shared<TaskHandle>();
  // load_ must hold the task before run(), because load() is checked against it in current().
  load_ = task;
  refresh();
  task->run(load(QPointer<MemoryWallView>(this), MemoryAccess(account_, user), card_, task));
}

// The wall still wants what `task` delivers: its generation is the current one and its user
// is still signed in.
bool MemoryWallView::current(const std::shared_ptr<TaskHandle>& task) const {
  // Asking the account directly catches a change of user even before followSignedInUser() has run.
  return load_ == task && !task->isCancelled() && owner_ && owner_ == signedInUser();
}

// Static and given its own copies, since the wall may be deleted during either wait; the QPointer
// is then null. The photos are shown before the second request is answered. A failed first request
// ends the load, while a failed second one leaves the photos and becomes the reason behind the
// warning symbol.
QCoro::Task<> MemoryWallView::load(QPointer<MemoryWallView> wall, MemoryAccess access,
                                   FeedCard card, std::shared_ptr<TaskHandle> task) {
  const ostrel::CancelToken token = task->token();
  std::optional<MemoryContents> contents;
  std::optional<QString> failure;
  try {
    contents = co_await access.contents(card, token);
  } catch (const ostrel::JsonError&) {
    failure = QStringLiteral("回忆无法载入");
  } catch (...) {
    // Any cancellation (the wall's own, a sign-out) stays silent.
    failure = CloudOperation::failureText(std::current_exception());
    // No text means a cancellation; settled_ stays behind, as this generation was not answered.
    if (!failure) {
      co_return;
    }
  }
  if (wall.isNull() || !wall->current(task)) {
    co_return;
  }
  if (failure) {
    wall->readFailed(*failure);
    wall->settled_ = wall->revision_;
    co_return;
  }
  const std::string memoryID = contents->card.id();
  const bool ask = contents->owner && isPrivatePersonal(contents->card);
  wall->contentsRead(std::move(*contents));
  if (!ask) {
    wall->settled_ = wall->revision_;
    co_return;
  }
  std::optional<bool> allowed;
  std::optional<QString> issue;
  try {
    allowed = co_await access.canAppend(memoryID, token);
  } catch (...) {
    issue = CloudOperation::failureText(std::current_exception());
    // A cancellation here leaves settled_ behind although the photos are already shown, so the
    // next show requests both again.
    if (!issue) {
      co_return;
    }
  }
  if (wall.isNull() || !wall->current(task)) {
    co_return;
  }
  wall->settled_ = wall->revision_;
  wall->appendAnswered(allowed, std::move(issue));
}

// The canvas needs contents to be built, so it is made with the first result and connected once;
// later results go into the same canvas.
void MemoryWallView::contentsRead(MemoryContents contents) {
  result_ = std::move(contents);
  if (canvas_) {
    canvas_->setContents(*result_);
  } else {
    canvas_ = new MemoryWallCanvas(account_, previews_, *result_, host_.canDevelop, contentArea_);
    connect(canvas_, &MemoryWallCanvas::openPhoto, this, &MemoryWallView::openPhoto);
    connect(canvas_, &MemoryWallCanvas::develop, this, [this](const QString& id) {
      if (host_.develop) {
        host_.develop(id.toStdString());
      }
    });
    content_->addWidget(canvas_);
  }
  refresh();
}

// Expects one of the two: an answer, or the reason there is none. A refusal gets the fixed text
// appendRefused, a failed question its own.
void MemoryWallView::appendAnswered(std::optional<bool> allowed, std::optional<QString> issue) {
  if (allowed) {
    appendAllowed_ = *allowed;
    if (!*allowed) {
      appendIssue_ = appendRefused;
    }
  } else {
    appendIssue_ = std::move(issue);
  }
  refresh();
}

void MemoryWallView::readFailed(const QString& message) {
  // Without a result showsMemory() is false, so a failed reload replaces the photos with the
  // failure page. The canvas object stays for the next result.
  result_.reset();
  failure_ = message;
  refresh();
}

// Reads nothing but stored state and the account, so it can be called after any change once the
// widgets exist. For its owner, an organization's private memory gets edit and links, but neither
// "添加照片" nor the warning.
void MemoryWallView::refresh() {
  const bool shows = showsMemory();
  const bool owns = shows && result_->owner;
  const bool adding = owns && isPrivatePersonal(result_->card);
  const bool isPrivate = shows && result_->card.visibility() == std::optional<std::string>("PRIVATE");
  travelogue_->setVisible(shows && result_->travelogue(account_.settings().baseUrl).has_value());
  add_->setVisible(adding && appendAllowed_);
  issueMark_->setVisible(adding && !appendAllowed_ && appendIssue_.has_value());
  if (appendIssue_) {
    // A tooltip may take its text for rich text; the conversion escapes markup so that the reason
    // appears letter for letter.
    issueMark_->setToolTip(Qt::convertFromPlainText(*appendIssue_));
    issueMark_->setAccessibleName(*appendIssue_);
  }
  edit_->setVisible(owns && isPrivate);
  links_->setVisible(owns);

  if (shows && canvas_) {
    content_->setCurrentWidget(canvas_);
  } else if (failure_) {
    failureText_->setText(*failure_);
    content_->setCurrentWidget(failurePage_);
  } else {
    content_->setCurrentWidget(loadingPage_);
  }
}

// With 3 photos, indexes 0 to 2 pass while -1 and 3 are ignored. The callbacks hold a QPointer, so
// a late call finds null and not a deleted wall.
void MemoryWallView::openPhoto(int index) {
  if (!showsMemory() || sheet_ || index < 0 ||
      index >= static_cast<int>(result_->photos.size())) {
    return;
  }
  MemoryLightboxSheet::Actions actions;
  actions.changed = [wall = QPointer<MemoryWallView>(this)] {
    if (wall) {
      wall->recordChange();
    }
  };
  actions.canDevelop = host_.canDevelop;
  actions.develop = [wall = QPointer<MemoryWallView>(this)](const std::string& id) {
    if (wall) {
      wall->pendingDevelop_ = id;
    }
  };
  actions.onPosition = [wall = QPointer<MemoryWallView>(this)](int position) {
    if (wall && wall->canvas_) {
      wall->canvas_->setPendingScroll(position);
    }
  };
  present(Panel::photo, new MemoryLightboxSheet(account_, *result_, previews_, index,
                                                std::move(actions), this));
}

void MemoryWallView::openEditor() {
  if (!showsMemory() || sheet_) {
    return;
  }
  auto saved = [wall = QPointer<MemoryWallView>(this)] {
    if (wall) {
      wall->recordChange();
    }
  };
  present(Panel::edit, new MemoryEditorSheet(CloudActions::forSignedIn(account_), result_->card,
                                             std::nullopt, std::move(saved), this));
}

// No change callback is passed: sheetGone() reloads after this panel whatever was done in it.
void MemoryWallView::openLinks() {
  if (!showsMemory() || sheet_) {
    return;
  }
  present(Panel::links,
          new MemoryLinksSheet(CloudActions::forSignedIn(account_), result_->card, this));
}

void MemoryWallView::openPicker() {
  if (!showsMemory() || sheet_) {
    return;
  }
  CloudPicker::Excluded excluded;
  for (const FeedPhoto& photo : result_->photos) {
    excluded.insert(photo.id());
  }
  // The memory id is taken now, so a reload that replaces result_ does not affect a save under
  // way.
  auto save = [wall = QPointer<MemoryWallView>(this), access = MemoryAccess::forSignedIn(account_),
               memoryID = result_->card.id()](std::vector<std::string> ids,
                                              ostrel::CancelToken token) -> QCoro::Task<> {
    co_await access.append(std::move(ids), memoryID, token);
    if (wall && !token.cancelled()) {
      wall->recordChange();
    }
  };
  present(Panel::add, new CloudMemoryPickerSheet(account_, previews_,
                                                 QString::fromStdString(result_->card.title()),
                                                 std::move(excluded), std::move(save), {}, this));
}

// Callers check that sheet_ is empty first, which keeps sheets to one at a time. The handler
// clears sheet_ before sheetGone(), and only if it still names this sheet. deleteLater() is needed
// because the sheet is still emitting finished at that moment.
void MemoryWallView::present(Panel panel, QDialog* sheet) {
  panel_ = panel;
  sheet_ = sheet;
  sheet->setWindowModality(Qt::WindowModal);
  connect(sheet, &QDialog::finished, this, [this, sheet, panel] {
    if (sheet_ == sheet) {
      sheet_ = nullptr;
      panel_.reset();
    }
    sheet->deleteLater();
    sheetGone(panel);
  });
  sheet->open();
}

// A wanted develop returns before modified_ is read, so a change made in the same lightbox stays
// marked and reloads the wall after a later sheet that asks for no develop. exchange() clears what
// it reads, so nothing is acted on twice.
void MemoryWallView::sheetGone(Panel panel) {
  if (panel == Panel::links) {
    reload();
  }
  if (auto id = std::exchange(pendingDevelop_, std::nullopt)) {
    // Once the sheet is wholly gone.
    QMetaObject::invokeMethod(
        this,
        [this, id = std::move(*id)] {
          if (host_.develop) {
            host_.develop(id);
          }
        },
        Qt::QueuedConnection);
    return;
  }
  if (std::exchange(modified_, false)) {
    reload();
  }
}

void MemoryWallView::recordChange() {
  modified_ = true;
  if (host_.changed) {
    host_.changed();
  }
}

// The signal may arrive with the same user still signed in; the comparison then keeps the photos
// and any open sheet.
void MemoryWallView::followSignedInUser() {
  const auto user = signedInUser();
  if (user == user_) {
    return;
  }
  user_ = user;
  // What was pending belongs to the user who left: nothing of it may run as the next one.
  modified_ = false;
  pendingDevelop_.reset();
  if (QPointer<QDialog> sheet = std::exchange(sheet_, nullptr)) {
    panel_.reset();
    // Disconnected before done(), so the finished handler does not run sheetGone() and its
    // clean-up is done by hand here. done() may lead to the sheet's deletion, hence the second
    // test of the QPointer.
    sheet->disconnect(this);
    sheet->done(QDialog::Rejected);
    if (sheet) {
      sheet->deleteLater();
    }
  }
  if (load_) {
    load_->cancel();
  }
  result_.reset();
  failure_.reset();
  appendAllowed_ = false;
  appendIssue_.reset();
  // Keeps showEvent() from loading for the new user: with revision_ at 3, settled_ becomes 3 too,
  // until reload() raises revision_ to 4.
  settled_ = revision_;
  refresh();
}

} // namespace pelorin
