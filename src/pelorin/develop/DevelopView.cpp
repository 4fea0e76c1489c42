/*
 * Builds the develop screen and keeps its parts in step with the workspace through one function,
 * `evaluate`. Workspace, loader, live previews, inspector and widget events post `evaluation_`
 * rather than changing the picture themselves. Each pass reads the state anew, derives the wanted
 * request, restarts loader tasks where the request or fallback key changed, and passes the outcome
 * to the canvas, bars, inspector and workspace. Fields such as `request_`, `fallbackKey_`,
 * `photoID_` and `inspected_` remember the last pass, so unchanged work is not started again.
 */
#include "pelorin/develop/DevelopView.hpp"

#include "pelorin/develop/DevelopBar.hpp"
#include "pelorin/develop/DevelopCanvas.hpp"
#include "pelorin/develop/DevelopInspector.hpp"
#include "pelorin/develop/GradientOverlay.hpp"
#include "pelorin/develop/PresetMenu.hpp"
#include "pelorin/develop/PreviewFailureView.hpp"
#include "pelorin/develop/crop/CropActions.hpp"
#include "pelorin/develop/crop/CropBar.hpp"
#include "pelorin/develop/crop/CropInspector.hpp"
#include "pelorin/develop/crop/CropOverlay.hpp"
#include "pelorin/kit/Binding.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/VolumeMonitor.hpp"
#include "pelorin/widgets/Divider.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

