/*
 * Mirrors an operation's state into a row made of a spinner and a text. Both signals of the
 * operation lead to one refresh, which reads the state anew and sets the text, tooltip and
 * visibility together. The text widget keeps the whole message beside a version fitted to its
 * present width, refits it on a new message or a resize, and paints it line by line.
 */
#include "pelorin/cloud/CloudStatusBar.hpp"

#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/tools/TextFit.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

namespace pelorin {

namespace {

constexpr int maxLines = 2;
// The width the text asks for before it wraps: a status line shares its row with buttons.
constexpr int preferredWidth = 360;
constexpr int leastWidth = 80;

} // namespace

// The message painted as plain text (never markup), fitted to its width on at most two lines.
class CloudStatusBar::MessageText final : public QWidget {
public:
  explicit MessageText(QWidget* parent) : QWidget(parent) {
    setFont(SheetControls::calloutFont());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  void setMessage(const QString& message) {
    message_ = message;
    fitted_ = fit(width());
    // The new message may need another number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
  }

  const QString& fitted() const { return fitted_; }

  QSize sizeHint() const override {
    // The extra pixel leaves room beyond the measured advance. A message 500 pixels wide asks for
    // 360 and one 20 pixels wide for 80.
    const int width =
        std::clamp(fontMetrics().horizontalAdvance(message_) + 1, leastWidth, preferredWidth);
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {leastWidth, heightForWidth(leastWidth)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // Fitted lines are separated by newlines, so one newline means two lines; an empty message
    // still takes the height of one.
    const auto lines = std::max<qsizetype>(1, fit(width).count(u'\n') + 1);
    return static_cast<int>(lines) * fontMetrics().lineSpacing();
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    fitted_ = fit(width());
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Palette::orange());
    const int line = fontMetrics().lineSpacing();
    int top = 0;
    for (const QString& text : fitted_.split(u'\n')) {
      painter.drawText(QRect(0, top, width(), line), Qt::AlignLeft | Qt::AlignVCenter, text);
      top += line;
    }
  }

private:
  QString fit(int width) const {
    return message_.isEmpty()
               ? QString()
               : fitLines(message_, font(), std::max(width, 1), maxLines, Qt::ElideRight);
  }

  QString message_;
  QString fitted_;
};

CloudStatusBar::CloudStatusBar(CloudOperation& operation, QWidget* parent)
    : QWidget(parent), operation_(&operation), spinner_(new SheetControls::Spinner(this)),
      text_(new MessageText(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(spinner_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  connect(&operation, &CloudOperation::busyChanged, this, [this] { refresh(); });
  connect(&operation, &CloudOperation::messageChanged, this, [this] { refresh(); });
  refresh();
}

QString CloudStatusBar::shownText() const {
  return text_->fitted();
}

void CloudStatusBar::refresh() {
  // The guarded pointer is null once the operation has been destroyed; the bar then counts as idle
  // without a message and hides.
  const bool busy = operation_ && operation_->busy();
  const QString message = operation_ && operation_->message() ? *operation_->message() : QString();
  spinner_->setVisible(busy);
  text_->setMessage(message);
  text_->setVisible(!message.isEmpty());
  // The conversion escapes the message, since a tooltip would show text that looks like markup as
  // rich text.
  setToolTip(message.isEmpty() ? QString() : Qt::convertFromPlainText(message));
  setAccessibleName(message);
  setVisible(busy || !message.isEmpty());
}

} // namespace pelorin
