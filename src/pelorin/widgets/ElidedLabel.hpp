#pragma once

// One line of plain text that shortens itself in the middle ("IMG_…_0042.CR3") to the width it
// is given, never wrapping. Its preferred width is the whole text's, its minimum a few
// characters, so a row gives it what is left. Foreign texts (file names, paths, collection
// names) are shown as they are, never read as rich text.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

namespace pelorin {

// The width one line of `text` needs in `font` so that shortening it to that width keeps it
// whole.
int wholeTextWidth(const QFont& font, const QString& text);
// `text` on one line in `font`, shortened in the middle to `width` when it does not fit.
QString elidedMiddle(const QFont& font, const QString& text, qreal width);

class ElidedLabel : public QWidget {
  Q_OBJECT

public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setColor(const QColor& color);
  // The text as painted now, shortened or whole.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // The whole text's width, measured once per text and font: layouts ask for the size hints
  // several times before the first paint, and each measure shapes the text again.
  int wholeWidth() const;

  QString text_;
  QColor color_;
  mutable std::optional<int> wholeWidth_;
};

} // namespace pelorin
