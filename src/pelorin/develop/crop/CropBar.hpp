#pragma once

// The bottom bar of crop mode, in place of the develop bar: the guide picker, the opacity of the
// shade outside the box, and the crop's output size in pixels once the original's size is known.
// Every control acts on the open crop session at once.

#include <QWidget>
#include <memory>

class QLabel;
class QSlider;

namespace pelorin {

class CropChoice;
class CropSession;

class CropBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int barHeight = 44;

  explicit CropBar(QWidget* parent = nullptr);

  // The open crop the bar shows and changes; none shows nothing.
  void setSession(std::shared_ptr<CropSession> session);

  CropChoice* guidePicker() const { return guides_; }
  QSlider* maskSlider() const { return mask_; }
  // "6000 × 4000 px", hidden while the size is unknown.
  QLabel* pixelSize() const { return pixels_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void refresh();

  std::shared_ptr<CropSession> session_;
  QMetaObject::Connection changed_;
  CropChoice* guides_;
  QSlider* mask_;
  QLabel* pixels_;
};

} // namespace pelorin
