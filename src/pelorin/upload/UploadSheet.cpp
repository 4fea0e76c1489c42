/*
 * Drives and draws the dialog that uploads finished photos through one CloudUpload queue, from
 * reading the stored queue on first showing to starting, pausing, skipping, removing and
 * rebuilding. Signals and user actions end in refresh(), which reads the queue and the sheet's
 * flags afresh and sets the widgets from them. Slow work runs in coroutines that get a guarded
 * pointer to the sheet and shared ownership of the queue, and that test the pointer after waiting,
 * before they touch the sheet. task_ marks a run and alert_ an open question; neither a second run
 * nor a question starts while task_ is set.
 */
#include "pelorin/upload/UploadSheet.hpp"

#include "pelorin/account/Account.hpp"
#include "pelorin/account/AccountView.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/memories/MemoryAccess.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

namespace pelorin {

using namespace SheetControls;

namespace {

const QString notOwner = QStringLiteral("请重新登录原账号");

// The queue is a QObject that its own signals may be delivering from when the last coroutine
// lets go of it: it goes on the event loop, not on that stack.
std::shared_ptr<CloudUpload> sharedQueue(Account& account, std::filesystem::path folder) {
  return {new CloudUpload(account, std::move(folder)), [](CloudUpload* queue) {
            queue->deleteLater();
          }};
}

QString number(double value) {
  return QString::fromStdString(NumberText::fixed(value, 0));
}

QString fileName(const ostrel::Photo& photo) {
  return QString::fromStdString(std::filesystem::path(photo.path).filename().string());
}

// `text` in at most two lines of `width` in `font`, the second one shortened at its end.
QString twoLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QList<int> starts;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides where this line ends, so it has to be set before the next createLine()
    // call, which continues from that point.
    line.setLineWidth(width);
    starts.append(line.textStart());
  }
  layout.endLayout();
  if (starts.size() <= 2) {
    return text;
  }
  const QFontMetrics metrics(font);
  // With line starts 0, 12 and 24, the first 12 characters stay untouched and everything from
  // index 12 on is shortened as one line. Cutting at the layout's own break keeps the first line
  // as it would wrap.
  return text.left(starts[1]) + metrics.elidedText(text.mid(starts[1]), Qt::ElideRight, width);
}

} // namespace

// The batch's progress: a thin rounded track filled to the share done, fractions included.
class UploadSheet::Bar final : public QWidget {
public:
  explicit Bar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  void setProgress(double value, double total) {
    // refresh() calls this on each pass that shows a batch, so an unchanged pair must not schedule
    // a repaint.
    if (value != value_ || total != total_) {
      value_ = value;
      total_ = total;
      update();
    }
  }
  std::pair<double, double> progress() const { return {value_, total_}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    painter.setBrush(Palette::field());
    painter.drawRoundedRect(track, radius, radius);
    // A total of zero counts as nothing done, which also avoids the division. The clamp keeps a
    // value beyond the total from drawing past the track.
    const double share = total_ > 0 ? std::clamp(value_ / total_, 0.0, 1.0) : 0.0;
    if (share > 0) {
      QRectF done = track;
      // The fill is never narrower than it is high, so its rounded ends stay whole: on a track 300
      // wide and 6 high, a share of 0.01 would give 3 and is drawn as 6.
      done.setWidth(std::max(track.height(), track.width() * share));
      painter.setBrush(Palette::accent());
      painter.drawRoundedRect(done, radius, radius);
    }
  }

private:
  double value_ = 0;
  double total_ = 0;
};

