/*
 * Builds the sheet's widgets once, then drives them from a few members: the calls store their
 * results in `rating_` and `comments_`, `refresh` derives icons, hints and enabled states from
 * those and from the operation's busy state, and `showComments` rewrites the comment view. The
 * calls are coroutines that hold the sheet through a QPointer and check it again after each wait,
 * since the sheet may be gone by then. Typing and resizing lead to `fitField`, which sizes the
 * writing field to its wrapped text.
 */
#include "pelorin/cloud/FeedbackSheet.hpp"

#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 20;
constexpr int spacing = 14;
// Around each comment and between its author and its text.
constexpr int commentGap = 4;
constexpr int starSize = 18;
// The field's border and padding, above and below its text.
constexpr int fieldChrome = 2 * (1 + 2);
// Comments written into the view at once, and then per turn of the event loop.
constexpr std::size_t firstBatch = 24;
// With 2,500 comments the view gets 24 at once, then 1,000, 1,000 and 476.
constexpr std::size_t laterBatch = 1000;

// Focus thickens the border by one pixel and thins the padding by one, so the text does not shift
// and `fieldChrome` holds in both states.
QString fieldStyle() {
  return QStringLiteral("QTextEdit { background: %1; color: %2; border: 1px solid %3;"
                        " border-radius: 6px; padding: 2px 4px; selection-background-color: %4; }"
                        "QTextEdit:focus { border: 2px solid %4; padding: 1px 3px; }"
                        "QTextEdit:disabled { color: %5; }")
      .arg(Palette::field().name(), Palette::primary().name(),
           Palette::quaternary().name(QColor::HexArgb), Palette::accent().name(),
           Palette::disabledText().name());
}


} // namespace

FeedbackSheet::FeedbackSheet(CloudActions client, std::string photoId, QWidget* parent)
    : QDialog(parent), client_(std::move(client)), photoId_(std::move(photoId)),
      operation_(new CloudOperation(this)) {
  setWindowTitle(QStringLiteral("评分与评论"));
  setWindowModality(Qt::WindowModal);
  QVBoxLayout* stack = sheetStack(this, sheetWidth, padding, spacing);

  QHBoxLayout* ratingRow = row(nullptr, 2);
  QLabel* heading = plainLabel(QStringLiteral("我的评分"), this, headlineFont());
  ratingRow->addWidget(heading, 0, Qt::AlignVCenter);
  ratingRow->addSpacing(8);
  for (int value = 1; value <= 5; ++value) {
    QPushButton* star = symbolButton("star", QString(), this);
    star->setIconSize(QSize(starSize, starSize));
    star->setFixedSize(starSize + 8, starSize + 8);
    // `value` is captured by copy, so each star keeps its own number; the star of `value` sits at
    // index `value - 1`.
    connect(star, &QPushButton::clicked, this, [this, value] { tapStar(value); });
    ratingRow->addWidget(star, 0, Qt::AlignVCenter);
    stars_[static_cast<std::size_t>(value - 1)] = star;
  }
  ratingRow->addStretch(1);
  done_ = pushButton(QStringLiteral("完成"), this);
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
  ratingRow->addWidget(done_, 0, Qt::AlignVCenter);
  stack->addLayout(ratingRow);

  commentsView_ = new QTextEdit(this);
  commentsView_->setReadOnly(true);
  // The view is rewritten from `comments_`, so an undo history of its text would only cost memory.
  commentsView_->setUndoRedoEnabled(false);
  commentsView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  commentsView_->setFont(bodyFont());
  commentsView_->setFixedHeight(commentsHeight);
  // Reached by clicking only, so Tab does not stop here on its way to the writing field.
  commentsView_->setFocusPolicy(Qt::ClickFocus);
  commentsView_->setAccessibleName(QStringLiteral("评论"));
  commentsView_->setStyleSheet(
      QStringLiteral("QTextEdit { background: %1; color: %2; border: none; border-radius: 8px;"
                     " padding: 4px 6px; selection-background-color: %3; }")
          .arg(Palette::field().name(), Palette::primary().name(), Palette::accent().name()));
  commentsView_->document()->setDocumentMargin(4);
  stack->addWidget(commentsView_);

  QHBoxLayout* writingRow = row(nullptr, 8);
  field_ = new QTextEdit(this);
  field_->setAcceptRichText(false);
  field_->setTabChangesFocus(true);
  field_->setFont(bodyFont());
  field_->setPlaceholderText(QStringLiteral("写评论"));
  field_->setAccessibleName(QStringLiteral("写评论"));
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setStyleSheet(fieldStyle());
  field_->document()->setDocumentMargin(3);
  // The filter catches Ctrl+Return before the field can use it, and tells of width changes that
  // may re-wrap the text.
  field_->installEventFilter(this);
  connect(field_, &QTextEdit::textChanged, this, [this] {
    fitField();
    refresh();
  });
  writingRow->addWidget(field_, 1, Qt::AlignTop);
  send_ = pushButton(QStringLiteral("发送"), this);
  markAsDefault(send_);
  // Return belongs to the field (a line break); Ctrl+Return sends.
  send_->setDefault(false);
  send_->setToolTip(QStringLiteral("发送  Ctrl+Return"));
  connect(send_, &QPushButton::clicked, this, &FeedbackSheet::send);
  writingRow->addWidget(send_, 0, Qt::AlignTop);
  stack->addLayout(writingRow);

  status_ = new CloudStatusBar(*operation_, this);
  stack->addWidget(status_);

  connect(operation_, &CloudOperation::busyChanged, this, [this] { refresh(); });
  // These come last because they touch the stars, both text views and the buttons, which must all
  // exist. `commentsRead_` is still false, so the empty view does not yet claim that there are no
  // comments.
  fitField();
  refresh();
  showComments();
}

