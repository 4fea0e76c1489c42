#pragma once

// Paints the rows of the source list and knows where their parts lie: the headings (with the
// reveal button beside "存储位置"), folder rows (indent, disclosure chevron or an equal spacer,
// then the row itself) and collection rows. The list is padded 10 left and right and 12 at top
// and bottom, with 2 between rows; the heading "集合" gets 8 more on top below storage rows.

#include <QRectF>
#include <QStyledItemDelegate>

namespace pelorin {

class SourceList;
class SourceListModel;
struct SourceRow;

class SourceListDelegate : public QStyledItemDelegate {
public:
  static constexpr qreal sidePadding = 10;
  static constexpr qreal endPadding = 12;
  static constexpr qreal rowSpacing = 2;
  static constexpr qreal disclosureWidth = 18;
  static constexpr qreal chevronSize = 10;
  static constexpr qreal collectionsGap = 8;
  static constexpr qreal revealTrailing = 8;

  // The parts of one row, in viewport coordinates.
  struct Parts {
    QRectF content;    // the row's own 28 (or heading's 20) high area
    QRectF disclosure; // folders with children: the chevron button
    QRectF item;       // folders and collections: the clickable row
    QRectF reveal;     // the storage heading while a folder is hidden: the reveal button
  };

  SourceListDelegate(SourceList& list, SourceListModel& model);

  // Where the parts of row `index` lie when the row occupies `rect`.
  Parts parts(int index, const QRect& rect) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  void paintFolder(QPainter& painter, int index, const Parts& parts) const;
  void paintStorageHeading(QPainter& painter, const Parts& parts) const;
  // The reveal button's label: the hidden folder's title.
  QString revealTitle() const;

  SourceList& list_;
  SourceListModel& model_;
};

} // namespace pelorin