// Builds the widgets first, since refresh() writes to them, then connects the signals and draws
// once. The stored queue is not read here but on the first showEvent(), and ready_ is set only
// after that read or a rebuild succeeds.
UploadSheet::UploadSheet(Account& account, std::filesystem::path folder,
                         std::vector<ostrel::Photo> photos, std::optional<FeedCard> destination,
                         std::function<void()> completed, QWidget* parent)
    : CloudSheet(sheetWidth, padding, spacing, parent), account_(account),
      photos_(std::move(photos)), destination_(std::move(destination)),
      completed_(std::move(completed)), queue_(sharedQueue(account, std::move(folder))),
      quotaTask_([this](UploadQuota quota) {
        quota_ = quota;
        refresh();
      },
                 [this](std::exception_ptr) {
                   // A failed quota request is silent: the line goes.
                   quota_.reset();
                   refresh();
                 }),
      lastUser_(account.credentials() ? account.credentials()->user.id : std::string()) {
  setWindowTitle(QStringLiteral("私人图库"));
  build();
  CloudUpload* queue = queue_.get();
  for (auto changed : {&CloudUpload::stateChanged, &CloudUpload::runningChanged,
                       &CloudUpload::phaseChanged, &CloudUpload::percentChanged}) {
    connect(queue, changed, this, &UploadSheet::refresh);
  }
  connect(&account_, &Account::credentialsChanged, this, &UploadSheet::accountChanged);
  connect(&account_, &Account::busyChanged, this, &UploadSheet::refresh);
  refresh();
}

UploadSheet::~UploadSheet() {
  // From here on no coroutine touches the sheet: each checks `dying_` before it does.
  dying_ = true;
  // The member is emptied before close(), so an answer() resumed by the closing finds that alert_
  // is no longer its prompt and stops.
  if (auto alert = std::exchange(alert_, {})) {
    alert->close();
  }
  // Emptied first for the same reason: a perform() resumed by the cancellation no longer finds its
  // own handle in task_.
  if (auto task = std::exchange(task_, {})) {
    task->cancel();
  }
}

// MARK: Building

void UploadSheet::build() {
  QVBoxLayout* stack = column();
  auto* header = new QWidget(this);
  QHBoxLayout* top = row(header, 8);
  top->addWidget(symbolLabel(Symbol("lock.icloud"), Palette::primary(), header, 20), 0,
                 Qt::AlignVCenter);
  top->addWidget(plainLabel(QStringLiteral("私人图库"), header, titleFont()), 0, Qt::AlignVCenter);
  top->addStretch(1);
  email_ = secondaryLabel(QString(), header);
  top->addWidget(email_, 0, Qt::AlignVCenter);
  stack->addWidget(header);

  stack->addWidget(buildContent());

  quotaText_ = secondaryLabel(QString(), this, calloutFont());
  stack->addWidget(quotaText_);

  errorRow_ = new QWidget(this);
  QHBoxLayout* line = row(errorRow_, 6);
  line->addWidget(symbolLabel(Symbol("exclamationmark.circle"), Palette::red(), errorRow_, 14), 0,
                  Qt::AlignTop);
  errorText_ = plainLabel(QString(), errorRow_, calloutFont(), Palette::red());
  errorText_->setWordWrap(true);
  line->addWidget(errorText_, 1);
  stack->addWidget(errorRow_);

  stack->addWidget(buildButtons());
}