FeedbackSheet::~FeedbackSheet() {
  // The operation is a child object, deleted only by the QObject destructor, so it is still alive
  // here.
  operation_->cancel();
}

// Takes the first text that is present and not empty: an empty name with the user name "li" gives
// "li".
QString FeedbackSheet::authorOf(const PhotoComment::Author& author) {
  for (const auto* text : {&author.name, &author.username}) {
    if (*text && !(*text)->empty()) {
      return QString::fromStdString(**text);
    }
  }
  return QStringLiteral("用户");
}

// A value outside 1 to 5 gives a null pointer, which callers must be ready for.
QPushButton* FeedbackSheet::starButton(int value) const {
  return value >= 1 && value <= 5 ? stars_[static_cast<std::size_t>(value - 1)] : nullptr;
}

bool FeedbackSheet::starFilled(int value) const {
  return value >= 1 && value <= 5 && filled_[static_cast<std::size_t>(value - 1)];
}

void FeedbackSheet::load() {
  operation_->run([self = QPointer<FeedbackSheet>(this), client = client_,
                   id = photoId_](ostrel::CancelToken token) -> QCoro::Task<> {
    auto rating = co_await client.rating(id, token);
    if (self.isNull()) {
      co_return;
    }
    // Stored and drawn before the comments are asked for, so the stars need not wait for the
    // second read.
    self->rating_ = rating;
    self->refresh();
    auto comments = co_await client.comments(id, token);
    if (self.isNull()) {
      co_return;
    }
    self->showComments(std::move(comments));
  });
}

// The stars change only once the service has accepted the rating, so a failed call leaves the old
// one showing. With 4 set, tapping 4 sends no rating and tapping 2 sends 2.
void FeedbackSheet::tapStar(int value) {
  operation_->run([self = QPointer<FeedbackSheet>(this), client = client_, id = photoId_,
                   value](ostrel::CancelToken token) -> QCoro::Task<> {
    if (self.isNull()) {
      co_return;
    }
    // Taken when the run starts: tapping the rating set clears it.
    const std::optional<std::int64_t> next =
        self->rating_ == value ? std::nullopt : std::optional<std::int64_t>(value);
    co_await client.rate(id, next, token);
    if (!self.isNull()) {
      self->rating_ = next;
      self->refresh();
    }
  });
}

