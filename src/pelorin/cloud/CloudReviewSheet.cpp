/*
 * Shows a photo's reviews in a dialog with four pages, one of which `refresh` picks from the state
 * that `content` derives. The first showing starts the load, whose outcome arrives in `loaded` or
 * `failed`; `showEntries` puts given entries in its place. Reviews are written into a read-only
 * text document in batches, a small one at once and larger ones from zero timers, with the
 * position kept in members between them. A generation number retires the timers of an earlier
 * writing. When the signed-in user changes, the load is cancelled and the sheet closes.
 */
#include "pelorin/cloud/CloudReviewSheet.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 20;
constexpr int spacing = 14;
// Between the failure's text and "重试".
constexpr int failureSpacing = 12;
// Between the elements of the reviews, and between a section's heading and its text.
constexpr int elementGap = 15;
constexpr int headingGap = 4;
// Added to the distance between the lines of a section's text.
constexpr int extraLineSpacing = 3;
// Applied twice: as the root frame's right margin and again on each header table.
constexpr int trailingPadding = 8;
constexpr int checkSize = 10;
// Elements written at once (a header and the sections that fill the view), then per turn of
// the event loop.
constexpr std::size_t firstBatch = 9;
// With 2000 elements, 9 are written at once, 1500 on the next turn and the last 491 on the one
// after.
constexpr std::size_t laterBatch = 1500;

// Only a key: `startWriting` registers the picture under it in the document, and the image format
// in `writeElements` names it by the same text.
const QUrl checkmarkImage(QStringLiteral("pelorin-symbol:checkmark"));


QTextCharFormat characters(const QFont& font, const QColor& color) {
  QTextCharFormat format;
  format.setFont(font);
  format.setForeground(color);
  return format;
}

} // namespace

// Builds the pages and records in `user_` who is signed in now, the user the sheet stays bound to.
// Nothing is requested yet; that waits for the first showing.
CloudReviewSheet::CloudReviewSheet(Account& account, std::string photoId, QWidget* parent,
                                   std::optional<QTimeZone> zone)
    : QDialog(parent), account_(account), photoId_(std::move(photoId)), zone_(std::move(zone)),
      user_(CloudActions::forSignedIn(account).owner()),
      load_([this](std::vector<CloudReviewEntry> entries) { loaded(std::move(entries)); },
            [this](std::exception_ptr failure) { failed(failure); }) {
  setWindowTitle(QStringLiteral("AI 评片"));
  setWindowModality(Qt::WindowModal);
  QVBoxLayout* stack = sheetStack(this, sheetWidth, padding, spacing);
  // With the default constraint the layout leaves the size fixed below in force instead of tying
  // the dialog to its contents.
  stack->setSizeConstraint(QLayout::SetDefaultConstraint);
  setFixedSize(sheetWidth, sheetHeight);

  QHBoxLayout* header = row(nullptr, 6);
  header->addWidget(symbolLabel("sparkles", Palette::primary(), this), 0, Qt::AlignVCenter);
  header->addWidget(plainLabel(QStringLiteral("AI 评片"), this, headlineFont()), 0,
                    Qt::AlignVCenter);
  header->addStretch(1);
  done_ = pushButton(QStringLiteral("完成"), this);
  // The sheet returns no choice, so the button closes it the same way as the Escape key.
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(done_, 0, Qt::AlignVCenter);
  stack->addLayout(header);
  stack->addWidget(divider(this));

  pages_ = new QStackedWidget(this);
  spinnerPage_ = new QWidget(pages_);
  QVBoxLayout* spinning = column(spinnerPage_, 0);
  spinning->setAlignment(Qt::AlignCenter);
  spinning->addWidget(new Spinner(spinnerPage_, 20), 0, Qt::AlignCenter);
  pages_->addWidget(spinnerPage_);

  failurePage_ = new QWidget(pages_);
  QVBoxLayout* failing = column(failurePage_, failureSpacing);
  failing->setAlignment(Qt::AlignCenter);
  failureText_ = plainLabel(QString(), failurePage_, bodyFont(), Palette::secondary());
  failureText_->setWordWrap(true);
  failureText_->setAlignment(Qt::AlignHCenter);
  failing->addWidget(failureText_, 0, Qt::AlignHCenter);
  retry_ = pushButton(QStringLiteral("重试"), failurePage_);
  connect(retry_, &QPushButton::clicked, this, &CloudReviewSheet::retry);
  failing->addWidget(retry_, 0, Qt::AlignHCenter);
  pages_->addWidget(failurePage_);

  emptyPage_ = emptyState("text.bubble", QStringLiteral("暂无评片"), pages_);
  pages_->addWidget(emptyPage_);

  reviews_ = new QTextEdit(pages_);
  reviews_->setReadOnly(true);
  reviews_->setUndoRedoEnabled(false);
  // Must come after setReadOnly, which sets these flags itself and would drop selection by
  // keyboard.
  reviews_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  reviews_->setFocusPolicy(Qt::ClickFocus);
  reviews_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  reviews_->setFrameShape(QFrame::NoFrame);
  reviews_->setAccessibleName(QStringLiteral("评片"));
  reviews_->setFont(bodyFont());
  reviews_->setStyleSheet(
      QStringLiteral("QTextEdit { background: transparent; color: %1; border: none;"
                     " selection-background-color: %2; }")
          .arg(Palette::primary().name(), Palette::accent().name()));
  QTextDocument* document = reviews_->document();
  document->setDocumentMargin(0);
  // The format is a copy, so the margin takes effect only once it is set back on the frame.
  QTextFrameFormat frame = document->rootFrame()->frameFormat();
  frame.setRightMargin(trailingPadding);
  document->rootFrame()->setFrameFormat(frame);
  // The rules between reviews are drawn in the palette's dark colour.
  QPalette palette = reviews_->palette();
  palette.setColor(QPalette::Dark, Palette::quaternary());
  reviews_->setPalette(palette);
  pages_->addWidget(reviews_);
  stack->addWidget(pages_, 1);

  connect(&account_, &Account::credentialsChanged, this, &CloudReviewSheet::followSignedInUser);
  refresh();
}