// Creates the note, the finished row, the new-batch form and the batch rows together.
// refreshContent() later shows at most one of them, so none is built or destroyed while the sheet
// is open.
QWidget* UploadSheet::buildContent() {
  content_ = new QWidget(this);
  QWidget* content = content_;
  QVBoxLayout* rows = SheetControls::column(content, 10);
  const int inner = sheetWidth - 2 * padding;

  note_ = plainLabel(QString(), content);
  note_->setWordWrap(true);
  rows->addWidget(note_);

  finishedRow_ = new QWidget(content);
  QHBoxLayout* done = row(finishedRow_, 8);
  done->addWidget(symbolLabel(Symbol("checkmark.circle"), Palette::green(), finishedRow_, 18), 0,
                  Qt::AlignTop);
  // The body style: the phase's count would be drawn in a bold the Chinese text does not have.
  finishedText_ = plainLabel(QString(), finishedRow_);
  finishedText_->setWordWrap(true);
  done->addWidget(finishedText_, 1);
  rows->addWidget(finishedRow_);

  newBatch_ = new QWidget(content);
  QVBoxLayout* fresh = SheetControls::column(newBatch_, 10);
  count_ = plainLabel(QString(), newBatch_);
  fresh->addWidget(count_);
  title_ = textField(QStringLiteral("新建私人回忆（可选）"), newBatch_);
  title_->setPlaceholderText(QStringLiteral("新建私人回忆（可选）"));
  title_->setFixedHeight(34);
  title_->setFont(bodyFont());
  fresh->addWidget(title_);
  destinationText_ = plainLabel(QString(), newBatch_, headlineFont());
  destinationText_->setWordWrap(true);
  // The fixed width gives refreshContent() a definite measure for twoLines(), whatever the layout
  // has done so far.
  destinationText_->setFixedWidth(inner);
  fresh->addWidget(destinationText_);
  // The primary button's label depends on whether the title is blank, so typing has to redraw it.
  connect(title_, &QLineEdit::textChanged, this, &UploadSheet::refresh);
  rows->addWidget(newBatch_);

  batchRows_ = new QWidget(content);
  QVBoxLayout* batch = SheetControls::column(batchRows_, 8);
  auto* rowA = new QWidget(batchRows_);
  QHBoxLayout* a = row(rowA, 8);
  batchName_ = new ElidedLabel(rowA);
  batchName_->setFont(headlineFont());
  a->addWidget(batchName_, 1);
  batchCount_ = secondaryLabel(QString(), rowA, calloutFont());
  a->addWidget(batchCount_, 0, Qt::AlignVCenter);
  batch->addWidget(rowA);
  bar_ = new Bar(batchRows_);
  batch->addWidget(bar_);
  auto* rowC = new QWidget(batchRows_);
  QHBoxLayout* c = row(rowC, 8);
  status_ = new ElidedLabel(rowC);
  status_->setFont(calloutFont());
  c->addWidget(status_, 1);
  percent_ = secondaryLabel(QString(), rowC, calloutFont());
  c->addWidget(percent_, 0, Qt::AlignVCenter);
  skip_ = linkButton(QStringLiteral("跳过此张"), rowC);
  skip_->setFont(calloutFont());
  c->addWidget(skip_, 0, Qt::AlignVCenter);
  batch->addWidget(rowC);
  connect(skip_, &QPushButton::clicked, this, [this] { ask(Question::skip); });
  rows->addWidget(batchRows_);
  return content;
}

// Every button exists from the start; refreshButtons() picks the visible ones. The stretch keeps
// the archive and remove buttons at the left, apart from those that close the sheet or move the
// work on.
QWidget* UploadSheet::buildButtons() {
  auto* buttons = new QWidget(this);
  QHBoxLayout* line = row(buttons, 10);
  archive_ = pushButton(QStringLiteral("重建上传记录…"), buttons);
  remove_ = pushButton(QStringLiteral("移除任务"), buttons);
  markAsDestructive(remove_);
  line->addWidget(archive_);
  line->addWidget(remove_);
  line->addStretch(1);
  pauseButton_ = pushButton(QStringLiteral("暂停"), buttons);
  close_ = pushButton(QStringLiteral("关闭"), buttons);
  signIn_ = pushButton(QStringLiteral("重新登录"), buttons);
  primary_ = pushButton(QString(), buttons);
  markAsDefault(primary_);
  for (QPushButton* button : {pauseButton_, close_, signIn_, primary_}) {
    line->addWidget(button);
  }
  connect(archive_, &QPushButton::clicked, this, [this] { ask(Question::archive); });
  connect(remove_, &QPushButton::clicked, this, [this] { ask(Question::removal); });
  connect(pauseButton_, &QPushButton::clicked, this, &UploadSheet::pause);
  connect(close_, &QPushButton::clicked, this, &UploadSheet::reject);
  connect(signIn_, &QPushButton::clicked, this, &UploadSheet::openAccount);
  connect(primary_, &QPushButton::clicked, this, &UploadSheet::primaryPressed);
  return buttons;
}

