#pragma once

// The library search field of the filter bar: a magnifying glass, a plain text field and, while
// the query is not empty, a clear button, on a dark rounded plate (28 px tall, 120 to 176 px
// wide) ringed in the accent colour while the field has the focus. Every keystroke writes the
// query through the workspace's filter binding (stored and refreshed at once); the clear button
// writes the empty text the same way. Escape and Return only give the focus up; the query stays.

#include <QFrame>
#include <QLineEdit>
#include <QVariantAnimation>

namespace pelorin {

class PlainButton;
class Workspace;

// The text field itself: Escape and Return end the typing by giving the focus up.
class SearchField : public QLineEdit {
  Q_OBJECT

public:
  using QLineEdit::QLineEdit;

Q_SIGNALS:
  void focusChanged(bool focused);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class SearchBox : public QFrame {
  Q_OBJECT

public:
  explicit SearchBox(Workspace& workspace, QWidget* parent = nullptr);

  SearchField* field() const { return field_; }
  PlainButton* clearButton() const { return clear_; }
  // How far the focus ring has faded in, 0 to 1.
  qreal ring() const { return ring_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void showQuery();
  void focusChanged(bool focused);
  void write(const QString& text);

  Workspace& workspace_;
  SearchField* field_;
  PlainButton* clear_;
  qreal ring_ = 0;
  QVariantAnimation fade_;
};

} // namespace pelorin