void FeedbackSheet::send() {
  // Ctrl+Return calls this directly, without passing through the button and its disabled state, so
  // the text is checked here as well.
  if (!canSend()) {
    return;
  }
  operation_->run([self = QPointer<FeedbackSheet>(this), client = client_,
                   id = photoId_](ostrel::CancelToken token) -> QCoro::Task<> {
    if (self.isNull()) {
      co_return;
    }
    // As typed: the trim only decides whether the button may be pressed.
    QString text = self->field_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    PhotoComment posted = co_await client.comment(id, text.toStdString(), token);
    if (self.isNull()) {
      co_return;
    }
    self->comments_.insert(self->comments_.begin(), std::move(posted));
    self->commentsRead_ = true;
    self->showComments();
    // Emptied only after the post has succeeded: when the call throws, the typed text stays in the
    // field. Clearing also triggers `fitField` and `refresh` through `textChanged`.
    self->field_->clear();
  });
}

bool FeedbackSheet::canSend() const {
  return !field_->toPlainText().trimmed().isEmpty();
}

// Safe to repeat at any time after construction, as it works from the current members alone. It
// must run after each change to `rating_`, `commentsRead_`, the field's text or the busy state.
void FeedbackSheet::refresh() {
  const bool idle = !operation_->busy();
  for (int value = 1; value <= 5; ++value) {
    const auto at = static_cast<std::size_t>(value - 1);
    // A rating of 3 fills stars 1 to 3; no rating fills none.
    const bool filled = rating_ && value <= *rating_;
    // The icon is rebuilt only when the fill changes. An empty tooltip marks the first pass, when
    // `filled_` already reads false but the icon has not been set here; the tooltip must therefore
    // be set after this test.
    if (filled != filled_[at] || stars_[at]->toolTip().isEmpty()) {
      filled_[at] = filled;
      stars_[at]->setIcon(filled ? Icons::icon("star.fill", Palette::yellow())
                                 : Icons::icon("star", Palette::secondary()));
    }
    const QString tip = rating_ == value ? QStringLiteral("清除评分")
                                         : QString::number(value) + QStringLiteral(" 星");
    stars_[at]->setToolTip(tip);
    stars_[at]->setAccessibleName(tip);
    stars_[at]->setEnabled(idle);
  }
  done_->setEnabled(idle);
  field_->setEnabled(idle);
  send_->setEnabled(idle && canSend());
  commentsView_->setEnabled(idle);
  commentsView_->setPlaceholderText(idle && commentsRead_ ? QStringLiteral("暂无评论")
                                                          : QString());
}

void FeedbackSheet::showComments(std::vector<PhotoComment> comments) {
  comments_ = std::move(comments);
  commentsRead_ = true;
  showComments();
}

void FeedbackSheet::showComments() {
  QTextDocument* document = commentsView_->document();
  document->clear();
  // Outdates any batch still queued for the previous list. Without this, an old timer would write
  // into the new list and start a second chain of batches beside its own.
  ++generation_;
  written_ = 0;
  // The first screenful at once, the rest a batch per turn of the event loop: thousands of
  // comments open as fast as a few.
  writeComments(firstBatch);
  commentsView_->verticalScrollBar()->setValue(0);
  refresh();
}

