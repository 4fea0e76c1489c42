/*
 * Lays out two pickers at the ends of a bar with a status label and a caption between them, and
 * translates between picker indexes and booleans. State comes in through show, which sets all the
 * children at once; a user's pick goes out as a signal and is not stored here beyond the picker
 * itself.
 */
#include "pelorin/develop/DevelopBar.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace pelorin {

// The capture line: secondary text of 11 points, one line, truncated in the middle.
class DevelopBar::Caption : public QWidget {
public:
  explicit Caption(QWidget* parent) : QWidget(parent) {
    QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    small.setPointSizeF(11);
    setFont(small);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(20);
  }

  void setText(const QString& text) {
    if (text == text_) {
      return;
    }
    text_ = text;
    setToolTip(text.isEmpty() ? QString() : text);
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to be told to measure again.
    updateGeometry();
    update();
  }

  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 2, 20}; }
  // Far narrower than the hint, so a long line can be squeezed and elided instead of widening the
  // bar.
  QSize minimumSizeHint() const override { return {24, 20}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Palette::secondary());
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignCenter, shown);
  }

private:
  QString text_;
};

DevelopBar::DevelopBar(QWidget* parent)
    : QWidget(parent), zoom_(new SegmentedControl({QStringLiteral("适合"), QStringLiteral("100%")},
                                                  QStringLiteral("缩放"), this)),
      compare_(new SegmentedControl({QStringLiteral("原图"), QStringLiteral("调整后")},
                                    QStringLiteral("对照"), this)),
      updating_(new QLabel(QStringLiteral("正在显影"), this)), caption_(new Caption(this)) {
  setFixedHeight(barHeight);
  zoom_->setFixedSize(116, 22);
  compare_->setFixedSize(116, 22);
  // Set before the signals are connected, so the initial choice is not reported as a pick.
  compare_->setCurrent(1);
  QFont caption = font();
  caption.setPointSizeF(10);
  updating_->setFont(caption);
  QPalette colours = updating_->palette();
  colours.setColor(QPalette::WindowText, Palette::secondary());
  updating_->setPalette(colours);
  updating_->hide();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(12);
  row->addWidget(zoom_);
  row->addStretch(1);
  row->addWidget(updating_);
  row->addWidget(caption_, 0);
  // Matches the stretch before the label, so the label and caption share the free space equally on
  // both sides. While hidden, the label takes no room.
  row->addStretch(1);
  row->addWidget(compare_);

  connect(zoom_, &SegmentedControl::currentChanged, this,
          [this](int index) { Q_EMIT actualPixelsPicked(index == 1); });
  // The order is the reverse of the zoom picker's: here index 0 means true, the original, while
  // there index 1 means true, actual pixels.
  connect(compare_, &SegmentedControl::currentChanged, this,
          [this](int index) { Q_EMIT originalPicked(index == 0); });
}

void DevelopBar::show(bool actualPixels, bool original, const QString& info, bool updating) {
  zoom_->setCurrent(actualPixels ? 1 : 0);
  compare_->setCurrent(original ? 0 : 1);
  info_ = info;
  caption_->setText(info);
  updating_->setVisible(updating);
}

bool DevelopBar::isUpdating() const {
  // Asks whether the label itself was hidden, not whether it is on screen, so the answer holds
  // even while the bar or its window is not shown.
  return !updating_->isHidden();
}

void DevelopBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0.16f, 0.16f, 0.16f));
}

} // namespace pelorin