// MARK: Derived values

QString UploadSheet::actionTitle(const std::optional<UploadBatch>& batch, bool destination,
                                 const QString& title) {
  // A stored batch decides the label alone; the sheet's destination and title count only without
  // one. The transferred case comes first because it holds whatever the batch's destination is.
  // For example, a batch with no pending transfer, no destination and no current photo reads 完成上传
  // with an empty title and 创建回忆 with a title.
  if (batch) {
    const bool current = batch->current().has_value();
    if (batch->pending && batch->pending->transferred) {
      return QStringLiteral("继续确认");
    }
    if (batch->destination) {
      return current ? QStringLiteral("继续上传") : QStringLiteral("继续添加");
    }
    if (!current) {
      return batch->title.empty() ? QStringLiteral("完成上传") : QStringLiteral("创建回忆");
    }
    return QStringLiteral("继续上传");
  }
  if (destination) {
    return QStringLiteral("上传并添加");
  }
  // A title of spaces alone counts as none here.
  return title.trimmed().isEmpty() ? QStringLiteral("上传成片") : QStringLiteral("上传并创建");
}

QString UploadSheet::actionTitle() const {
  return actionTitle(queue_->state().batch, destination_.has_value(), title_->text());
}

bool UploadSheet::blocked() const {
  // A sheet opened to add to a destination must not carry on a batch that was stored before it,
  // which may belong elsewhere. startedHere_ lifts the block for the batch this sheet stored
  // itself, so that one can be paused and continued.
  return destination_ && queue_->state().batch && !startedHere_;
}

std::optional<UploadSheet::Question> UploadSheet::asking() const {
  return alert_ ? question_ : std::nullopt;
}

std::pair<double, double> UploadSheet::progress() const {
  return bar_->progress();
}

// MARK: Drawing

void UploadSheet::refresh() {
  // Closing the alert or cancelling the run in the destructor can still lead here through signals.
  if (dying_) {
    return;
  }
  const std::optional<UploadBatch>& batch = queue_->state().batch;
  const bool same = queue_->sameAccount();
  email_->setText(account_.credentials()
                      ? QString::fromStdString(account_.credentials()->user.email)
                      : QString());
  refreshContent(batch, same);
  quotaText_->setVisible(same && quota_);
  quotaText_->setText(quota_ ? QString::fromStdString(quota_->summary()) : QString());
  errorRow_->setVisible(same && error_);
  errorText_->setText(error_.value_or(QString()));
  refreshButtons(batch, same);
  followQuota();
  // The height depends on which rows are visible, so it is fitted after all of them are set. The
  // signal comes last, when the sheet is fully up to date.
  fitHeight();
  Q_EMIT refreshed();
}

