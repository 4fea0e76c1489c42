/*
 * Turns a card, a photo id and a management flag into a row of buttons, and carries out what they
 * start. Changing any of the three rebuilds the row. Most buttons open a sheet, of which the bar
 * tracks one at a time; withdrawal and download run as coroutines on the bar's operation, whose
 * busy state disables the buttons. Coroutines hold the bar through a guarded pointer and check it
 * after each wait before touching it. A change of user, the bar's hiding and its destruction each
 * end what is still open or running, to different extents.
 */
#include "pelorin/cloud/CloudToolBar.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudReviewSheet.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/FeedbackSheet.hpp"
#include "pelorin/cloud/MemoryEditorSheet.hpp"
#include "pelorin/cloud/MemoryLinksSheet.hpp"
#include "pelorin/cloud/OriginalSave.hpp"
#include "pelorin/cloud/PublishSelectionSheet.hpp"
#include "pelorin/cloud/RevisionBrowserSheet.hpp"
#include "pelorin/kit/Background.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>

namespace pelorin {

using namespace SheetControls;

namespace {

// The one kind of file the save panel offers for a downloaded type.
QString typeFilter(imaging::ImageType type, const QString& extension) {
  // Raw and unknown types share the last filter, built from the extension: "dng" gives the pattern
  // *.dng. The caller replaces an empty extension beforehand, so the pattern is not left as a bare
  // dot.
  switch (type) {
  case imaging::ImageType::Jpeg:
    return QStringLiteral("JPEG 图像 (*.jpg *.jpeg)");
  case imaging::ImageType::Png:
    return QStringLiteral("PNG 图像 (*.png)");
  case imaging::ImageType::Tiff:
    return QStringLiteral("TIFF 图像 (*.tif *.tiff)");
  case imaging::ImageType::Heif:
    return QStringLiteral("HEIF 图像 (*.heic *.heif)");
  case imaging::ImageType::Gif:
    return QStringLiteral("GIF 图像 (*.gif)");
  case imaging::ImageType::WebP:
    return QStringLiteral("WebP 图像 (*.webp)");
  case imaging::ImageType::Raw:
  case imaging::ImageType::Unknown:
    break;
  }
  return QStringLiteral("相机原始文件 (*.%1)").arg(extension);
}

// The client, card and callbacks are taken by value, so they live in the coroutine's frame and
// outlast the bar and the lambda that started it. A failed withdrawal throws out of the first
// wait, and neither callback runs.
QCoro::Task<> performWithdrawal(QPointer<CloudToolBar> bar, CloudActions client, FeedCard card,
                                std::function<void()> changed, std::function<void()> close,
                                ostrel::CancelToken token) {
  co_await client.withdraw(std::move(card), token);
  if (bar.isNull() || token.cancelled()) {
    co_return;
  }
  if (changed) {
    changed();
  }
  // The changed callback may have destroyed the bar, so it is checked once more. Queuing lets this
  // coroutine return before the presenter closes its view, and the call is dropped if the bar goes
  // first.
  if (close && bar) {
    QMetaObject::invokeMethod(bar, close, Qt::QueuedConnection);
  }
}

} // namespace

CloudToolBar::CloudToolBar(Account& account, FeedCard card, std::optional<std::string> photoId,
                           std::function<void()> changed, std::function<void()> close,
                           bool canManageMemory, QWidget* parent)
    : QWidget(parent), account_(account), card_(std::move(card)), photoId_(std::move(photoId)),
      changed_(std::move(changed)), close_(std::move(close)), canManageMemory_(canManageMemory),
      user_(CloudActions::forSignedIn(account).owner()), operation_(new CloudOperation(this)) {
  // The status line must exist before the first rebuild, which puts it into the row. The row owns
  // neither it nor the buttons; the bar is their parent.
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
  row_->setSpacing(spacing);
  status_ = new CloudStatusBar(*operation_, this);
  connect(operation_, &CloudOperation::busyChanged, this, [this] { refresh(); });
  connect(&account_, &Account::credentialsChanged, this, &CloudToolBar::followSignedInUser);
  rebuild();
}

// The questions go first: a download waiting for its panel ends as a cancellation.
CloudToolBar::~CloudToolBar() {
  closeEverything();
  operation_->cancel();
}

void CloudToolBar::setCard(FeedCard card) {
  card_ = std::move(card);
  rebuild();
}

void CloudToolBar::setPhotoId(std::optional<std::string> photoId) {
  photoId_ = std::move(photoId);
  rebuild();
}

void CloudToolBar::setCanManageMemory(bool canManageMemory) {
  canManageMemory_ = canManageMemory;
  rebuild();
}

QStringList CloudToolBar::buttonTitles() const {
  QStringList titles;
  for (const QPushButton* button : buttons_) {
    titles << button->text();
  }
  return titles;
}

// The pointer is valid only until the next rebuild, which deletes all the buttons.
QPushButton* CloudToolBar::button(const QString& title) const {
  for (QPushButton* button : buttons_) {
    if (button->text() == title) {
      return button;
    }
  }
  return nullptr;
}

bool CloudToolBar::isAsking() const {
  return (alert_ && alert_->isOpen()) || (savePanel_ && savePanel_->isOpen());
}

void CloudToolBar::rebuild() {
  // Deleting a layout item leaves its widget alive. So the status line survives and is added again
  // below, while the buttons have to be deleted one by one.
  while (QLayoutItem* item = row_->takeAt(0)) {
    delete item;
  }
  for (QPushButton* button : buttons_) {
    delete button;
  }
  buttons_.clear();
  const auto add = [this](const QString& title, void (CloudToolBar::*action)()) {
    QPushButton* button = pushButton(title, this);
    connect(button, &QPushButton::clicked, this, action);
    row_->addWidget(button, 0, Qt::AlignVCenter);
    buttons_.push_back(button);
  };
  // A card without a count is a single photo; one with a count, whatever its value, is a memory.
  const bool single = !card_.count().has_value();
  if (photoId_ && CloudActions::validID(*photoId_)) {
    add(QStringLiteral("评分与评论"), &CloudToolBar::openFeedback);
    if (card_.privateFeed() && (single || canManageMemory_)) {
      add(QStringLiteral("AI 评片"), &CloudToolBar::openReview);
      add(QStringLiteral("版本历史"), &CloudToolBar::openHistory);
      add(QStringLiteral("下载原图"), &CloudToolBar::download);
    }
  }
  row_->addWidget(status_, 0, Qt::AlignVCenter);
  row_->addStretch(1);
  if (card_.privateFeed()) {
    // A missing visibility becomes an empty string, which matches neither case: a single photo
    // then gets no button at this end, and a managed memory gets only the links.
    const std::string visibility = card_.visibility().value_or(std::string());
    if (single && visibility == "PUBLIC") {
      add(QStringLiteral("设为私密…"), &CloudToolBar::askToWithdraw);
    } else if (single && visibility == "PRIVATE") {
      add(QStringLiteral("发布到广场…"), &CloudToolBar::openPublishing);
    } else if (!single && canManageMemory_) {
      if (visibility == "PRIVATE") {
        add(QStringLiteral("编辑回忆"), &CloudToolBar::openEditor);
      }
      add(QStringLiteral("分享链接"), &CloudToolBar::openLinks);
    }
  }
  // New buttons start enabled, so a rebuild during a running action has to disable them again.
  refresh();
}

void CloudToolBar::refresh() {
  const bool idle = !operation_->busy();
  for (QPushButton* button : buttons_) {
    button->setEnabled(idle);
  }
}

CloudActions CloudToolBar::client() const {
  return CloudActions::forSignedIn(account_);
}

// The finished handler forgets the sheet only if it is still the current one, and deletes it later
// because the sheet is still emitting its signal. The shared record is held by this handler and by
// the save callback, so either may come last.
void CloudToolBar::present(QDialog* sheet, std::shared_ptr<Shown> shown) {
  sheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this, sheet, shown] {
    if (sheet_ == sheet) {
      sheet_ = nullptr;
    }
    sheet->deleteLater();
    if (shown) {
      shown->dismissed = true;
      if (saved_) {
        closeAfterSave(*shown);
      }
    }
  });
  sheet->open();
}

