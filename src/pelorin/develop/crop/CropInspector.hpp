#pragma once

// The crop panel of the develop inspector while a crop is open. From top to bottom: a small live
// picture of the cropped result, the ratio row (ratio menu, portrait/landscape flip, ratio lock),
// the straightening row, the level tool with the quarter turns, and the four crop margins in a
// collapsible group "裁切边距" (collapsed each time the panel is made). Every control acts on the
// open crop session; the sliders are the inspector's standard rows, whose values pass the
// session's crop constraints and whose typed values preview through the session.
//
// The whole panel is disabled until the original's size is known and the picture has come.

#include "ostrel/model/Models.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pelorin {

class AdjustmentRow;
class CropChoice;
class CropSurface;

class CropInspector : public QWidget {
  Q_OBJECT

public:
  explicit CropInspector(QWidget* parent = nullptr);

  void setSession(std::shared_ptr<CropSession> session);
  // The picture of the whole photo without crop, vignette and graduated mask (none until the
  // develop screen has it).
  void setImage(const std::optional<QImage>& image);
  // The crop mode's latest live preview.
  void setProcessed(std::optional<AdjustmentFrame> processed);
  // The inspector's compact layout (a low screen): tighter spacing, a smaller picture.
  void setCompact(bool compact);

  // The ratio's title for the box shown: "3 × 2" reads "2 × 3" for a portrait box.
  static QString aspectTitle(CropAspect aspect, const CropSession& session);
  // The quarter turns, keeping the crop on the same part of the picture.
  static ostrel::Recipe turnedLeft(ostrel::Recipe recipe);
  static ostrel::Recipe turnedRight(ostrel::Recipe recipe);

  CropSurface* preview() const { return preview_; }
  CropChoice* aspectPicker() const { return aspects_; }
  QPushButton* flipButton() const { return flip_; }
  QPushButton* lockButton() const { return lock_; }
  QPushButton* levelButton() const { return level_; }
  QPushButton* leftButton() const { return turnLeft_; }
  QPushButton* rightButton() const { return turnRight_; }
  QPushButton* marginsToggle() const { return marginsToggle_; }
  QWidget* margins() const { return margins_; }
  QLabel* turnText() const { return turnText_; }
  AdjustmentRow* row(Adjustment parameter) const;

private:
  AdjustmentRow* adjustment(Adjustment parameter);
  void refresh();
  void setPrecision(bool expanded);
  void applyLayout();
  void updateLevel();

  std::shared_ptr<CropSession> session_;
  QMetaObject::Connection changed_;
  bool hasImage_ = false;
  bool compact_ = false;
  bool precision_ = false;

  QVBoxLayout* column_;
  QWidget* previewBox_;
  CropSurface* preview_;
  CropChoice* aspects_;
  QPushButton* flip_;
  QPushButton* lock_;
  QPushButton* level_;
  QLabel* turnText_;
  QPushButton* turnLeft_;
  QPushButton* turnRight_;
  QPushButton* marginsToggle_;
  QWidget* margins_;
  QVBoxLayout* marginColumn_;
  std::vector<AdjustmentRow*> rows_;
};

} // namespace pelorin
