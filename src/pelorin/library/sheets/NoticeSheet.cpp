/*
 * Lays out a notice as a title, optional details and one button that accepts the dialog. The
 * constructor does all the work, and the sheet does not change afterwards. The details sit in a
 * scroll area that reports its wrapped text's height as its own size, so a short notice stays
 * small and a long one scrolls.
 */
#include "pelorin/library/sheets/NoticeSheet.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

namespace {

QFont headline(const QFont& base) {
  QFont font = base;
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  return font;
}

// The details grow with their text up to the limit, then scroll.
class DetailsArea final : public QScrollArea {
public:
  using QScrollArea::QScrollArea;

  // The height is that of the wrapped text plus the frame, up to 180: text 50 px high gives 50
  // without a frame, text 400 px high gives 180. A missing widget counts as 0, and so does the -1
  // of a widget whose height does not depend on its width.
  QSize sizeHint() const override {
    const QWidget* content = widget();
    // The text's height at the sheet's inner width, leaving room for a scroll bar.
    const int width = NoticeSheet::sheetWidth - 2 * NoticeSheet::padding -
                      verticalScrollBar()->sizeHint().width();
    const int height = content == nullptr ? 0 : content->heightForWidth(width);
    return {width, std::min(NoticeSheet::detailsHeight, std::max(height, 0) + 2 * frameWidth())};
  }
  // A short text needs no room for a scroll bar's arrows and handle.
  QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

NoticeSheet::NoticeSheet(const Notice& notice, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("notice"));
  setWindowTitle(notice.title);
  QVBoxLayout* stack = SheetControls::sheetStack(this, sheetWidth, padding, spacing);

  title_ = new QLabel(notice.title, this);
  // Without this a QLabel guesses the format, and text that looks like HTML would be rendered as
  // such.
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setFont(headline(font()));
  title_->setFixedWidth(sheetWidth - 2 * padding);
  stack->addWidget(title_);

  // With empty details no area is made, and both details_ and detailsArea_ stay null.
  if (!notice.details.isEmpty()) {
    detailsArea_ = new DetailsArea(this);
    detailsArea_->setFrameShape(QFrame::NoFrame);
    detailsArea_->setWidgetResizable(true);
    detailsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    detailsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailsArea_->setMaximumHeight(detailsHeight);
    detailsArea_->setFixedWidth(sheetWidth - 2 * padding);
    // No parent is needed, since setWidget() below makes the area its owner.
    details_ = new QLabel(notice.details);
    details_->setTextFormat(Qt::PlainText);
    details_->setWordWrap(true);
    details_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette detailsPalette = details_->palette();
    detailsPalette.setColor(QPalette::WindowText, Palette::secondary());
    details_->setPalette(detailsPalette);
    detailsArea_->setWidget(details_);
    // Must follow setWidget(), which turns the label's background fill on.
    detailsArea_->viewport()->setAutoFillBackground(false);
    details_->setAutoFillBackground(false);
    stack->addWidget(detailsArea_);
  }

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ok_ = new QPushButton(QStringLiteral("好"), this);
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  ok_->setFocusPolicy(Qt::TabFocus);
  ok_->setMinimumWidth(72);
  // The result code carries no meaning here: LibrarySheets acts on `finished`, which comes with
  // acceptance and rejection alike.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(ok_);
  stack->addLayout(buttons);
}

} // namespace pelorin
