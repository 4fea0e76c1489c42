#pragma once

// The header bar of the gallery pages: its items in one row, vertically centred, 12 px apart,
// with 20 px of space at the left and right, exactly 52 px tall whatever it holds. It imposes no
// width; pages put a stretch among the items (leading items, stretch, trailing items).

#include <QWidget>

class QHBoxLayout;

namespace pelorin {

class GalleryHeader : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 52;
  static constexpr int itemSpacing = 12;
  static constexpr int sidePadding = 20;

  explicit GalleryHeader(QWidget* parent = nullptr);

  // Adds an item at the end of the row; the header takes it.
  void addWidget(QWidget* item);
  void addStretch();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

private:
  QHBoxLayout* row_;
};

} // namespace pelorin
