/*
 * Computes where the parts of each source row lie and paints them there. parts() is the single
 * source of geometry: paint() draws into its rectangles and the list tests clicks against the same
 * ones. sizeHint() adds up the same paddings, so the two must change together. Titles, selection
 * and marks are read from the model at each paint, while the fade and the hover come from the
 * list.
 */
#include "pelorin/library/sidebar/SourceListDelegate.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/library/sidebar/SidebarRow.hpp"
#include "pelorin/library/sidebar/SourceList.hpp"
#include "pelorin/library/sidebar/SourceListModel.hpp"
#include "pelorin/library/sidebar/SourceTree.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pelorin {

namespace {

bool isHeading(const SourceRow& row) {
  return row.kind == SourceRow::Kind::storageHeading ||
         row.kind == SourceRow::Kind::collectionsHeading;
}

} // namespace

// The list is also the QObject parent and so deletes the delegate; setItemDelegate() does not take
// ownership.
SourceListDelegate::SourceListDelegate(SourceList& list, SourceListModel& model)
    : QStyledItemDelegate(&list), list_(list), model_(model) {}

// Used both to measure the reveal button and to label it. Empty when no selection is hidden.
QString SourceListDelegate::revealTitle() const {
  const auto& hidden = model_.hiddenSelection();
  return hidden ? QString::fromStdString(ostrel::Scope::source(*hidden).title()) : QString();
}

// The space between rows belongs to the row below it. In a list 300 wide, row 0 as a heading has
// its content at 10, 12 with size 280 by 20. A later row starts 2 below the top of its rect, and
// the collections heading 2 + 8 = 10 below. Parts a row lacks stay empty rectangles, which paint
// nothing and contain no point.
SourceListDelegate::Parts SourceListDelegate::parts(int index, const QRect& rect) const {
  const SourceRow& row = model_.row(index);
  const qreal top = index == 0 ? endPadding : rowSpacing;
  const qreal extra =
      row.kind == SourceRow::Kind::collectionsHeading && index > 0 ? collectionsGap : 0;
  const qreal height = isHeading(row) ? SidebarRow::headingHeight : SidebarRow::height;
  Parts parts;
  parts.content = QRectF(rect.left() + sidePadding, rect.top() + top + extra,
                         rect.width() - 2 * sidePadding, height);
  switch (row.kind) {
  case SourceRow::Kind::folder: {
    const qreal left = parts.content.left() + SourceTree::indent(row.depth);
    if (row.hasChildren) {
      parts.disclosure = QRectF(left, parts.content.top(), disclosureWidth, height);
    }
    // The chevron's width is left free even without children, so the titles of one depth line up.
    // With content from 10 to 290 and an indent of 20, the chevron spans 30 to 48 and the item 48
    // to 290.
    parts.item = QRectF(left + disclosureWidth, parts.content.top(),
                        parts.content.right() - left - disclosureWidth, height);
    break;
  }
  case SourceRow::Kind::collection:
    parts.item = parts.content;
    break;
  case SourceRow::Kind::storageHeading:
    if (model_.hiddenSelection()) {
      const QFontMetricsF heading(SidebarRow::headingFont());
      const qreal start = parts.content.left() + SidebarRow::headingInset +
                          heading.horizontalAdvance(model_.title(row)) + SidebarRow::spacing;
      const qreal end = parts.content.right() - revealTrailing;
      const qreal wanted = QFontMetricsF(GalleryStyle::metadata()).horizontalAdvance(revealTitle());
      // The button is as wide as its label but never wider than the room after the heading, and it
      // ends at a fixed right edge. A label of 90 with room for 60 gets 60; with no room left the
      // width is 0 and there is no button.
      const qreal width = std::max<qreal>(std::min(wanted, end - start), 0);
      parts.reveal = QRectF(end - width, parts.content.top(), width, height);
    }
    break;
  case SourceRow::Kind::collectionsHeading:
    break;
  }
  return parts;
}

QSize SourceListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const SourceRow& row = model_.row(index.row());
  qreal height = isHeading(row) ? SidebarRow::headingHeight : SidebarRow::height;
  height += index.row() == 0 ? endPadding : rowSpacing;
  if (row.kind == SourceRow::Kind::collectionsHeading && index.row() > 0) {
    height += collectionsGap;
  }
  // The bottom padding belongs to the last row: an ordinary one is 28 + 2 + 12 = 42 high, a
  // heading alone in the list 20 + 12 + 12 = 44. parts() leaves this space below the content.
  if (index.row() == model_.rowCount() - 1) {
    height += endPadding;
  }
  return {option.rect.width(), int(std::lround(height))};
}

void SourceListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const SourceRow& row = model_.row(index.row());
  const Parts parts = this->parts(index.row(), option.rect);
  switch (row.kind) {
  case SourceRow::Kind::storageHeading:
    paintStorageHeading(*painter, parts);
    return;
  case SourceRow::Kind::collectionsHeading:
    SidebarRow::paintHeading(*painter, parts.content, model_.title(row));
    return;
  case SourceRow::Kind::folder:
    paintFolder(*painter, index.row(), parts);
    return;
  case SourceRow::Kind::collection:
    // Painted before the row, so that the symbol and title lie on top of the highlight.
    list_.paintHover(*painter, index.row(), parts.item);
    // Designated initialisers must follow the order in which Look declares its fields.
    SidebarRow::paint(*painter, parts.item,
                      {.title = model_.title(row),
                       .symbol = model_.symbol(row),
                       .selected = model_.selected(row),
                       .background = list_.backgroundLevel(index.row()),
                       .count = std::nullopt,
                       .offline = false,
                       .enabled = true});
    return;
  }
}

void SourceListDelegate::paintFolder(QPainter& painter, int index, const Parts& parts) const {
  const SourceRow& row = model_.row(index);
  if (!parts.disclosure.isEmpty()) {
    // Centres the 10 wide icon in the 18 by 28 button, 4 in from the left and 9 down; the whole
    // button stays clickable.
    const QRectF chevron(parts.disclosure.center().x() - chevronSize / 2,
                         parts.disclosure.center().y() - chevronSize / 2, chevronSize, chevronSize);
    Icons::paint(painter, chevron,
                 model_.expanded(row) ? Symbol("chevron.down") : Symbol("chevron.right"),
                 Palette::secondary());
  }
  list_.paintHover(painter, index, parts.item);
  SidebarRow::paint(painter, parts.item,
                    {.title = model_.title(row),
                     .symbol = model_.symbol(row),
                     .selected = model_.selected(row),
                     .background = list_.backgroundLevel(index),
                     .count = model_.shownCount(row),
                     .offline = model_.offlineMark(row),
                     .enabled = true});
}

void SourceListDelegate::paintStorageHeading(QPainter& painter, const Parts& parts) const {
  // Relies on the storage heading being row 0, since only its parts are passed in.
  SidebarRow::paintHeading(painter, parts.content, model_.title(model_.row(0)));
  if (parts.reveal.isEmpty()) {
    return;
  }
  painter.save();
  painter.setFont(GalleryStyle::metadata());
  painter.setPen(Palette::accent());
  // Shortened only when parts() had to cut the width; the label is measured there in this same
  // font.
  const QString title = QFontMetricsF(GalleryStyle::metadata())
                            .elidedText(revealTitle(), Qt::ElideMiddle, parts.reveal.width());
  painter.drawText(parts.reveal, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, title);
  painter.restore();
}

} // namespace pelorin
