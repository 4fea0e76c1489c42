#pragma once

// The precise slider of an inspector row: one develop parameter's value, a double over the
// parameter's range, drawn by itself (a thin track, the span from zero to the value, a zero tick
// and a round knob; colour tracks for temperature and tint).
//
// Mouse: only the left button acts. A press away from the knob jumps to the pointer, then the
// press drags; Alt or Shift held at the press makes the whole drag fine (a tenth as far,
// unrounded) and skips the jump. Alt is accepted besides Shift because many window managers keep
// Alt-drag for moving windows. A double click resets to 0. Every press first takes the keyboard
// focus away from the window's focused control, so typing in a value field is committed before
// the slider acts.
//
// Keys (the slider takes the focus by Tab only, so a click never steals the arrow keys of the
// library): the arrows step the value through the parameter's `nudged` (Shift ten times, Alt a
// tenth); Return, Enter and Escape give the focus up.
//
// Every change the user makes is handed to `commit` at once; setting the value from outside
// commits nothing.

#include "pelorin/workspace/Adjustment.hpp"

#include <QWidget>
#include <functional>
#include <optional>

namespace pelorin {

class PrecisionSlider : public QWidget {
  Q_OBJECT

public:
  using Commit = std::function<void(double)>;

  // The track leaves this much room at each end, so the knob is never cut off.
  static constexpr double trackInset = 6;
  // A press closer than this to the knob's centre grabs the knob instead of jumping.
  static constexpr double knobGrab = 6;

  explicit PrecisionSlider(QWidget* parent = nullptr);

  Adjustment parameter() const { return parameter_; }
  // Also sets the range to the parameter's.
  void setParameter(Adjustment parameter);
  double minimum() const { return lowerBound(parameter_); }
  double maximum() const { return upperBound(parameter_); }

  double value() const { return value_; }
  // Shows `value` without committing it.
  void setValue(double value);

  // Drawn as active (a brighter track, a larger knob) while the pointer is over the row.
  bool isHovering() const { return hovering_; }
  void setHovering(bool hovering);

  void setCommit(Commit commit);

  bool isDragging() const { return drag_.has_value(); }

  // Steps the value by `steps` key presses, as the arrow keys do, and commits a change. Returns
  // whether the slider is enabled.
  bool step(int steps, StepModifiers modifiers = {});

  // Changes the value as the user does: when enabled and `value` differs from the shown one,
  // shows it and commits it.
  void adjust(double value);

  // The horizontal extent that positions and fractions are measured on.
  QRectF track() const;
  // The x of a value on the track (clamped to the track's ends).
  double position(double value) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  struct Drag {
    double startX;
    double startValue;
    bool fine;
  };

  bool acceptsPress(const QMouseEvent& event);

  Adjustment parameter_ = Adjustment::exposure;
  double value_ = 0;
  bool hovering_ = false;
  Commit commit_ = [](double) {};
  std::optional<Drag> drag_;
};

} // namespace pelorin
