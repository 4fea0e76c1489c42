#pragma once

// The crop tool of the develop inspector, in the crop panel's place in the list of sections: a
// button that opens the crop (and closes it again while one is open), showing the crop key on a
// chip, and the crop reset beside it. The heading turns to the accent colour while a crop is
// open. The tool only signals; the inspector opens, closes and resets.

#include <QWidget>

namespace pelorin {

class InspectorDisclosure;
class InspectorIconButton;

class InspectorCropTool : public QWidget {
  Q_OBJECT

public:
  static constexpr int rowHeight = 44;
  static constexpr int buttonHeight = 36;

  explicit InspectorCropTool(QWidget* parent = nullptr);

  void setCropping(bool cropping);
  void setResetEnabled(bool enabled);

  InspectorDisclosure* button() const { return button_; }
  InspectorIconButton* resetButton() const { return reset_; }

Q_SIGNALS:
  void clicked();
  void resetClicked();

private:
  InspectorDisclosure* button_;
  InspectorIconButton* reset_;
};

} // namespace pelorin
