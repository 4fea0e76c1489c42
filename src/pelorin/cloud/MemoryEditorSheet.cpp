/*
 * Lets a private memory's title, description and cover be edited and sends the result through the
 * sheet's operation. The constructor builds empty controls and wires them to refresh(), which
 * decides what is enabled, and to fitHeight(), which follows the growing description. The card's
 * texts arrive with the first showEvent(). save() copies the inputs into a run, and perform()
 * awaits the edit before it touches the sheet again.
 */
#include "pelorin/cloud/MemoryEditorSheet.hpp"

#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/CloudStatusBar.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 20;
constexpr int spacing = 14;
// The field's inner padding above and below its text.
constexpr int fieldPadding = 6;

bool blank(const QString& text) {
  return text.trimmed().isEmpty();
}

} // namespace

GrowingTextField::GrowingTextField(const QString& prompt, int leastLines, int mostLines,
                                   QWidget* parent)
    : QPlainTextEdit(parent), leastLines_(leastLines), mostLines_(mostLines) {
  setPlaceholderText(prompt);
  setAccessibleName(prompt);
  setFont(bodyFont());
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The first arg() call takes strings and fills %1 to %5; the second puts the integer padding
  // into %6. fit() counts the same padding into the height.
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                               " border-radius: 6px; padding: %6px 4px;"
                               " selection-background-color: %4; }"
                               "QPlainTextEdit:focus { border: 2px solid %4; }"
                               "QPlainTextEdit:disabled { color: %5; }")
                    .arg(Palette::field().name(), Palette::primary().name(),
                         Palette::quaternary().name(QColor::HexArgb), Palette::accent().name(),
                         Palette::disabledText().name())
                    .arg(fieldPadding));
  connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextField::fit);
  fit();
}