// Save and dismissal may come in either order. Saved first, the flag set here makes the finished
// handler ask for the close; dismissed first, the record already says so and the close is asked
// for here.
void CloudToolBar::sheetSaved(Shown& shown) {
  if (changed_) {
    changed_();
  }
  saved_ = true;
  // The editor tells of its save once it has closed.
  if (shown.dismissed) {
    closeAfterSave(shown);
  }
}

void CloudToolBar::closeAfterSave(Shown& shown) {
  // Once per sheet, however its dismissal and its save report come in.
  if (std::exchange(shown.closeAsked, true)) {
    return;
  }
  if (close_) {
    // Queued, so the presenter may destroy the bar without doing so beneath the signal handler
    // that led here.
    QMetaObject::invokeMethod(this, close_, Qt::QueuedConnection);
  }
}

void CloudToolBar::openFeedback() {
  if (!sheet_ && photoId_) {
    present(new FeedbackSheet(client(), *photoId_, this), nullptr);
  }
}

void CloudToolBar::openReview() {
  if (!sheet_ && photoId_) {
    present(new CloudReviewSheet(account_, *photoId_, this), nullptr);
  }
}

void CloudToolBar::openHistory() {
  if (!sheet_ && photoId_) {
    present(new RevisionBrowserSheet(account_, client().owner(), *photoId_, this), nullptr);
  }
}

