#pragma once

// One develop parameter in the inspector: a title that resets it, a precise slider and a typed
// value field, side by side. The row edits the parameter's value inside the recipe it is bound
// to; a committed value is written to that binding once per step, and only when it changed.
// While the user types, the row reports the typed value for a live preview under an entry id
// instead of committing it; the owner may show an uncommitted value on the slider (`proposed`).
//
// The owner calls `refresh` when its recipe changed from elsewhere (undo, a preset, another
// photo); the row also reads the binding back after each write of its own.

#include "ostrel/model/Models.hpp"
#include "pelorin/develop/InspectorValueField.hpp"
#include "pelorin/kit/Binding.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QWidget>
#include <optional>

namespace pelorin {

class AdjustmentField;
class AdjustmentSlider;
class AdjustmentTitle;

class AdjustmentRow : public QWidget {
  Q_OBJECT

public:
  using Preview = InspectorValueField::Preview;

  // `band` picks the colour-mixer band of hue, intensity and lightness; the other parameters
  // ignore it.
  explicit AdjustmentRow(Adjustment parameter,
                         ostrel::ColorMixer::Band band = ostrel::ColorMixer::Band::red,
                         QWidget* parent = nullptr);

  Adjustment parameter() const { return parameter_; }
  ostrel::ColorMixer::Band band() const { return band_; }

  void setRecipe(Binding<ostrel::Recipe> recipe);
  // An uncommitted value the owner is previewing for this parameter; none to show the recipe's.
  void setProposed(std::optional<double> proposed);
  // Receives the typed values for live preview. It may be called on a later turn of the event
  // loop, after the row has gone, so it must not hold on to the row.
  void setPreview(Preview preview);

  // Shows the bound recipe's value again.
  void refresh();

  bool isHovering() const { return hovering_; }

  AdjustmentTitle* title() const { return title_; }
  AdjustmentSlider* slider() const { return slider_; }
  AdjustmentField* field() const { return field_; }

protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  double value() const;
  void write(double value);
  void setHovering(bool hovering);

  Adjustment parameter_;
  ostrel::ColorMixer::Band band_;
  Binding<ostrel::Recipe> recipe_;
  bool hovering_ = false;
  AdjustmentTitle* title_;
  AdjustmentSlider* slider_;
  AdjustmentField* field_;
};

} // namespace pelorin
