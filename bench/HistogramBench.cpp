// What drawing the develop histogram costs, at the inspector's size (244 × 110 points) and two
// device pixels per point, with three kinds of counts: flat (every bin alike), photo-like (a
// smooth hill per channel with clipped ends) and comb (every other bin empty, as an 8-bit image
// stretched by levels gives). Each paint is of new counts, as under a drag of the live preview.
// Goals in brackets, each measured as paired ratios (support/Paired.hpp) in the same run:
//   - Paint/kind: one paint against one slider step of the live preview on a 6000 × 4000 JPEG
//     (the draft pass at 2048 pixels with its histogram, as in DevelopPreviewBench's LiveStep)
//     (at most 0.1);
//   - CombAgainstFlat: a paint of comb counts against one of flat counts (at most 2);
//   - CombAgainstPath: a paint of comb counts against the same curves drawn as antialiased
//     painter paths with the screen blend, for the record.

#include "pelorin/develop/HistogramView.hpp"
#include "pelorin/previews/AdjustmentRenderer.hpp"
#include "support/CameraOriginals.hpp"
#include "support/Paired.hpp"
#include "support/QtBenchmarkMain.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using Bins = pelorin::HistogramView::Bins;

enum Kind : std::int64_t { flat, photo, comb };

const char* nameOf(std::int64_t kind) {
  constexpr const char* names[] = {"flat", "photo-like", "comb"};
  return names[kind];
}

// Counts of one kind; `variant` changes them slightly so that every paint draws anew.
Bins binsOf(std::int64_t kind, int variant) {
  Bins bins(3, std::vector<int>(256, 0));
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < 256; ++k) {
      const double x = double(k) / 255;
      int count = 0;
      switch (kind) {
      case flat:
        count = 1000;
        break;
      case photo: {
        const double centre = 0.35 + 0.15 * double(c);
        count = int(20000 * std::exp(-std::pow((x - centre) / 0.18, 2)) + 300 * x);
        break;
      }
      default:
        count = k % 2 == 0 ? int(15000 * std::exp(-std::pow((x - 0.5) / 0.3, 2))) : 0;
        break;
      }
      bins[c][k] = count + (count > 0 ? variant % 7 : 0);
    }
    if (kind == photo) {
      bins[c][0] = 9000;
      bins[c][255] = 12000;
    }
  }
  return bins;
}

// The histogram view at the inspector's size and its paints into an image of its device pixels.
struct Painter {
  Painter() : image(QSize(488, 220), QImage::Format_ARGB32_Premultiplied) {
    view.resize(244, 110);
    image.setDevicePixelRatio(2);
  }
  void paint(const Bins& bins) {
    view.setBins(bins);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  }

  pelorin::HistogramView view;
  QImage image;
};

// One slider step of the live preview on the camera JPEG.
struct DraftStep {
  DraftStep() : request{bench::cameraOriginals().jpeg, 2048, 0, false} {
    renderer.prepare(request).waitForFinished();
  }
  void prepare() {
    frame.reset();
    request.photo.recipe.contrast = 0.01 * (++step % 20 + 1);
  }
  void run() {
    frame.emplace(renderer.render(request, {}, pelorin::AdjustmentRenderer::Pass::draft).result());
  }

  pelorin::AdjustmentRenderer renderer;
  pelorin::PreviewRequest request;
  std::optional<pelorin::AdjustmentFrame> frame;
  int step = 0;
};

void Paint(benchmark::State& state) {
  const std::int64_t kind = state.range(0);
  state.SetLabel(nameOf(kind));
  Painter painter;
  DraftStep draft;
  const Bins bins[2] = {binsOf(kind, 0), binsOf(kind, 1)};
  int turn = 0;
  bench::paired(state, {[] {}, [&] { painter.paint(bins[++turn % 2]); }},
                {[&] { draft.prepare(); }, [&] { draft.run(); }});
}

void CombAgainstFlat(benchmark::State& state) {
  Painter painter;
  const Bins combs[2] = {binsOf(comb, 0), binsOf(comb, 1)};
  const Bins flats[2] = {binsOf(flat, 0), binsOf(flat, 1)};
  // Each kind takes turns of its own: a flat paint may follow the previous flat paint (the pair
  // order alternates), and a shared turn would then hand the view the counts it already shows,
  // which it does not draw again.
  int combTurn = 0;
  int flatTurn = 0;
  bench::paired(state, {[] {}, [&] { painter.paint(combs[++combTurn % 2]); }},
                {[] {}, [&] { painter.paint(flats[++flatTurn % 2]); }});
}

// The same curves as antialiased painter paths: stroke and fill per channel, screen blend.
void paintPaths(QImage& image, const Bins& bins) {
  image.fill(QColor::fromRgbF(0.095f, 0.095f, 0.095f));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  const qreal w = 244;
  const qreal h = 110;
  int peak = 1;
  for (const auto& channel : bins) {
    peak = std::max(peak, *std::max_element(channel.begin(), channel.end()));
  }
  const QColor colours[3] = {QColor::fromRgbF(1, 0.19f, 0.17f),
                             QColor::fromRgbF(0.1f, 0.88f, 0.35f),
                             QColor::fromRgbF(0.17f, 0.46f, 1)};
  for (std::size_t c = 0; c < 3; ++c) {
    QPainterPath path;
    for (std::size_t k = 0; k < 256; ++k) {
      const QPointF point(w * double(k) / 255, h - (h - 3) * std::sqrt(bins[c][k] / double(peak)));
      if (k == 0) {
        path.moveTo(point);
      } else {
        path.lineTo(point);
      }
    }
    QColor stroke = colours[c];
    stroke.setAlphaF(0.85f);
    painter.strokePath(path, QPen(stroke, 0.8));
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    QColor fill = colours[c];
    fill.setAlphaF(0.56f);
    painter.fillPath(path, fill);
  }
}

void CombAgainstPath(benchmark::State& state) {
  Painter painter;
  QImage paths(QSize(488, 220), QImage::Format_ARGB32_Premultiplied);
  paths.setDevicePixelRatio(2);
  const Bins combs[2] = {binsOf(comb, 0), binsOf(comb, 1)};
  int turn = 0;
  bench::paired(state, {[] {}, [&] { painter.paint(combs[++turn % 2]); }},
                {[] {}, [&] { paintPaths(paths, combs[turn % 2]); }});
}

BENCHMARK(Paint)->Arg(flat)->Arg(photo)->Arg(comb)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CombAgainstFlat)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(CombAgainstPath)->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv);
}