CloudReviewSheet::~CloudReviewSheet() {
  // The callbacks given to `load_` capture this sheet, so a load still running is stopped before
  // the members go.
  load_.cancel();
}

CloudReviewSheet::Content CloudReviewSheet::content() const {
  if (failure_) {
    return Content::failure;
  }
  // Rows loaded for another user count as not loaded, so the spinner covers them as soon as the
  // account changes.
  if (rows_ && owner_ == CloudActions::forSignedIn(account_).owner()) {
    return rows_->empty() ? Content::empty : Content::reviews;
  }
  return Content::spinner;
}

void CloudReviewSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Hiding and showing the sheet again keeps what it has. `showEntries` sets the flag too, so
  // entries given before the first showing are not replaced by a request.
  if (!started_) {
    started_ = true;
    load();
  }
}

void CloudReviewSheet::retry() {
  // Gives the new start a number different from that of the failed load.
  ++attempt_;
  load();
}

void CloudReviewSheet::load() {
  // Recorded before the request, since `content` shows the rows only while this is still the
  // signed-in user.
  owner_ = CloudActions::forSignedIn(account_).owner();
  rows_.reset();
  failure_.reset();
  refresh();
  // The function holds copies of the id and zone and the account's address, not `this`, so the
  // fetch itself does not reach into the sheet.
  load_.start(attempt_, [account = &account_, id = photoId_,
                         zone = zone_](ostrel::CancelToken token) {
    return CloudReviewEntry::fetch(*account, id, std::move(token), zone);
  });
}

void CloudReviewSheet::loaded(std::vector<CloudReviewEntry> entries) {
  rows_ = std::move(entries);
  // Needs `rows_` to be set, and runs before the page is switched so that the first elements are
  // already there when the reviews appear.
  startWriting();
  refresh();
}

void CloudReviewSheet::showEntries(std::vector<CloudReviewEntry> entries) {
  // Stopped first, so that a late result cannot replace the entries given here.
  load_.cancel();
  started_ = true;
  owner_ = CloudActions::forSignedIn(account_).owner();
  failure_.reset();
  loaded(std::move(entries));
}