// The first matching case wins: another account, a finished run, a blocked sheet, no batch, then
// the batch itself. Everything below the account test may therefore assume that the queue is the
// signed-in user's.
void UploadSheet::refreshContent(const std::optional<UploadBatch>& batch, bool same) {
  QString note;
  bool showFinished = false;
  bool showNew = false;
  bool showBatch = false;
  if (!same) {
    note = notOwner;
  } else if (finished_) {
    showFinished = true;
  } else if (blocked()) {
    note = QStringLiteral("请先在图库的上传窗口处理未完成的任务");
  } else if (!batch) {
    // Until the stored queue has been read, an empty batch proves nothing, so neither the form nor
    // the note about missing photos appears.
    if (ready_ && photos_.empty()) {
      note = QStringLiteral("没有待上传的照片");
    } else if (ready_) {
      showNew = true;
    }
  } else {
    showBatch = true;
  }
  note_->setVisible(!note.isEmpty());
  note_->setText(note);
  finishedRow_->setVisible(showFinished);
  finishedText_->setText(QString::fromStdString(queue_->phase()));

  newBatch_->setVisible(showNew);
  count_->setText(number(static_cast<double>(photos_.size())) + QStringLiteral(" 张 JPEG 成片"));
  title_->setVisible(!destination_);
  // begin() hands the title over by value, so text typed during a run would not reach it.
  title_->setEnabled(!task_);
  destinationText_->setVisible(destination_.has_value());
  if (destination_) {
    destinationText_->setText(twoLines(QStringLiteral("添加到「") +
                                           QString::fromStdString(destination_->title()) +
                                           QStringLiteral("」"),
                                       headlineFont(), destinationText_->width()));
  }

  batchRows_->setVisible(showBatch);
  // Nothing to show takes no row, so no double gap between the header and the next line.
  content_->setVisible(!note.isEmpty() || showFinished || showNew || showBatch);
  if (!showBatch) {
    // showBatch is set only when the batch exists, so this return guards each dereference of it
    // below.
    return;
  }
  const std::optional<std::size_t> current = batch->current();
  std::string name = batch->destination ? batch->destination->title : batch->title;
  batchName_->setText(name.empty() ? QStringLiteral("JPEG 成片") : QString::fromStdString(name));
  const auto total = static_cast<double>(batch->photos.size());
  batchCount_->setText(number(static_cast<double>(batch->ids.size())) + QStringLiteral(" / ") +
                       number(total));
  // The bar may stand between whole photos while the count above it moves by whole ids: 2.5 of 10
  // fills a quarter.
  bar_->setProgress(queue_->transferredCount(), total);

  QString status;
  QColor color = Palette::primary();
  std::optional<int> percent;
  bool canSkip = false;
  // A run outranks the stored state. While pausing, the percentage is hidden along with the phase.
  // Skipping is offered only when idle, as ask() refuses questions during a run. If no case
  // applies, the status stays empty.
  if (task_) {
    status = pausing_ ? QStringLiteral("正在暂停") : QString::fromStdString(queue_->phase());
    percent = pausing_ ? std::nullopt : queue_->percent();
  } else if (batch->memoryAttempted) {
    status = QStringLiteral("未确认回忆是否创建成功");
    color = Palette::secondary();
  } else if (current) {
    const bool transferred = batch->pending && batch->pending->transferred;
    status = (transferred ? QStringLiteral("待确认") : QStringLiteral("待上传")) +
             QStringLiteral(" · ") + fileName(batch->photos[*current]);
    canSkip = batch->canSkip();
  }
  status_->setText(status);
  status_->setColor(color);
  percent_->setVisible(percent.has_value());
  percent_->setText(percent ? number(*percent) + QStringLiteral("%") : QString());
  skip_->setVisible(canSkip);
}

void UploadSheet::refreshButtons(const std::optional<UploadBatch>& batch, bool same) {
  // During a run the pause button is the only one visible, since each of the others requires that
  // none is running.
  const bool running = task_ != nullptr;
  pauseButton_->setVisible(running);
  pauseButton_->setEnabled(!pausing_);
  const bool archive = !running && queue_->canArchive();
  archive_->setVisible(archive);
  // Removing and rebuilding exclude each other: a queue that can be archived offers only that.
  remove_->setVisible(!running && !archive && same && batch && !blocked());
  close_->setVisible(!running);
  close_->setText(finished_ ? QStringLiteral("完成") : QStringLiteral("关闭"));
  const bool signedIn = account_.credentials().has_value();
  signIn_->setVisible(!running && !signedIn);
  signIn_->setEnabled(!account_.busy());
  // A stored batch is enough to show the button, so a sheet opened without photos can still finish
  // earlier work.
  primary_->setVisible(!running && signedIn && same && ready_ && !blocked() && !finished_ &&
                       (batch || !photos_.empty()));
  primary_->setText(actionTitle());
  primary_->setMinimumWidth(primary_->fontMetrics().horizontalAdvance(primary_->text()) + 28);
}

void UploadSheet::setError(std::optional<QString> error) {
  error_ = std::move(error);
}

