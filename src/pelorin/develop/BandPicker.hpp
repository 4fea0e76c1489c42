#pragma once

// The row of colour swatches in the inspector's colour-mixer section that chooses the band whose
// hue, saturation and lightness the section edits. One swatch per band, in the mixer's order;
// the chosen one is ringed. Clicking a swatch writes its band through the binding; the picker
// keeps no state of its own and shows what the binding reads (`refresh` after the owner changed
// it elsewhere).
//
// Each swatch is a button taking focus by Tab only, with the band's title as help tip and
// accessible name; the chosen swatch reports itself checked.

#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Binding.hpp"

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>

class QAbstractButton;

namespace pelorin {

// A band's title and colour.
struct BandSwatch {
  QString title;
  QColor colour;
};

class BandPicker : public QWidget {
  Q_OBJECT

public:
  using Band = ostrel::ColorMixer::Band;

  // The swatch's circle and the padding around it, and the least height of a swatch, in points.
  static constexpr int swatchDiameter = 14;
  static constexpr int swatchPadding = 3;
  static constexpr int swatchHeight = 26;
  static constexpr int spacing = 4;

  explicit BandPicker(QWidget* parent = nullptr);

  // The title ("红", "橙", … "洋红") and colour of a band.
  static BandSwatch swatch(Band band);

  void setBand(Binding<Band> band);
  // Shows the binding's band again.
  void refresh();

  QAbstractButton* button(Band band) const;

private:
  class Swatch;

  Binding<Band> band_;
  std::array<Swatch*, ostrel::ColorMixer::bands.size()> swatches_{};
};

} // namespace pelorin