void CloudReviewSheet::failed(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ostrel::Cancelled&) {
    // The state stays as it is: a cancelled load shows no failure page.
    return;
  } catch (const ostrel::JsonError&) {
    failure_ = QStringLiteral("暂时无法读取评片");
  } catch (...) {
    // A cancellation, for which failureText gives nothing, has already returned above. An empty
    // `failure_` here would leave the spinner up.
    failure_ = CloudOperation::failureText(failure);
  }
  refresh();
}

void CloudReviewSheet::followSignedInUser() {
  // Comes before the comparison so that the former user's reviews are off the screen before the
  // dialog closes. New credentials of the same user leave the sheet open.
  refresh();
  if (CloudActions::forSignedIn(account_).owner() != user_) {
    load_.cancel();
    done(QDialog::Rejected);
  }
}

void CloudReviewSheet::refresh() {
  failureText_->setText(failure_.value_or(QString()));
  switch (content()) {
  case Content::spinner:
    pages_->setCurrentWidget(spinnerPage_);
    break;
  case Content::failure:
    pages_->setCurrentWidget(failurePage_);
    break;
  case Content::empty:
    pages_->setCurrentWidget(emptyPage_);
    break;
  case Content::reviews:
    pages_->setCurrentWidget(reviews_);
    break;
  }
}

bool CloudReviewSheet::reviewsWritten() const {
  // Also true without rows, when there is nothing to write. `review_` moves on only after a
  // review's closing rule, so a review in progress counts as unwritten.
  return !rows_ || review_ >= rows_->size();
}

void CloudReviewSheet::startWriting() {
  reviews_->document()->clear();
  // A cleared document still holds one empty block, which the first element is to use.
  reuseBlock_ = true;
  review_ = 0;
  element_ = 0;
  // Timers of the previous writing carry the old number and stop; otherwise two chains would
  // advance the same position.
  ++generation_;
  // Registered anew each time, because clear() drops the document's resources along with its text.
  reviews_->document()->addResource(
      QTextDocument::ImageResource, checkmarkImage,
      Icons::image("checkmark", QSize(checkSize, checkSize), Palette::secondary(),
                   reviews_->devicePixelRatioF()));
  writeElements(firstBatch);
  // The view's own cursor moved along with the text written at its place: back to the top.
  reviews_->moveCursor(QTextCursor::Start);
  reviews_->verticalScrollBar()->setValue(0);
}

