#pragma once

// The develop page of the window: the workspace's current photo large on a dark canvas, a bottom
// bar to switch between fit and 100 % and between the developed photo and its unedited original,
// the failure view with retry and relink, and the inspector column at the right (276 points).
// While a crop is open the canvas area holds the crop editor's slot instead, with the crop bar
// below.
//
// The screen is built by the library view while the workspace is developing and keeps its state
// (preview, drafts, failure, retry) while the user moves from photo to photo; its rules drop
// what belongs to another photo. It never touches the catalog: it reads the current photo and
// changes it only through the workspace's recipe binding, whose writes run the edit pipeline.
//
// Whenever an input changes (the photo or its recipe, the modes, the crop, the screen's size, a
// typed value, an image of the loader) the screen evaluates its rules (DevelopRules) once per
// turn of the event loop: it derives the preview request, hands a new one to the loader
// (DevelopLoader), decides what the canvas shows, and reports to the workspace which photo is
// displayed (`displayedID`) and which is ready (`readyID`, the edit gate). A volume mounted or
// unmounted renders the photo again (the retry counter goes up), so a reconnected drive brings
// its originals back and an ejected one turns them into offline failures.

#include "pelorin/develop/DevelopLoader.hpp"
#include "pelorin/develop/DevelopRules.hpp"
#include "pelorin/kit/CoalescedSignal.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QImage>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace pelorin {

class CropSession;
class DevelopBar;
class DevelopCanvas;
class DevelopInspector;
class GradientOverlay;
class PreviewFailureView;
class VolumeMonitor;
class Workspace;

class DevelopView : public QWidget {
  Q_OBJECT

public:
  struct Services {
    // Where the images come from; the loader's clock defaults to the workspace's.
    DevelopLoader::Services loader;
    // Mounts and unmounts render the photo again; none watches nothing.
    VolumeMonitor* volumes = nullptr;
  };

  explicit DevelopView(Workspace& workspace, QWidget* parent = nullptr);
  DevelopView(Workspace& workspace, Services services, QWidget* parent = nullptr);
  // Cancels the loads and both live previews.
  ~DevelopView() override;

  // ---- State, for the inspector, tests and benchmarks.

  // The request of the last evaluation.
  const std::optional<PreviewRequest>& request() const { return request_; }
  int retry() const { return retry_; }
  // Renders the photo again (the retry button, a volume change).
  void raiseRetry();
  // The value an inspector control shows without having committed it.
  const std::optional<DevelopEntry>& entry() const { return entry_; }
  void setEntry(std::optional<DevelopEntry> entry);
  // What the canvas area shows since the last evaluation.
  CanvasContent content() const { return content_; }
  // Evaluates now instead of at the end of the turn.
  void evaluate();

  // Whether the graduated-mask overlay is wanted on the picture (the inspector's mask toggle,
  // held by the inspector with the rest of its view state); showing another photo turns it off.
  // It shows only while the inspector's mask section is expanded (in the normal collapse set),
  // no crop is open, the original is not shown and the photo is ready for edits.
  bool showMask() const;
  void setShowMask(bool show);
  // The overlay over the picture; it moves the boundary of the recipe's graduated mask.
  GradientOverlay* maskOverlay() const { return maskOverlay_; }

  DevelopLoader& loader() { return loader_; }
  DevelopCanvas* canvas() const { return canvas_; }
  DevelopBar* bar() const { return bar_; }
  PreviewFailureView* failureView() const { return failureView_; }
  DevelopInspector* inspector() const { return inspector_; }
  QLabel* loadingIndicator() const { return loading_; }

Q_SIGNALS:
  void showMaskChanged(bool show);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void build();
  void connectWorkspace();
  DevelopInputs inputs(const ostrel::Photo& photo) const;
  void showNothing();
  void showContent(CanvasContent content, const DevelopDisplay& shown,
                   const std::optional<QImage>& fallback, const PreviewRequest& request);
  void report(const ostrel::Uuid& photo, const DevelopDisplay& shown, bool hasFallback);
  void followCrop(const ostrel::Recipe& shownRecipe, const DevelopDisplay& shown);
  void previewTyped(const ostrel::Uuid& id, Adjustment parameter, ostrel::ColorMixer::Band band,
                    std::optional<double> value);
  void buildInspector();
  void warmUp();
  void placeMaskOverlay(const DevelopInputs& in);

  Workspace& workspace_;
  Services services_;
  DevelopLoader loader_;
  CoalescedSignal evaluation_;

  // View state.
  std::optional<DevelopEntry> entry_;
  int retry_ = 0;
  std::optional<PreviewRequest> request_;
  std::optional<ImageKey> fallbackKey_;
  std::optional<ostrel::Uuid> photoID_;
  std::optional<ostrel::Recipe> shownRecipe_;
  // What the inspector last showed: the bound recipe and the previewed one while typing.
  std::optional<std::pair<ostrel::Recipe, std::optional<ostrel::Recipe>>> inspected_;
  CanvasContent content_ = CanvasContent::nothing;
  // No crop is open and nothing bridges the end of one.
  bool cropIdle_ = true;

  // Widgets.
  QStackedLayout* stack_ = nullptr;
  DevelopCanvas* canvas_ = nullptr;
  PreviewFailureView* failureView_ = nullptr;
  QLabel* loading_ = nullptr;
  QWidget* blank_ = nullptr;
  DevelopBar* bar_ = nullptr;
  QWidget* cropBar_ = nullptr;
  DevelopInspector* inspector_ = nullptr;
  GradientOverlay* maskOverlay_ = nullptr;
};

} // namespace pelorin