bool UploadSheet::showOutcome(const std::exception_ptr& failure) {
  // A cancellation (a pause, a sign-out) has no text: it clears the line like a success.
  setError(failure ? CloudOperation::failureText(failure) : std::nullopt);
  // A cancelled run returns false although it leaves no error text, so a pause is never taken for
  // a finished upload.
  return !failure;
}

// The quota is read on first showing and again whenever the queue starts or stops being the
// signed-in user's or a run from here succeeds; a read that another one replaced delivers
// nothing.
void UploadSheet::followQuota() {
  // refresh() already runs in the constructor; this keeps the quota request back until the sheet
  // is shown.
  if (!restored_) {
    return;
  }
  // The key is 0 for another account, 1 for the queue's own user and 2 once a run has finished.
  // Going from 1 to 2 reads the quota again after the upload, while a refresh that leaves the key
  // alone asks for nothing.
  const int key = queue_->sameAccount() ? 1 + static_cast<int>(finished_) : 0;
  if (key == quotaKey_) {
    return;
  }
  quotaKey_ = key;
  if (key == 0) {
    quotaTask_.cancel();
    return;
  }
  quotaTask_.start(key, [queue = queue_](ostrel::CancelToken token) {
    return readQuota(queue, std::move(token));
  });
}

QCoro::Task<UploadQuota> UploadSheet::readQuota(std::shared_ptr<CloudUpload> queue,
                                                ostrel::CancelToken token) {
  // The queue is a parameter, so the coroutine's frame owns a share of it until the request ends.
  // A lambda's capture would last only as long as the lambda.
  co_return co_await queue->quota(std::move(token));
}

// MARK: Showing and closing

void UploadSheet::showEvent(QShowEvent* event) {
  CloudSheet::showEvent(event);
  if (restored_) {
    return;
  }
  // Set before the restore starts, because a later show, such as after hiding, must not read the
  // queue again, and because the refresh below needs it to request the quota.
  restored_ = true;
  restoreQueue(QPointer<UploadSheet>(this), queue_);
  refresh();
}

QCoro::Task<> UploadSheet::restoreQueue(QPointer<UploadSheet> self,
                                        std::shared_ptr<CloudUpload> queue) {
  std::exception_ptr failure;
  try {
    co_await queue->restore();
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone(self)) {
    co_return;
  }
  // After a failed read ready_ stays unset and the primary button hidden. A successful rebuild in
  // apply() is the other way to set it.
  if (self->showOutcome(failure)) {
    self->ready_ = true;
  }
  self->refresh();
}

void UploadSheet::hideEvent(QHideEvent* event) {
  // Leaving the screen ends the run as a pause; a window minimised by the user does not.
  if (!event->spontaneous()) {
    pause();
  }
  CloudSheet::hideEvent(event);
}

void UploadSheet::reject() {
  // A run has to be paused and ended before the sheet may close. closeEvent() keeps the same rule
  // for the window's own close button.
  if (!task_) {
    CloudSheet::reject();
  }
}

void UploadSheet::closeEvent(QCloseEvent* event) {
  if (task_) {
    event->ignore();
    return;
  }
  CloudSheet::closeEvent(event);
}

void UploadSheet::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Escape:
    // During a run Escape only pauses; it takes another press, once the run has ended, to close
    // the sheet.
    if (task_) {
      pause();
    } else {
      reject();
    }
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Return is consumed even when the primary button cannot be used, so the base class never acts
    // on it.
    if (primary_->isVisible() && primary_->isEnabled()) {
      primaryPressed();
    }
    return;
  default:
    CloudSheet::keyPressEvent(event);
  }
}

// MARK: Running

void UploadSheet::primaryPressed() {
  if (task_) {
    return;
  }
  const std::optional<UploadBatch>& batch = queue_->state().batch;
  // An earlier request to create the memory may have succeeded without confirmation, so repeating
  // it needs the user's consent. answer() then calls begin().
  if (batch && batch->memoryAttempted) {
    ask(Question::retry);
  } else {
    begin();
  }
}

