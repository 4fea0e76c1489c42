/*
 * Builds a row of painted, checkable buttons, one per band, and keeps their checked state in step
 * with a binding. A click writes the band through the binding if it differs, then refresh reads
 * the binding back and checks the matching swatch. The buttons are not grouped, so exclusivity
 * comes from refresh alone, which also runs at construction and when a binding is set.
 */
#include "pelorin/develop/BandPicker.hpp"

#include "pelorin/kit/Palette.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

namespace pelorin {

// One band's button: the band's colour in a circle, centred in a rectangle that takes all the
// width it is given and is clickable as a whole; the chosen band is ringed.
class BandPicker::Swatch : public QAbstractButton {
public:
  Swatch(Band band, QWidget* parent) : QAbstractButton(parent), band_(band) {
    const BandSwatch look = BandPicker::swatch(band);
    colour_ = look.colour;
    setToolTip(look.title);
    setAccessibleName(look.title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumSize(outer(), swatchHeight);
  }

  Band band() const { return band_; }

  QSize sizeHint() const override { return {outer(), swatchHeight}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Half the outer size: 14 + 2 * 3 = 20, so 10. The pen is centred on its path, so the 1.5 ring
    // is drawn at radius 9.25 and its outer edge ends at 10, clear of the disc's radius of 7.
    const qreal padded = outer() / 2.0;
    if (hasFocus()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::hover());
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(centre, swatchDiameter / 2.0, swatchDiameter / 2.0);
    if (isChecked()) {
      const qreal ring = 1.5;
      painter.setPen(QPen(Palette::primary(), ring));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(centre, padded - ring / 2, padded - ring / 2);
    }
  }

private:
  static int outer() { return swatchDiameter + 2 * swatchPadding; }

  Band band_;
  QColor colour_;
};

BandPicker::BandPicker(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  for (std::size_t index = 0; index < swatches_.size(); ++index) {
    const Band band = ostrel::ColorMixer::bands[index];
    auto* swatch = new Swatch(band, this);
    swatches_[index] = swatch;
    // Equal stretch shares the row's width evenly, so the clickable areas leave only the spacing
    // between them.
    row->addWidget(swatch, 1, Qt::AlignVCenter);
    connect(swatch, &QAbstractButton::clicked, this, [this, band] {
      if (band_ && band_.get() != band) {
        band_.set(band);
      }
      // Needed even when nothing was written: clicking a checkable button flips its own state, so
      // a click on the chosen swatch would otherwise leave it unchecked.
      refresh();
    });
  }
  refresh();
}

BandSwatch BandPicker::swatch(Band band) {
  switch (band) {
  case Band::red:
    return {QStringLiteral("红"), Palette::red()};
  case Band::orange:
    return {QStringLiteral("橙"), Palette::orange()};
  case Band::yellow:
    return {QStringLiteral("黄"), Palette::yellow()};
  case Band::green:
    return {QStringLiteral("绿"), Palette::green()};
  case Band::cyan:
    return {QStringLiteral("青"), Palette::cyan()};
  case Band::blue:
    return {QStringLiteral("蓝"), Palette::blue()};
  case Band::purple:
    return {QStringLiteral("紫"), Palette::purple()};
  case Band::magenta:
    // Magenta leaves the switch for the final return, which also gives a value outside the
    // enumerators a result. Its hue of 0.8333 is 300 degrees.
    break;
  }
  return {QStringLiteral("洋红"), QColor::fromHsvF(0.8333333333333334f, 0.85f, 1.0f, 1.0f)};
}

void BandPicker::setBand(Binding<Band> band) {
  band_ = std::move(band);
  refresh();
}

void BandPicker::refresh() {
  for (Swatch* swatch : swatches_) {
    // Without a binding no swatch is chosen, so a click leaves them all unchecked.
    const bool chosen = band_ && band_.get() == swatch->band();
    if (swatch->isChecked() != chosen) {
      swatch->setChecked(chosen);
    }
    swatch->update();
  }
}

QAbstractButton* BandPicker::button(Band band) const {
  for (Swatch* swatch : swatches_) {
    if (swatch->band() == band) {
      return swatch;
    }
  }
  return nullptr;
}

} // namespace pelorin