// Writes up to `count` elements from where the last call stopped. `element_` is 0 for a review's
// header, 1 to n for its n sections and n + 1 for the closing rule: with two sections, 0 is the
// header, 1 and 2 the sections, 3 the rule, and then the next review starts at 0. A batch may
// therefore end in the middle of a review.
void CloudReviewSheet::writeElements(std::size_t count) {
  // A timer can fire after `load` has dropped the rows without starting a new writing.
  if (!rows_) {
    return;
  }
  const auto& entries = *rows_;
  QTextBlockFormat spaced;
  spaced.setTopMargin(elementGap);
  QTextBlockFormat textBlock;
  textBlock.setTopMargin(headingGap);
  textBlock.setLineHeight(extraLineSpacing, QTextBlockFormat::LineDistanceHeight);
  QTextBlockFormat ruleBlock = spaced;
  // Qt draws a line across the block for this property, here over its full width.
  ruleBlock.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                        QTextLength(QTextLength::PercentageLength, 100));
  const QTextCharFormat score = characters(bodyFont(QFont::Bold), Palette::primary());
  const QTextCharFormat assistant = characters(headlineFont(), Palette::primary());
  const QTextCharFormat secondary = characters(bodyFont(), Palette::secondary());
  const QTextCharFormat caption = characters(captionFont(), Palette::secondary());
  const QTextCharFormat body = characters(bodyFont(), Palette::primary());
  // The rule's block holds no text: a line of the smallest type keeps it thin.
  QFont hairline = bodyFont();
  hairline.setPixelSize(1);
  const QTextCharFormat rule = characters(hairline, Palette::quaternary());
  QTextImageFormat check;
  check.setName(checkmarkImage.toString());
  check.setWidth(checkSize);
  check.setHeight(checkSize);
  check.setVerticalAlignment(QTextCharFormat::AlignMiddle);

  QTextDocument* document = reviews_->document();
  // A cursor of its own, so that later batches append at the end without moving the reader's
  // selection.
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  // Groups the batch into one change, so the document is not laid out again after every insertion.
  cursor.beginEditBlock();
  // An element takes the empty block the document starts with, or that follows a header's
  // table; otherwise it starts a new one.
  const auto startBlock = [&](QTextBlockFormat format, const QTextCharFormat& chars) {
    // Reads and clears the flag in one step, so just one element takes the empty block.
    if (std::exchange(reuseBlock_, false)) {
      // The table above keeps the gap.
      format.setTopMargin(0);
      cursor.setBlockFormat(format);
      cursor.setBlockCharFormat(chars);
    } else {
      cursor.insertBlock(format, chars);
    }
  };
  for (std::size_t written = 0; written < count && review_ < entries.size(); ++written) {
    const CloudReviewEntry& entry = entries[review_];
    if (element_ == 0) {
      // A borderless row of two cells: the assistant and the day leading, the score at the
      // trailing edge, whatever the width.
      QTextTableFormat row;
      row.setBorder(0);
      row.setCellPadding(0);
      row.setCellSpacing(0);
      // A table's width counts from the page, not the frame's margins: the trailing padding is
      // the table's own.
      row.setWidth(QTextLength(QTextLength::PercentageLength, 100));
      row.setRightMargin(trailingPadding);
      row.setTopMargin(review_ == 0 ? 0 : elementGap);
      row.setBottomMargin(elementGap);
      // Only the document's first header finds the flag set here; before later ones, the rule has
      // already cleared it.
      if (reuseBlock_ && review_ == 0) {
        // The block the document starts with stays above the table: keep it a hairline.
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(rule);
      }
      QTextTable* table = cursor.insertTable(1, 2, row);
      QTextCursor leading = table->cellAt(0, 0).firstCursorPosition();
      leading.insertText(blockText(entry.assistant), assistant);
      if (entry.date) {
        leading.insertText(QStringLiteral("  "), secondary);
        leading.insertText(QString::fromStdString(*entry.date), secondary);
      }
      if (entry.score) {
        QTextCursor trailing = table->cellAt(0, 1).firstCursorPosition();
        QTextBlockFormat right;
        // Without AlignAbsolute, Qt would mirror the alignment in a right-to-left layout.
        right.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        trailing.setBlockFormat(right);
        trailing.insertText(QString::fromStdString(*entry.score), score);
      }
      // Leaves the table for the empty block that Qt keeps behind it. The flag hands that block to
      // the next element, which is the rule when a review has no sections.
      cursor.movePosition(QTextCursor::End);
      reuseBlock_ = true;
      ++element_;
    } else if (element_ <= entry.sections.size()) {
      const CloudReviewEntry::Section& section = entry.sections[element_ - 1];
      startBlock(spaced, caption);
      cursor.insertText(blockText(section.label), caption);
      if (section.applied) {
        cursor.insertText(QStringLiteral("  "), caption);
        cursor.insertImage(check);
        cursor.insertText(QStringLiteral(" 已采用"), caption);
      }
      // Heading and text are two blocks but one element, so a batch does not end between them.
      cursor.insertBlock(textBlock, body);
      cursor.insertText(blockText(section.text), body);
      ++element_;
    } else {
      // Written after every review, the last one included.
      startBlock(ruleBlock, rule);
      element_ = 0;
      ++review_;
    }
  }
  cursor.endEditBlock();
  if (review_ < entries.size()) {
    // The sheet is the timer's context object, so a pending call is dropped when the sheet is
    // destroyed.
    QTimer::singleShot(0, this, [this, generation = generation_] {
      if (generation == generation_) {
        writeElements(laterBatch);
      }
    });
  }
}

} // namespace pelorin