void UploadSheet::begin() {
  // Checked again here because answer() also leads to this point, after a wait in which the
  // account may have changed.
  if (task_ || !queue_->sameAccount()) {
    return;
  }
  setError(std::nullopt);
  // Stored before the body starts: a body that ends at once clears it at its end.
  auto task = std::make_shared<TaskHandle>();
  task_ = task;
  task->run(perform(QPointer<UploadSheet>(this), queue_, task, photos_,
                    title_->text().toStdString(), destination_));
  refresh();
}

QCoro::Task<> UploadSheet::perform(QPointer<UploadSheet> self, std::shared_ptr<CloudUpload> queue,
                                   std::shared_ptr<TaskHandle> task,
                                   std::vector<ostrel::Photo> photos, std::string title,
                                   std::optional<FeedCard> destination) {
  const ostrel::CancelToken token = task->token();
  std::exception_ptr failure;
  try {
    // Only an empty queue takes the given photos, title and destination. A stored batch is
    // continued as it is and they are ignored.
    if (!queue->state().batch) {
      if (destination) {
        Account& account = queue->account();
        const MemoryAccess access(account, account.credentials()
                                               ? std::optional(account.credentials()->user.id)
                                               : std::nullopt);
        // Asked before start(), so a destination that refuses photos leaves no batch behind.
        const bool open = co_await access.canAppend(destination->id(), token);
        token.check();
        if (!open) {
          throw ostrel::OstrelError("这段回忆暂时不能添加照片");
        }
      }
      std::optional<DestinationCard> card;
      if (destination) {
        card = DestinationCard::of(*destination);
      }
      co_await queue->start(std::move(photos), std::move(title), std::move(card));
      // Marked before the token is checked: if a pause arrived during start(), the batch is
      // already stored, and without the mark blocked() would shut this sheet out of its own batch.
      if (!gone(self)) {
        self->startedHere_ = true;
      }
      token.check();
    }
    co_await queue->run({}, token);
  } catch (...) {
    failure = std::current_exception();
  }
  // The handle is compared too, so a run that is no longer the current one changes nothing.
  if (gone(self) || self->task_ != task) {
    co_return;
  }
  // The run is cleared before its outcome is shown and the callback called, so both find the sheet
  // idle.
  self->task_.reset();
  self->pausing_ = false;
  if (self->showOutcome(failure)) {
    self->finished_ = true;
    if (self->completed_) {
      // The callback is the caller's code and may do away with the sheet, which is why the pointer
      // is tested once more below.
      self->completed_();
    }
  }
  if (!gone(self)) {
    self->refresh();
  }
}

void UploadSheet::pause() {
  if (!task_ || pausing_) {
    return;
  }
  // Set before cancel(), because perform() clears the flag when it ends. Set afterwards, it could
  // outlast a run that ended at once.
  pausing_ = true;
  task_->cancel();
  refresh();
}

// MARK: Questions

