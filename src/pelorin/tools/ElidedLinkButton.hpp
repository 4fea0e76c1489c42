#pragma once

// A link-style button whose one-line title shortens itself in the middle to the width it gets
// ("/Volumes/Card/…/IMG_0042.CR3"), with the whole title as its help tip and accessible name:
// the path buttons of the tool sheets. Accent text without a bezel, the pointing hand, the focus
// by Tab only. The title is foreign text and is never read as markup.

#include <QPushButton>

namespace pelorin {

class ElidedLinkButton : public QPushButton {
  Q_OBJECT

public:
  explicit ElidedLinkButton(const QString& title, QWidget* parent = nullptr);

  // The title as painted now, shortened or whole.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace pelorin
