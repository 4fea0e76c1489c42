#pragma once

// The inspector column of the develop screen, 276 points wide and as tall as the screen. From
// top to bottom: a header with the title "直方图", the place of the preset menu and the R G B
// legend; the histogram of the image on the canvas; a scrolling list with one collapsible
// section per develop panel (light, colour, the crop tool in the crop panel's place, tone curve,
// colour mixer, detail, graduated mask); and a bottom bar with copy, paste and reset of the
// whole recipe, or, while a crop is open, the crop's own actions.
//
// The screen feeds it (photo and recipe binding, availability, paste, histogram, the open crop,
// the recipe it previews) and it writes the photo's recipe only through that binding, whose
// writes are edits of the photo through the workspace; typed values that are not committed go
// back to the screen through `Actions::preview` and return here as the previewed recipe.
//
// View state (which panels are collapsed, the mask shown on the picture, the mixer's band) lives
// here for the life of the screen and is never stored. Low screens tighten the layout (see
// InspectorRules); an open crop on a screen below 720 points uses its own collapse set.
//
// While the inspector is unavailable (no preview of the photo, a failure, the original shown)
// nothing in it can change the recipe: section contents, resets, the mask toggle, the crop tool,
// paste, reset all and the preset menu are disabled. Copying and collapsing stay possible.
//
// The preset menu, the crop panel and the crop actions are made elsewhere and plugged in with
// `setPresetMenu` and `setCropParts`; until then their places stay empty and the rest works.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/develop/InspectorRules.hpp"
#include "pelorin/develop/InspectorSection.hpp"
#include "pelorin/kit/Binding.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"
#include "pelorin/previews/Histogram.hpp"

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace pelorin {

class AdjustmentRow;
class BandPicker;
class HistogramView;
class ToneGraph;
class CropSession;
class InspectorCropTool;

class DevelopInspector : public QWidget {
  Q_OBJECT

public:
  static constexpr int columnWidth = 276;
  static constexpr int barHeight = 44;

  // What the inspector calls on the screen.
  struct Actions {
    std::function<void()> copy;
    std::function<void()> paste;
    std::function<void()> beginCrop;
    std::function<void(std::shared_ptr<CropSession>, bool apply)> finishCrop;
    // A typed value for live preview; none ends that entry.
    InspectorSection::Preview preview;
  };

  // What the crop panel is given besides its session, at every update of the screen. The
  // inspector keeps its own (shared) copies: the screen's images may be gone by the next update.
  struct CropPanelInputs {
    std::optional<QImage> cropImage;      // the picture the crop editor works on, if known
    std::optional<AdjustmentFrame> frame; // the crop's latest live frame, if any
    bool compact = false;
  };
  // The crop's own views, made for each crop that opens and dropped when it closes.
  struct CropParts {
    // The crop panel under the crop tool.
    std::function<QWidget*(const std::shared_ptr<CropSession>&, QWidget* parent)> panel;
    std::function<void(QWidget* panel, const CropPanelInputs&)> updatePanel;
    // The crop actions in place of the bottom bar; `finish` closes the crop, applying it or not.
    std::function<QWidget*(const std::shared_ptr<CropSession>&,
                           std::function<void(bool apply)> finish, QWidget* parent)>
        actions;
  };

  explicit DevelopInspector(Actions actions, QWidget* parent = nullptr);
  ~DevelopInspector() override;

  // ---- Inputs.

  // Another photo: every section's content is made anew on its binding, and the mask is no
  // longer shown.
  void setPhoto(const ostrel::Uuid& photo, Binding<ostrel::Recipe> recipe);
  // Shows the bound recipe again, with `proposed` (the recipe the screen previews while a typed
  // value is pending) on the sliders and the tone graph.
  void refresh(const std::optional<ostrel::Recipe>& proposed = std::nullopt);
  void setUnavailable(bool unavailable);
  void setPasteAvailable(bool available);
  void setHistogram(const std::optional<Histogram>& histogram);
  const std::optional<Histogram>& histogram() const { return histogram_; }
  void setCropping(std::shared_ptr<CropSession> session);
  void setCropInputs(const QImage* cropImage, const AdjustmentFrame* frame);

  // ---- Places filled from elsewhere.

  // The preset menu in the header; the inspector disables it while locked or cropping.
  void setPresetMenu(QWidget* menu);
  QWidget* presetMenu() const { return presetMenu_; }
  void setCropParts(CropParts parts);

  // ---- View state.

  const InspectorState& state() const { return state_; }
  void setShowMask(bool shown);
  // The mixer's band; its rows are made anew (the band picker writes here).
  void setBand(ostrel::ColorMixer::Band band);
  // Collapses every panel of the compact crop set again (the screen, once a crop has ended).
  void resetCompactCropCollapsed();
  // What clicking a section's header does: flips the panel in the set in force.
  void toggle(AdjustmentGroup group);

  bool isLocked() const { return unavailable_; }
  bool isCompact() const;
  bool isCollapsed(AdjustmentGroup group) const;
  // Compatibility with the earlier column's tests: unavailable means locked.
  bool isUnavailable() const { return unavailable_; }

  // ---- Parts, for the screen, tests and benchmarks.

  InspectorSection* section(AdjustmentGroup group) const;
  InspectorCropTool* cropTool() const { return cropTool_; }
  QWidget* cropPanel() const { return cropPanel_; }
  QWidget* cropActions() const { return cropActions_; }
  // The row of a parameter in its section, while the section's content exists.
  AdjustmentRow* row(Adjustment parameter) const;
  HistogramView* histogramView() const { return histogramView_; }
  // The curve section's tone graph and the mixer section's band picker, while their contents
  // exist.
  ToneGraph* toneGraph() const;
  BandPicker* bandPicker() const;
  QScrollArea* list() const { return list_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* pasteButton() const { return paste_; }
  QPushButton* resetButton() const { return reset_; }

Q_SIGNALS:
  // The pointer entered the column (the screen warms up the draft renderer).
  void entered();
  // Whether the mask is shown on the picture changed.
  void showMaskChanged(bool shown);
  // The mask section was collapsed or expanded: the overlay follows.
  void maskChanged();

protected:
  void enterEvent(QEnterEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QWidget* buildHeader();
  QWidget* buildList();
  QWidget* buildBar();
  InspectorSection::Content content(AdjustmentGroup group);
  void rebuild(InspectorSection* section);
  void updateLayout();
  void updateEnabled();
  void clickCrop();
  void resetCrop();
  void resetSection(AdjustmentGroup group);
  void resetAll();
  void write(const ostrel::Recipe& recipe);
  void openCropParts();
  void closeCropParts();
  bool cropping() const { return cropping_ != nullptr; }

  Actions actions_;
  CropParts cropParts_;
  InspectorState state_;
  Binding<ostrel::Recipe> recipe_;
  std::optional<ostrel::Uuid> photo_;
  std::optional<ostrel::Recipe> proposed_;
  std::optional<Histogram> histogram_;
  std::shared_ptr<CropSession> cropping_;
  CropPanelInputs cropInputs_;
  bool unavailable_ = true;
  bool pasteAvailable_ = false;

  QHBoxLayout* headerRow_ = nullptr;
  QWidget* presetSlot_ = nullptr;
  QWidget* presetMenu_ = nullptr;
  HistogramView* histogramView_ = nullptr;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* cropItem_ = nullptr;
  InspectorCropTool* cropTool_ = nullptr;
  QWidget* cropPanel_ = nullptr;
  std::array<InspectorSection*, allAdjustmentGroups.size()> sections_{};
  QStackedLayout* bottom_ = nullptr;
  QWidget* bar_ = nullptr;
  QWidget* cropBar_ = nullptr;
  QWidget* cropActions_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* paste_ = nullptr;
  QPushButton* reset_ = nullptr;
};

} // namespace pelorin