void UploadSheet::ask(Question question) {
  if (task_ || asking()) {
    return;
  }
  // Each request below lists the acting button first and the cancel button second. answer() relies
  // on this order and acts on index 0 alone.
  ConfirmationRequest request;
  const QString cancel = QStringLiteral("取消");
  using Role = ConfirmationButton::Role;
  switch (question) {
  case Question::skip: {
    const std::optional<UploadBatch>& batch = queue_->state().batch;
    const std::optional<std::size_t> current = batch ? batch->current() : std::nullopt;
    request.message = QStringLiteral("跳过这张照片？");
    request.details = current ? fileName(batch->photos[*current]) : QString();
    request.buttons = {{QStringLiteral("跳过"), Role::plain}, {cancel, Role::cancel}};
    break;
  }
  case Question::archive:
    request.message = QStringLiteral("重建本机上传记录？");
    request.details = QStringLiteral("将备份旧记录并清空本机任务和照片关联。云端照片不受影响。");
    request.buttons = {{QStringLiteral("备份并重建"), Role::plain}, {cancel, Role::cancel}};
    break;
  case Question::removal:
    request.message = QStringLiteral("移除上传任务？");
    request.details = QStringLiteral("已上传的照片保留在云端。");
    request.buttons = {{QStringLiteral("移除"), Role::destructive}, {cancel, Role::cancel}};
    break;
  case Question::retry:
    request.message = QStringLiteral("再次创建回忆？");
    request.details = QStringLiteral("上次请求可能已成功，再次创建可能产生重复回忆。");
    request.buttons = {{QStringLiteral("创建"), Role::plain}, {cancel, Role::cancel}};
    break;
  }
  // Return takes the safe answer for the destructive one.
  request.defaultButton = question == Question::removal ? 1 : 0;
  question_ = question;
  alert_ = Alerts::standard()->ask(request, this);
  answer(QPointer<UploadSheet>(this), alert_, question);
}

QCoro::Task<> UploadSheet::answer(QPointer<UploadSheet> self, std::shared_ptr<AlertPrompt> prompt,
                                  Question question) {
  std::optional<std::size_t> choice;
  try {
    choice = co_await Async::take(prompt->answer(), QPointer<QObject>(self.data()));
  } catch (...) {
    // Withdrawn (another user, the sheet going away): nothing to do.
    co_return;
  }
  // accountChanged() and the destructor empty alert_ when they withdraw a question, so a late
  // answer to it is dropped here.
  if (gone(self) || self->alert_ != prompt) {
    co_return;
  }
  self->alert_.reset();
  self->question_.reset();
  // No choice at all also differs from 0 and ends here, as does an answer given after a run has
  // started.
  if (choice != std::size_t{0} || self->task_) {
    co_return;
  }
  // A retry is a full run with its own handle and pause button; the other answers are single
  // operations on the queue.
  if (question == Question::retry) {
    self->begin();
  } else {
    co_await apply(self, self->queue_, question);
  }
}

QCoro::Task<> UploadSheet::apply(QPointer<UploadSheet> self, std::shared_ptr<CloudUpload> queue,
                                 Question question) {
  std::exception_ptr failure;
  try {
    switch (question) {
    case Question::skip:
      co_await queue->skipCurrent();
      break;
    case Question::archive:
      co_await queue->archiveDamagedQueue();
      break;
    case Question::removal:
      co_await queue->discard();
      break;
    // Never sent here by answer(), which passes a retry to begin(); the case only completes the
    // switch.
    case Question::retry:
      break;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone(self)) {
    co_return;
  }
  // The failed restore had left ready_ unset. With the old record moved aside the queue can be
  // used, so a new batch may be offered.
  if (self->showOutcome(failure) && question == Question::archive) {
    self->ready_ = true;
  }
  self->refresh();
}

// MARK: The account

void UploadSheet::openAccount() {
  // One account sheet at a time. show() returns at once, and the result of signing in arrives
  // through accountChanged().
  if (accountSheet_ || account_.busy()) {
    return;
  }
  auto* sheet = new AccountView(account_, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  accountSheet_ = sheet;
  sheet->show();
}

void UploadSheet::accountChanged() {
  const std::string user =
      account_.credentials() ? account_.credentials()->user.id : std::string();
  // Credentials can change while the user stays the same, and then an error or an open question
  // remains. An empty id stands for being signed out.
  if (user != lastUser_) {
    lastUser_ = user;
    if (queue_->sameAccount()) {
      setError(std::nullopt);
    } else {
      // The quota and the question concern the queue's own user, so neither may stay in front of
      // another. alert_ is emptied before close() so that answer() sees its prompt as withdrawn.
      quota_.reset();
      if (auto alert = std::exchange(alert_, {})) {
        alert->close();
      }
      question_.reset();
    }
  }
  refresh();
}

} // namespace pelorin
