/*
 * Wraps a text and, when it needs too many lines, searches by halving for the longest shortened
 * form that wraps within the limit. Each trial is laid out afresh with the ellipsis included, so
 * its width counts too.
 */
#include "pelorin/tools/TextFit.hpp"

#include <QStringList>
#include <QTextLayout>

namespace pelorin {

namespace {

// The text broken into lines of at most `width` pixels.
QStringList wrapped(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The line holds no text until its width is set, so this comes before textStart and
    // textLength.
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

// `count` characters of `text` around "…": from the start, or half from each end.
QString shortened(const QString& text, int count, Qt::TextElideMode mode) {
  const QChar ellipsis(0x2026);
  if (mode != Qt::ElideMiddle) {
    int head = count;
    // Cutting between the halves of a surrogate pair would leave a broken character, so the head
    // gives up one unit.
    if (head > 0 && text.at(head - 1).isHighSurrogate()) {
      --head;
    }
    return text.left(head) + ellipsis;
  }
  // An odd count favours the head: 5 keeps 3 units in front and 2 behind.
  int head = (count + 1) / 2;
  int tail = count / 2;
  if (head > 0 && text.at(head - 1).isHighSurrogate()) {
    --head;
  }
  if (tail > 0 && text.at(text.size() - tail).isLowSurrogate()) {
    --tail;
  }
  return text.left(head) + ellipsis + text.right(tail);
}

} // namespace

QString fitLines(const QString& text, const QFont& font, int width, int lines,
                 Qt::TextElideMode mode) {
  QStringList whole = wrapped(text, font, width);
  if (whole.size() <= lines) {
    return whole.join(QLatin1Char('\n')).trimmed();
  }
  // The most characters that still fit, found by halving.
  int fits = 0;
  // The whole text is already known not to fit. With 10 characters the first trial keeps 5.
  int tooMany = static_cast<int>(text.size());
  while (tooMany - fits > 1) {
    const int middle = (fits + tooMany) / 2;
    if (wrapped(shortened(text, middle, mode), font, width).size() <= lines) {
      fits = middle;
    } else {
      tooMany = middle;
    }
  }
  return wrapped(shortened(text, fits, mode), font, width).join(QLatin1Char('\n')).trimmed();
}

} // namespace pelorin