void CloudToolBar::openPublishing() {
  if (sheet_) {
    return;
  }
  // The sheet's own cache, gone with it.
  auto* previews = new FeedPreviews();
  auto* sheet = new PublishSelectionSheet(account_, {card_}, *previews, this);
  // No context object is given, so the cache is deleted even when the bar is being destroyed along
  // with the sheet. The signal comes from the QObject destructor, after the sheet's own destructor
  // has run, so the cache outlives every use the sheet makes of it.
  connect(sheet, &QObject::destroyed, [previews] { delete previews; });
  auto shown = std::make_shared<Shown>();
  connect(sheet, &PublishSelectionSheet::changed, this, [this, shown] { sheetSaved(*shown); });
  present(sheet, shown);
}

void CloudToolBar::openEditor() {
  if (sheet_) {
    return;
  }
  auto shown = std::make_shared<Shown>();
  // Runs queued on the bar, so never after the bar is gone.
  auto* sheet = new MemoryEditorSheet(client(), card_, photoId_,
                                      [this, shown] { sheetSaved(*shown); }, this);
  present(sheet, shown);
}

void CloudToolBar::openLinks() {
  if (!sheet_) {
    present(new MemoryLinksSheet(client(), card_, this), nullptr);
  }
}

void CloudToolBar::askToWithdraw() {
  if (operation_->busy() || isAsking()) {
    return;
  }
  ConfirmationRequest request;
  request.message = QStringLiteral("将这张照片设为私密？");
  request.details = QStringLiteral("已有的回忆分享链接仍有效。");
  request.buttons = {{QStringLiteral("取消"), ConfirmationButton::Role::cancel},
                     {QStringLiteral("设为私密"), ConfirmationButton::Role::plain}};
  // An index into the buttons above, where 0 is cancel and 1 confirms; confirmWithdrawal compares
  // the answer with the same 1, so the order of the buttons must not change alone.
  request.defaultButton = 1;
  alert_ = Alerts::standard()->ask(request, this);
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  confirmWithdrawal(QPointer<CloudToolBar>(this), alert_);
}

QCoro::Task<> CloudToolBar::confirmWithdrawal(QPointer<CloudToolBar> bar,
                                              std::shared_ptr<AlertPrompt> prompt) {
  std::optional<std::size_t> choice;
  try {
    choice = co_await Async::take(prompt->answer(), QPointer<QObject>(bar.data()));
  } catch (...) {
    // Closed by the bar (another user, the bar going away): nothing to do.
    co_return;
  }
  // An answer counts only while its prompt is still the bar's current one; closePrompts empties
  // the member, which makes a late answer void.
  if (bar.isNull() || bar->alert_ != prompt) {
    co_return;
  }
  bar->alert_.reset();
  if (choice == std::size_t{1}) {
    bar->withdraw();
  }
}