// Appends up to `count` comments from `written_` on and queues the next batch while some remain.
// `comments_` must not change without a restart through `showComments`, because `written_` is an
// index into it.
void FeedbackSheet::writeComments(std::size_t count) {
  const std::size_t end = std::min(comments_.size(), written_ + count);
  if (written_ >= end) {
    return;
  }
  QTextBlockFormat authorBlock;
  authorBlock.setTopMargin(commentGap);
  QTextBlockFormat contentBlock;
  contentBlock.setTopMargin(commentGap);
  contentBlock.setBottomMargin(commentGap);
  QTextCharFormat authorChar;
  authorChar.setForeground(Palette::secondary());
  authorChar.setFont(calloutFont());
  QTextCharFormat contentChar;
  contentChar.setForeground(Palette::primary());
  contentChar.setFont(bodyFont());
  QTextCursor cursor(commentsView_->document());
  cursor.movePosition(QTextCursor::End);
  // Groups the insertions into one edit, so the document is laid out once per batch and not once
  // per insertion.
  cursor.beginEditBlock();
  for (; written_ < end; ++written_) {
    const PhotoComment& comment = comments_[written_];
    // A cleared document still has one empty block. The first author line uses it; inserting a
    // block instead would leave a blank line on top.
    if (written_ == 0) {
      cursor.setBlockFormat(authorBlock);
    } else {
      cursor.insertBlock(authorBlock, authorChar);
    }
    cursor.insertText(authorOf(comment.user), authorChar);
    cursor.insertBlock(contentBlock, contentChar);
    cursor.insertText(blockText(comment.content), contentChar);
  }
  cursor.endEditBlock();
  if (written_ < comments_.size()) {
    // With the sheet as context object, the timer is dropped when the sheet is destroyed.
    QTimer::singleShot(0, this, [this, generation = generation_] {
      if (generation == generation_) {
        writeComments(laterBatch);
      }
    });
  }
}

bool FeedbackSheet::commentsWritten() const {
  return written_ == comments_.size();
}

void FeedbackSheet::fitField() {
  // Resizing the field re-wraps its text, which asks for this again.
  if (fitting_) {
    return;
  }
  fitting_ = true;
  // One to four lines as the text wraps; beyond that the field scrolls.
  QTextDocument* document = field_->document();
  const int line = field_->fontMetrics().lineSpacing();
  const qreal margin = 2 * document->documentMargin();
  // The document's height without its margins, in whole lines; rounding absorbs fractional layout
  // heights. With a line of 20 and a margin of 6, a document 46 high has 2 lines, and the field
  // becomes 40 + 6 + 6 = 52 high.
  const int lines = std::clamp(
      static_cast<int>(std::lround((document->size().height() - margin) / line)), 1,
      maxFieldLines);
  const int height = lines * line + static_cast<int>(std::ceil(margin)) + fieldChrome;
  if (field_->height() != height) {
    field_->setFixedHeight(height);
  }
  // Below the limit the whole text fits, so the bar is kept off and takes no width from the
  // wrapping.
  field_->setVerticalScrollBarPolicy(lines >= maxFieldLines ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
  fitting_ = false;
}

void FeedbackSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitField();
  if (!loaded_) {
    // Set before the call, so showing the sheet again does not start another load.
    loaded_ = true;
    load();
  }
}

void FeedbackSheet::hideEvent(QHideEvent* event) {
  // Hiding is the common end of "完成", Escape and the close button, so a running call is cancelled
  // whichever was used.
  operation_->cancel();
  QDialog::hideEvent(event);
}

void FeedbackSheet::keyPressEvent(QKeyEvent* event) {
  // Escape is "完成", disabled while a call runs; the window's close button still closes.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      operation_->busy()) {
    // Accepting without calling the base class keeps QDialog from rejecting the sheet and the key
    // from travelling on to the parent.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Ctrl with Return or the keypad's Enter is consumed even when `send` finds nothing to post, so it
// does not reach the field as a key press. Resize events are only observed and still go on to the
// field.
bool FeedbackSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers().testFlag(Qt::ControlModifier)) {
      send();
      return true;
    }
  }
  if (watched == field_ && event->type() == QEvent::Resize) {
    fitField();
  }
  return QDialog::eventFilter(watched, event);
}

} // namespace pelorin