// Reads the raw text because toPlainText() would also turn non-breaking spaces into ordinary ones.
// Raw text parts its blocks with U+2029 and holds soft breaks as U+2028.
QString GrowingTextField::text() const {
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

void GrowingTextField::keyPressEvent(QKeyEvent* event) {
  const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (returnKey && (event->modifiers() & Qt::ShiftModifier)) {
    insertPlainText(QStringLiteral("\n"));
    return;
  }
  if (returnKey) {
    // The window's default action, not a line break.
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// A new width rewraps the text, so the line count can change without an edit. fit() may resize the
// field and lead back here; an unchanged count ends that.
void GrowingTextField::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fit();
}

// With limits 3 and 6, one line gives a field of 3, five give 5, and nine give 6 with scrolling.
// leastLines_ must not exceed mostLines_, as std::clamp requires. shownLines_ starts at 0, so the
// first call sets the height for any positive least count.
void GrowingTextField::fit() {
  // The plain text layout counts its document's size in lines.
  const int lines = static_cast<int>(document()->documentLayout()->documentSize().height());
  const int shown = std::clamp(lines, leastLines_, mostLines_);
  if (shown == shownLines_) {
    return;
  }
  // Stored before setFixedHeight(), whose resize can call fit() again.
  shownLines_ = shown;
  const int frame =
      2 * (frameWidth() + fieldPadding) + static_cast<int>(2 * document()->documentMargin());
  setFixedHeight(shown * fontMetrics().lineSpacing() + frame);
}

MemoryEditorSheet::MemoryEditorSheet(CloudActions client, FeedCard card,
                                     std::optional<std::string> photoId,
                                     std::function<void()> saved, QWidget* parent)
    : CloudSheet(sheetWidth, padding, spacing, parent), client_(std::move(client)),
      card_(std::move(card)), photoId_(std::move(photoId)), saved_(std::move(saved)) {
  setWindowTitle(QStringLiteral("编辑私密回忆"));
  QVBoxLayout* stack = column();

  QHBoxLayout* heading = row(nullptr, 6);
  heading->addWidget(symbolLabel("lock", Palette::primary(), this, 15), 0, Qt::AlignVCenter);
  heading->addWidget(plainLabel(QStringLiteral("编辑私密回忆"), this, headlineFont()), 0,
                     Qt::AlignVCenter);
  heading->addStretch(1);
  stack->addLayout(heading);

  title_ = textField(QStringLiteral("标题"), this);
  title_->setPlaceholderText(QStringLiteral("标题"));
  stack->addWidget(title_);

  description_ = new GrowingTextField(QStringLiteral("描述"), 3, 6, this);
  stack->addWidget(description_);

  if (photoId_) {
    cover_ = checkBox(QStringLiteral("将当前照片设为封面"), this);
    stack->addWidget(cover_);
  }

  QHBoxLayout* bottom = row(nullptr, 8);
  status_ = new CloudStatusBar(operation(), this);
  bottom->addWidget(status_, 1);
  bottom->addStretch(0);
  cancel_ = tabOnly(pushButton(QStringLiteral("取消"), this));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &MemoryEditorSheet::reject);
  bottom->addWidget(cancel_);
  save_ = tabOnly(pushButton(QStringLiteral("保存"), this));
  markAsDefault(save_);
  connect(save_, &QPushButton::clicked, this, &MemoryEditorSheet::save);
  bottom->addWidget(save_);
  stack->addLayout(bottom);

  connect(title_, &QLineEdit::textChanged, this, &MemoryEditorSheet::refresh);
  connect(&operation(), &CloudOperation::busyChanged, this, &MemoryEditorSheet::refresh);
  // The field connected its own fit() to this signal in its constructor, and slots run in
  // connection order, so the field has its new height before the sheet is fitted to it.
  connect(description_->document(), &QTextDocument::contentsChanged, this,
          &MemoryEditorSheet::fitHeight);
  refresh();
  fitHeight();
}

MemoryEditorSheet::~MemoryEditorSheet() = default;

void MemoryEditorSheet::refresh() {
  const bool idle = !operation().busy();
  title_->setEnabled(idle);
  description_->setEnabled(idle);
  if (cover_) {
    cover_->setEnabled(idle);
  }
  cancel_->setEnabled(idle);
  save_->setEnabled(idle && !blank(title_->text()));
}

// defaultAction() comes here without a click, so the button's state is tested again: it stops a
// blank title and a second save during a running one.
void MemoryEditorSheet::save() {
  if (!save_->isEnabled()) {
    return;
  }
  const std::optional<std::string> cover = cover_ && cover_->isChecked() ? photoId_ : std::nullopt;
  // The run gets copies and a QPointer, which turns null if the sheet is destroyed. The lambda is
  // not a coroutine itself; it passes the values to perform(), whose frame owns them while
  // suspended.
  operation().run([sheet = QPointer<MemoryEditorSheet>(this), client = client_, card = card_,
                   title = title_->text().toStdString(),
                   caption = description_->text().toStdString(),
                   cover](ostrel::CancelToken token) -> QCoro::Task<> {
    return perform(sheet, client, card, title, caption, cover, std::move(token));
  });
}

QCoro::Task<> MemoryEditorSheet::perform(QPointer<MemoryEditorSheet> sheet, CloudActions client,
                                         FeedCard card, std::string title, std::string caption,
                                         std::optional<std::string> cover,
                                         ostrel::CancelToken token) {
  // The token is copied, not moved, because it is tested after the await. If the edit throws,
  // accept() is not reached and the sheet stays open.
  co_await client.edit(std::move(card), std::move(title), std::move(caption), std::move(cover),
                       token);
  if (sheet.isNull() || token.cancelled()) {
    co_return;
  }
  // Closed first; the presenter hears of the save once the sheet is gone from the screen.
  sheet->accept();
  // Queued on the parent, or on the application without one: a queued call is discarded when its
  // context object dies, and the sheet may go before the call runs.
  if (sheet->saved_) {
    QObject* context = sheet->parent() ? sheet->parent() : QCoreApplication::instance();
    QMetaObject::invokeMethod(context, sheet->saved_, Qt::QueuedConnection);
  }
}

// Fills the fields at the first show only, so a later show keeps what was typed. setText()
// triggers refresh(), which enables "保存" once the title is not blank.
void MemoryEditorSheet::showEvent(QShowEvent* event) {
  if (!filled_) {
    filled_ = true;
    title_->setText(QString::fromStdString(card_.title()));
    description_->setPlainText(QString::fromStdString(card_.caption().value_or(std::string())));
    title_->setFocus();
  }
  CloudSheet::showEvent(event);
}

} // namespace pelorin
