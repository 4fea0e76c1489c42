// What one drag step on the crop canvas costs: a mouse move on a canvas of 1100 × 800 points at
// two device pixels per point, panning a 6000 × 4000 JPEG (or a 24-megapixel DNG) straightened by
// 2.5°, handled and painted (the new recipe written into the crop session, the session's notice,
// the whole canvas repainted into the window's backing store), against one draft render of the
// same photo by the live preview (AdjustmentRenderer's draft pass on its kept 2048-pixel source,
// a contrast step of the photo's recipe), in alternating pairs (support/Paired.hpp). Goal: the
// drag step at most 0.25 of the draft.
//
// The canvas draws the picture the develop screen gives it: the crop background rendered at the
// fit limit of a 1376 × 800 point screen at scale 2 (2304 pixels). "paints" counts the paints of
// the canvas per step (1: every step is painted, once); "cpu_ms" is the GUI thread's CPU time
// per step, which the load of other programs on a shared machine does not inflate.

#include "ostrel/render/Renderer.hpp"
#include "pelorin/develop/crop/CropPainting.hpp"
#include "pelorin/develop/crop/CropSurface.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"
#include "pelorin/previews/PixelImage.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "support/CameraOriginals.hpp"
#include "support/Paired.hpp"
#include "support/ProcessUsage.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <optional>
#include <time.h>

namespace {

using ostrel::Photo;
using pelorin::PreviewRequest;

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
  int paints = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The GUI thread's own CPU time, which other programs' load does not inflate.
void send(QWidget* widget, QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
  QMouseEvent event(type, point, widget->mapToGlobal(point),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void DragStep(benchmark::State& state) {
  const Photo& photo = bench::cameraOriginal(state);
  state.SetLabel(bench::cameraLabel(state.range(0)));

  Photo background = photo;
  background.recipe = pelorin::cropBackground(photo.recipe);
  const QImage picture = pelorin::imageOver(std::make_shared<const imaging::PixelBuffer>(
      ostrel::Renderer::renderPreview(background, 2304).image));
  auto session = std::make_shared<pelorin::CropSession>(photo);
  session->setInputSize(ostrel::Renderer::originalSize(photo));

  QWidget window;
  window.resize(1100, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* surface = new pelorin::CropSurface(false, &window);
  layout->addWidget(surface);
  surface->setSession(session);
  surface->setImage(picture);
  window.show();
  QApplication::processEvents();
  PaintCounter counter;
  surface->installEventFilter(&counter);

  const QPointF centre = pelorin::CropPainting::boxOf(*surface->viewport()).center();
  send(surface, QEvent::MouseButtonPress, centre, Qt::LeftButton);
  QApplication::processEvents();

  pelorin::AdjustmentRenderer renderer;
  PreviewRequest request{photo, 2048, 0, false};
  renderer.prepare(request).waitForFinished();

  int step = 0;
  int steps = 0;
  double cpu = 0;
  std::optional<pelorin::AdjustmentFrame> frame;
  counter.paints = 0;
  bench::paired(
      state,
      {[&] { ++step; },
       [&] {
         // Back and forth across the box, a few points at a time, as a hand drags.
         const double offset = 3.0 * (step % 40 - 20);
         const double before = bench::threadCpuMilliseconds();
         send(surface, QEvent::MouseMove, centre + QPointF(offset, offset / 2), Qt::LeftButton);
         QApplication::processEvents();
         cpu += bench::threadCpuMilliseconds() - before;
         ++steps;
       }},
      {[&] {
         frame.reset();
         request.photo.recipe = photo.recipe;
         request.photo.recipe.contrast += 0.01 * (step % 20 + 1);
       },
       [&] {
         frame.emplace(
             renderer.render(request, {}, pelorin::AdjustmentRenderer::Pass::draft).result());
       }});
  state.counters["cpu_ms"] = steps > 0 ? cpu / steps : 0;
  state.counters["paints"] = steps > 0 ? double(counter.paints) / steps : 0;
  state.counters["device_px"] = surface->width() * surface->devicePixelRatioF() *
                                surface->height() * surface->devicePixelRatioF();
  send(surface, QEvent::MouseButtonRelease, centre, Qt::NoButton);
}

BENCHMARK(DragStep)->Arg(0)->Arg(1)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Two device pixels per point, as on a high-density display.
  qputenv("QT_SCALE_FACTOR", "2");
  return bench::runWithQt<QApplication>(argc, argv);
}