namespace pelorin {

using ostrel::Photo;
using ostrel::Recipe;

namespace {

// The screen's background (white level 0.16) and the canvas area's (0.105).
QColor screenGrey() {
  return QColor::fromRgbF(0.16f, 0.16f, 0.16f);
}
QColor canvasGrey() {
  return QColor::fromRgbF(0.105f, 0.105f, 0.105f);
}

// A plain area filled with one colour.
QWidget* filled(QWidget* parent, const QColor& colour) {
  auto* area = new QWidget(parent);
  // A plain child widget does not paint its palette's window colour unless this is on.
  area->setAutoFillBackground(true);
  QPalette colours = area->palette();
  colours.setColor(QPalette::Window, colour);
  area->setPalette(colours);
  return area;
}

} // namespace

DevelopView::DevelopView(Workspace& workspace, QWidget* parent)
    : DevelopView(workspace, Services(), parent) {}

DevelopView::DevelopView(Workspace& workspace, Services services, QWidget* parent)
    : QWidget(parent), workspace_(workspace), services_(std::move(services)),
      loader_(
          [&] {
            // The services are copied so that a missing clock can be filled in from the workspace
            // without changing `services_`.
            DevelopLoader::Services made = services_.loader;
            if (!made.clock) {
              made.clock = workspace.services().clock;
            }
            return made;
          }(),
          this),
      evaluation_(this, [this] { evaluate(); }) {
  build();
  connectWorkspace();
  connect(&loader_, &DevelopLoader::changed, this, [this] { evaluation_.post(); });
  connect(&loader_.adjustments(), &AdjustmentPreview::frameChanged, this,
          [this] { evaluation_.post(); });
  connect(&loader_.cropPreview(), &AdjustmentPreview::frameChanged, this,
          [this] { evaluation_.post(); });
  // The monitor is optional. A volume change counts as a retry, so a photo that failed because its
  // drive was away is requested again.
  if (services_.volumes != nullptr) {
    connect(services_.volumes, &VolumeMonitor::changed, this, &DevelopView::raiseRetry);
  }
  // If the screen is not visible yet, this pass returns early and `showEvent` posts the next one.
  evaluation_.post();
}

// Cancels the tasks here, while the child widgets still exist; QWidget's destructor deletes those
// later.
DevelopView::~DevelopView() {
  loader_.stop();
}

// Makes the widgets once; later passes change their contents and visibility. Pages made without a
// parent get one when the stacked layout takes them in.
void DevelopView::build() {
  setAutoFillBackground(false);
  canvas_ = new DevelopCanvas;
  maskOverlay_ = new GradientOverlay;
  canvas_->setOverlay(maskOverlay_);
  failureView_ = new PreviewFailureView;
  loading_ = new QLabel(QStringLiteral("正在显影"));
  loading_->setAlignment(Qt::AlignCenter);
  QPalette secondary = loading_->palette();
  secondary.setColor(QPalette::WindowText, Palette::secondary());
  loading_->setPalette(secondary);
  blank_ = new QWidget;

  QWidget* canvasArea = filled(this, canvasGrey());
  stack_ = new QStackedLayout(canvasArea);
  stack_->setContentsMargins(0, 0, 0, 0);
  // The first page added becomes the current one, so the screen starts blank.
  for (QWidget* page : std::initializer_list<QWidget*>{blank_, canvas_, failureView_, loading_}) {
    stack_->addWidget(page);
  }

  bar_ = new DevelopBar(this);
  // The crop bar takes this place while a crop is open.
  cropBar_ = new CropBar(this);
  // A hidden widget takes no room in the layout, which lets the two bars share one place below the
  // canvas.
  cropBar_->hide();

  buildInspector();
  plugCropParts();

  auto* left = new QVBoxLayout;
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  left->addWidget(canvasArea, 1);
  left->addWidget(Divider::horizontal(this));
  left->addWidget(bar_);
  left->addWidget(cropBar_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addLayout(left, 1);
  row->addWidget(Divider::vertical(this));
  row->addWidget(inspector_);

  // The controls change the workspace and nothing here; its change signals then lead to an
  // evaluation that updates the canvas and the bar, so both show the workspace's state and not the
  // click.
  connect(canvas_, &DevelopCanvas::toggled, this,
          [this] { workspace_.setActualPixels(!workspace_.actualPixels()); });
  connect(bar_, &DevelopBar::actualPixelsPicked, this,
          [this](bool value) { workspace_.setActualPixels(value); });
  connect(bar_, &DevelopBar::originalPicked, this,
          [this](bool value) { workspace_.setOriginal(value); });
  connect(failureView_, &PreviewFailureView::retryClicked, this, &DevelopView::raiseRetry);
  connect(failureView_, &PreviewFailureView::relinkClicked, this,
          [this] { workspace_.reconnect(); });
  connect(inspector_, &DevelopInspector::entered, this, &DevelopView::warmUp);
  connect(inspector_, &DevelopInspector::maskChanged, this, [this] { evaluation_.post(); });
  // The toggle affects the overlay through an evaluation and is also passed on to whoever listens
  // to this screen.
  connect(inspector_, &DevelopInspector::showMaskChanged, this, [this](bool show) {
    evaluation_.post();
    Q_EMIT showMaskChanged(show);
  });
}

// Gives the inspector callbacks instead of the workspace itself. Copy, paste and crop go straight
// to the workspace; typed values come back to this screen, because an uncommitted value is kept in
// `entry_` and not in the photo.
void DevelopView::buildInspector() {
  DevelopInspector::Actions actions;
  actions.copy = [this] { workspace_.copyRecipe(); };
  actions.paste = [this] { workspace_.paste(); };
  actions.beginCrop = [this] { workspace_.beginCrop(); };
  actions.finishCrop = [this](std::shared_ptr<CropSession> session, bool apply) {
    workspace_.finishCrop(std::move(session), apply);
  };
  // Typed values may be reported after a row, or this screen, has gone.
  actions.preview = [self = QPointer<DevelopView>(this)](
                        const ostrel::Uuid& id, Adjustment parameter, ostrel::ColorMixer::Band band,
                        std::optional<double> value) {
    if (self) {
      self->previewTyped(id, parameter, band, value);
    }
  };
  inspector_ = new DevelopInspector(std::move(actions), this);
  // The preset menu reads the standard presets file and applies to the selection.
  auto* presets = new PresetMenu;
  presets->follow(workspace_);
  inspector_->setPresetMenu(presets);
}

// The inspector makes the crop panel and crop buttons through these functions, so it needs no
// knowledge of their classes. Each widget is made for one session, given to it on creation.
void DevelopView::plugCropParts() {
  DevelopInspector::CropParts parts;
  parts.panel = [](const std::shared_ptr<CropSession>& session, QWidget* parent) -> QWidget* {
    auto* panel = new CropInspector(parent);
    panel->setSession(session);
    return panel;
  };
  parts.updatePanel = [](QWidget* panel, const DevelopInspector::CropPanelInputs& inputs) {
    // The unchecked cast relies on `updatePanel` being given a widget that `parts.panel` made.
    auto* crop = static_cast<CropInspector*>(panel);
    crop->setImage(inputs.cropImage);
    crop->setProcessed(inputs.frame);
    crop->setCompact(inputs.compact);
  };
  parts.actions = [](const std::shared_ptr<CropSession>& session, std::function<void(bool)> finish,
                     QWidget* parent) -> QWidget* {
    auto* actions = new CropActions(parent);
    actions->setSession(session);
    actions->setFinish(std::move(finish));
    return actions;
  };
  inspector_->setCropParts(std::move(parts));
}

// Null while the inspector has no crop panel, or when the panel is of another class.
CropInspector* DevelopView::cropInspector() const {
  return qobject_cast<CropInspector*>(inspector_->cropPanel());
}

CropActions* DevelopView::cropActions() const {
  return qobject_cast<CropActions*>(inspector_->cropActions());
}

void DevelopView::connectWorkspace() {
  const auto later = [this] { evaluation_.post(); };
  // The list's element type is deduced from its entries, so a signal with a different signature
  // cannot join it and needs its own `connect`.
  for (auto changed :
       {&Workspace::photosChanged, &Workspace::selectionChanged, &Workspace::originalChanged,
        &Workspace::actualPixelsChanged, &Workspace::croppingChanged, &Workspace::clipboardChanged,
        &Workspace::readyIDChanged}) {
    connect(&workspace_, changed, this, later);
  }
}

// The retry counter is part of the request and of compatibility. Going from 0 to 1 therefore
// starts a new load, and also retires the old failure and takes the old preview off the screen
// until the new result or a fallback image comes.
void DevelopView::raiseRetry() {
  ++retry_;
  evaluation_.post();
}

// An equal entry posts nothing, so a control reporting the same value twice causes no extra pass.
void DevelopView::setEntry(std::optional<DevelopEntry> entry) {
  if (entry == entry_) {
    return;
  }
  entry_ = std::move(entry);
  evaluation_.post();
}

// Turns a value being typed into the screen's one uncommitted entry; no value means the typing
// with this id has ended. With no current photo an entry can still be ended, but none is made.
void DevelopView::previewTyped(const ostrel::Uuid& id, Adjustment parameter,
                               ostrel::ColorMixer::Band band, std::optional<double> value) {
  const Photo* photo = workspace_.current();
  if (!value) {
    // Only the entry's own end ends it; a later entry is never ended by an earlier one.
    if (entry_ && entry_->id == id) {
      setEntry(std::nullopt);
    }
    return;
  }
  if (photo == nullptr) {
    return;
  }
  // The value is set on a copy of the committed recipe, not on the previous entry, so two
  // controls' uncommitted values never add up. Storing the committed recipe as the base lets
  // `previewRecipe` ignore the entry once that recipe changes.
  Recipe shown = photo->recipe;
  key(parameter, band).set(shown, rounded(parameter, *value));
  setEntry(DevelopEntry{id, photo->id, photo->recipe, shown});
}

// Takes one snapshot for the whole pass. The size is that of the entire screen, inspector
// included, because `fitLimit` subtracts the inspector's width itself.
DevelopInputs DevelopView::inputs(const Photo& photo) const {
  DevelopInputs made;
  made.photo = photo;
  made.recipe = photo.recipe;
  made.entry = entry_;
  made.original = workspace_.original();
  made.actualPixels = workspace_.actualPixels();
  made.cropping = workspace_.cropping() != nullptr;
  made.retry = retry_;
  made.width = width();
  made.height = height();
  made.displayScale = devicePixelRatioF();
  return made;
}

// One pass from state to screen. The order of steps counts: the loader is told about a new request
// before its images are read, the crop views exist before content is chosen for them, and the
// workspace hears the result before the mask overlay is placed.
void DevelopView::evaluate() {
  // Hidden, or on its way out after develop was left (leaving cleared what it reported).
  if (!isVisible() || !workspace_.developing()) {
    return;
  }
  const Photo* current = workspace_.current();
  if (current == nullptr) {
    showNothing();
    return;
  }
  // Copied, because the pass calls back into the workspace and should not depend on its pointer
  // staying good.
  const Photo photo = *current;
  const DevelopInputs in = inputs(photo);
  const PreviewRequest wanted = previewRequest(in);
  const int fit = fitLimit(in.width, in.height, in.displayScale);
  // Drafts of a fitted picture come ready for painting in the canvas's area.
  loader_.adjustments().setScreenArea(wanted.limit ? std::optional(canvas_->screenArea())
                                                   : std::nullopt);
  // Calling `request` again for an equal request would cancel the load under way, so passes caused
  // by, say, a new draft frame must not reach it.
  if (!request_ || !(*request_ == wanted)) {
    request_ = wanted;
    // Worked out before the call, which may drop the preview.
    const bool exact = loader_.preview() && loader_.preview()->request == wanted;
    loader_.request(wanted, workspace_.neighbors(), exact);
  }
  // The overlay still holds the session of the last pass, which makes a changed crop visible here;
  // this test must come before `showCropViews` replaces the overlay.
  if ((cropOverlay_ != nullptr ? cropOverlay_->session() : nullptr) != workspace_.cropping()) {
    // A new crop's panel starts without the last crop's pictures and gets this evaluation's
    // below.
    inspector_->setCropInputs(nullptr, nullptr);
  }
  inspector_->setCropping(workspace_.cropping());
  if (photoID_ != photo.id) {
    photoID_ = photo.id;
    // The recipe binding belongs to the photo it was made for; the sections are made anew.
    inspector_->setPhoto(photo.id, workspace_.photoBinding());
    // Forces the `refresh` below, even if the new photo has the same recipe as the last one.
    inspected_.reset();
  }

  // These are references to the loader's own values, and `shown` points into them. Nothing may
  // replace them until the last use of `shown`.
  const DevelopImages images{loader_.preview(), loader_.adjustments().frame(),
                             loader_.cropPreview().frame(), loader_.failure(), loader_.delayed()};
  const DevelopDisplay shown = display(wanted, in.cropping, images);
  // Looked up without waiting, and just when neither a preview nor a failure fills the canvas.
  const std::optional<QImage> fallback =
      shown.wantsFallback ? loader_.fallback(wanted, fit) : std::nullopt;
  const ImageKey key = fallbackKey(wanted);
  // The key leaves out the limit, so a resize does not restart the search; a recipe change does.
  if (!fallbackKey_ || !(*fallbackKey_ == key)) {
    fallbackKey_ = key;
    loader_.seekFallback(wanted, shown.shown != nullptr || fallback.has_value());
  }

  // Must run before `showContent`, which uses `cropOverlay_` without a null check when a crop's
  // picture is to be shown.
  showCropViews();
  content_ = canvasContent(shown, in.cropping, fallback.has_value());
  showContent(content_, shown, fallback, wanted);
  bar_->setVisible(!in.cropping);
  bar_->show(in.actualPixels, in.original, captureText(photo, shown),
             updating(shown, fallback.has_value()));
  inspector_->setUnavailable(inspectorUnavailable(in.original, shown));
  inspector_->setPasteAvailable(workspace_.clipboard() && *workspace_.clipboard() != photo.recipe);
  inspector_->setHistogram(shown.histogram != nullptr ? std::optional(*shown.histogram)
                                                      : std::nullopt);
  inspector_->setCropInputs(
      shown.cropImage, loader_.cropPreview().frame() ? &*loader_.cropPreview().frame() : nullptr);
  const Recipe& showing = previewRecipe(in);
  // Pairs the committed recipe with the uncommitted one on show. The controls are refreshed when
  // either half changes, so a resize or a new frame leaves them alone.
  std::pair<Recipe, std::optional<Recipe>> inspected{photo.recipe, std::nullopt};
  if (entry_) {
    inspected.second = showing;
  }
  if (inspected_ != inspected) {
    inspector_->refresh(inspected.second);
    inspected_ = std::move(inspected);
  }
  // Sets the `readyID` that `placeMaskOverlay` reads further down in this pass.
  report(photo.id, shown, fallback.has_value());
  // May cancel the crop's live preview, whose frame `shown` can point to, so it follows the other
  // uses of `shown`.
  followCrop(showing, shown);
  placeMaskOverlay(in);
}

bool DevelopView::showMask() const {
  return inspector_->state().showMask;
}

void DevelopView::setShowMask(bool show) {
  inspector_->setShowMask(show);
}

// Shows the mask of the recipe on screen, uncommitted value included, while dragging its boundary
// writes to the photo's recipe through the binding. The binding is made anew on each pass that
// shows the overlay, so it follows a change of photo.
void DevelopView::placeMaskOverlay(const DevelopInputs& in) {
  const InspectorState& state = inspector_->state();
  const bool shown =
      maskOverlayShown({state.showMask, !state.collapsed.contains(AdjustmentGroup::mask),
                        in.cropping, in.original, workspace_.readyID() == in.photo.id});
  if (shown) {
    maskOverlay_->setMask(previewRecipe(in).adjustments().mask());
    Binding<Recipe> recipe = workspace_.photoBinding();
    maskOverlay_->setBoundary(
        Binding<double>{[recipe] { return key(Adjustment::boundary).get(recipe.get()); },
                        [recipe](const double& value) {
                          // The whole recipe is read at the moment of the change and written back
                          // with just the boundary replaced; a copy taken earlier would undo edits
                          // made since.
                          Recipe changed = recipe.get();
                          key(Adjustment::boundary).set(changed, value);
                          recipe.set(changed);
                        }});
  }
  canvas_->setOverlayVisible(shown);
}

void DevelopView::showNothing() {
  // Without this, returning to the same photo would look like an unchanged request and start no
  // load.
  request_.reset();
  canvas_->setOverlayVisible(false);
  content_ = CanvasContent::nothing;
  stack_->setCurrentWidget(blank_);
  canvas_->show(QImage(), false, std::nullopt, std::nullopt);
  inspector_->setUnavailable(true);
  inspector_->setHistogram(std::nullopt);
  // The workspace is told only when there is something to clear, since its `readyIDChanged` leads
  // back to `evaluate`.
  if (workspace_.displayedID()) {
    workspace_.setDisplayedID(std::nullopt);
  }
  if (workspace_.readyID()) {
    workspace_.setReadyID(std::nullopt);
  }
}

// Relies on `content` having been chosen by `canvasContent` from the same `shown` and `fallback`:
// each case uses its pointer or optional without testing it.
void DevelopView::showContent(CanvasContent content, const DevelopDisplay& shown,
                              const std::optional<QImage>& fallback,
                              const PreviewRequest& request) {
  const bool cropping = workspace_.cropping() != nullptr;
  canvas_->setInteractive(!cropping);
  switch (content) {
  case CanvasContent::failure:
    failureView_->show(*shown.failure, cropping);
    stack_->setCurrentWidget(failureView_);
    return;
  case CanvasContent::cropEditor:
    cropOverlay_->setImage(*shown.cropImage);
    stack_->setCurrentWidget(cropOverlay_);
    return;
  case CanvasContent::preview: {
    // A request without a limit is one for the 100 % view.
    const bool full = !request.limit;
    std::optional<QSize> pixels;
    std::optional<SharpSource> sharp;
    // A live frame is drawn at the size its finished render will have, so the picture does not
    // jump when that render replaces it. Fractions are rounded to whole pixels: 3999.6 becomes
    // 4000.
    if (const std::optional<ostrel::Size> size = livePixelSize(shown, full)) {
      pixels = QSize(static_cast<int>(std::lround(size->width)),
                     static_cast<int>(std::lround(size->height)));
    } else if (full && shown.live == nullptr && shown.shown->fullSize) {
      // The full-size preview's stand-in, sharpened region by region where it is seen.
      pixels = *shown.shown->fullSize;
      sharp = SharpSource{&loader_.worker(), shown.shown->request, *pixels};
    }
    // The recipe belongs to the image being drawn, which may lag behind the one requested.
    const Recipe& drawn = shown.live != nullptr ? shown.live->request.photo.recipe
                                                : shown.shown->request.photo.recipe;
    canvas_->show(*canvasImage(shown), full, pixels, drawn,
                  shown.live != nullptr ? shown.live->screen : QImage(), std::move(sharp));
    stack_->setCurrentWidget(canvas_);
    return;
  }
  case CanvasContent::fallback:
    canvas_->show(*fallback, false, std::nullopt, std::nullopt);
    stack_->setCurrentWidget(canvas_);
    return;
  case CanvasContent::loading:
    stack_->setCurrentWidget(loading_);
    return;
  case CanvasContent::nothing:
    stack_->setCurrentWidget(blank_);
    return;
  }
}

// Both values are compared before being set. Setting `readyID` can cause another evaluation, and
// the comparison lets that one end quietly instead of starting a further round.
void DevelopView::report(const ostrel::Uuid& photo, const DevelopDisplay& shown, bool hasFallback) {
  const std::optional<ostrel::Uuid> displayed = displayedValue(photo, shown, hasFallback);
  if (workspace_.displayedID() != displayed) {
    workspace_.setDisplayedID(displayed);
  }
  const std::optional<ostrel::Uuid> ready = readyValue(photo, shown);
  if (workspace_.readyID() != ready) {
    workspace_.setReadyID(ready);
  }
}

void DevelopView::followCrop(const Recipe& shownRecipe, const DevelopDisplay& shown) {
  const std::shared_ptr<CropSession>& session = workspace_.cropping();
  // Adjustments changed while cropping, typed values included, are passed to the session. The
  // first pass has no earlier recipe to compare with and passes nothing.
  if (session && shownRecipe_ && *shownRecipe_ != shownRecipe) {
    session->updateAdjustments(shownRecipe);
  }
  shownRecipe_ = shownRecipe;
  // Once no crop is open and nothing bridges its end, the crop's live preview goes.
  const bool idle = !session && !shown.bridge;
  // Acts on the change to idle and not on each idle pass. An applied crop's last frame therefore
  // survives as long as it bridges the wait for the new render.
  if (idle && !cropIdle_) {
    loader_.cropPreview().cancel();
    inspector_->resetCompactCropCollapsed();
  }
  cropIdle_ = idle;
}

// Makes the crop editor follow the workspace's session: at most one overlay is in use, and none
// without a session.
void DevelopView::showCropViews() {
  const std::shared_ptr<CropSession>& session = workspace_.cropping();
  // One editor per crop: a new session starts over (size read, failure, retry, turning).
  if (cropOverlay_ != nullptr && cropOverlay_->session() != session) {
    // Leaving the stack neither hides nor deletes the widget, so both are done here; `deleteLater`
    // waits for the event loop, in case the overlay is still handling an event.
    stack_->removeWidget(cropOverlay_);
    cropOverlay_->hide();
    cropOverlay_->deleteLater();
    cropOverlay_ = nullptr;
  }
  if (session && cropOverlay_ == nullptr) {
    CropOverlay::Services services{&loader_.worker(), &loader_.cropPreview(),
                                   workspace_.services().clock};
    cropOverlay_ = new CropOverlay(session, services);
    // The callback holds the session weakly and so adds no owner; `lock` gives null once the
    // session has gone.
    cropOverlay_->setDone(
        [this, weak = std::weak_ptr(session)] { workspace_.finishCrop(weak.lock(), true); });
    stack_->addWidget(cropOverlay_);
  }
  cropBar_->setSession(session);
  cropBar_->setVisible(session != nullptr);
}

// Prepares a raw original when the inspector is entered, but not before the exact preview has
// arrived, so this decoding is not asked for while the wanted render is still missing.
void DevelopView::warmUp() {
  const Photo* photo = workspace_.current();
  if (photo == nullptr || !photo->isRaw() || workspace_.original() || !request_ ||
      !loader_.preview() || !(loader_.preview()->request == *request_)) {
    return;
  }
  loader_.warmUp(*request_);
}

void DevelopView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The size feeds the fit limit, yet most small steps change no request: a long side going from
  // 2400 to 2500 pixels keeps the limit of 2560.
  evaluation_.post();
}

// Spontaneous events come from the window system, such as restoring a minimised window;
// `hideEvent` released nothing for those. After a real hide the request may be unchanged, in which
// case `evaluate` would start no load and the renderer would stay without its source, hence the
// direct call.
void DevelopView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (request_ && !event->spontaneous()) {
    // Back on the screen: the drafts' source, let go when it was hidden, is made again.
    loader_.prepareDrafts(*request_);
  }
  evaluation_.post();
}

// Hiding gives up the live previews and the renderer's source, but does not stop the loader: a
// full render under way can finish and be there when the screen returns. The cancels come first,
// so the source is released after its drafts were called off.
void DevelopView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) {
    loader_.adjustments().cancel();
    loader_.cropPreview().cancel();
    loader_.adjustments().renderer().release();
  }
}

void DevelopView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), screenGrey());
}

} // namespace pelorin