void CloudToolBar::withdraw() {
  // The client of the user signed in now, at the confirmation.
  operation_->run([bar = QPointer<CloudToolBar>(this), client = client(), card = card_,
                   changed = changed_, close = close_](ostrel::CancelToken token) {
    return performWithdrawal(bar, client, card, changed, close, std::move(token));
  });
}

void CloudToolBar::download() {
  if (!photoId_ || !CloudActions::validID(*photoId_) || isAsking()) {
    return;
  }
  operation_->run([bar = QPointer<CloudToolBar>(this), client = client(),
                   id = *photoId_](ostrel::CancelToken token) {
    return fetchOriginal(bar, client, id, std::move(token));
  });
}

// Downloads first and asks for a name afterwards, since the suggested name and the filter depend
// on the type received. Each wait is followed by a check of the bar and the token, and a loss of
// either ends the run as a cancellation.
QCoro::Task<> CloudToolBar::fetchOriginal(QPointer<CloudToolBar> bar, CloudActions client,
                                          std::string photoId, ostrel::CancelToken token) {
  const DownloadedOriginal original = co_await client.download(photoId, token);
  if (bar.isNull() || token.cancelled()) {
    throw ostrel::Cancelled();
  }
  // Without an extension, a photo id of "abc" is suggested as "abc.jpg".
  const QString extension = original.extension.empty()
                                ? QStringLiteral("jpg")
                                : QString::fromStdString(original.extension);
  SaveRequest request;
  request.title = QStringLiteral("下载原图");
  request.suggestedName = QString::fromStdString(photoId) + QLatin1Char('.') + extension;
  request.filter = typeFilter(original.type, extension);
  request.defaultSuffix = extension;
  auto prompt = SavePanels::standard()->ask(request, bar.data());
  // Kept in the bar so that closePrompts can close the panel and end the wait below.
  bar->savePanel_ = prompt;
  const auto chosen = co_await Async::take(prompt->answer(), QPointer<QObject>(bar.data()));
  if (bar.isNull() || token.cancelled()) {
    throw ostrel::Cancelled();
  }
  bar->savePanel_.reset();
  // Dismissing the panel is an ordinary end: nothing is thrown and nothing is written.
  if (!chosen || chosen->empty()) {
    co_return;
  }
  // The temporary download stays with this frame until the copy is done.
  const std::filesystem::path source = original.file->fileName().toStdString();
  // The copy runs away from the GUI thread on its own copies of both paths.
  auto saving = Async::run([source, target = *chosen] { saveOriginal(source, target); });
  co_await Async::take(std::move(saving));
}

void CloudToolBar::followSignedInUser() {
  const auto user = CloudActions::forSignedIn(account_).owner();
  // Credentials can change while the user stays the same; open sheets and prompts are then left
  // alone.
  if (user == user_) {
    return;
  }
  user_ = user;
  closeEverything();
}

void CloudToolBar::closeEverything() {
  closePrompts();
  // The member is emptied first, so code run by the dismissal finds no open sheet.
  if (QPointer<QDialog> sheet = std::exchange(sheet_, nullptr)) {
    // Closed for another user: its dismissal is no reason to close the presenter's view.
    sheet->disconnect(this);
    // With the finished handler disconnected, the sheet has to be deleted here. The guarded
    // pointer is tested again because done() may already have destroyed it.
    sheet->done(QDialog::Rejected);
    if (sheet) {
      sheet->deleteLater();
    }
  }
}

void CloudToolBar::closePrompts() {
  if (auto alert = std::exchange(alert_, {})) {
    alert->close();
  }
  if (auto panel = std::exchange(savePanel_, {})) {
    panel->close();
  }
}

void CloudToolBar::hideEvent(QHideEvent* event) {
  // A spontaneous hide comes from the window system, not from the program. An open sheet is left
  // as it is; only the prompts and the running action end here.
  QWidget::hideEvent(event);
  // Removed or hidden by the presenter; a minimised window keeps the bar at work.
  if (!event->spontaneous() && !window()->isMinimized()) {
    closePrompts();
    operation_->cancel();
  }
}

} // namespace pelorin
