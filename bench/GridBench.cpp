// The photo grid's frame, offscreen at 1340 × 860 with every thumbnail in view in memory.
//   - Frame/<photos>: one paint of the grid scrolled to the middle of a catalog of that size
//     (pixmaps already scaled, as after the first frame at a size);
//   - Reference: the same cells painted the simplest correct way: per cell one blit of a
//     rounded tile drawn once (the fill, the scaled picture and the corners), and the caption's
//     marks of that photo (its stars as one prepared text, its flag as a blit of an icon drawn
//     once, its colour label as a dot) beside one prepared name. Goal Frame / Reference <= 1.5;
//   - Frame/100000 vs Frame/1000: goal <= 1.1;
//   - Step/100000: a Right Arrow step (the selection changed and its notice delivered to the
//     grid, which asks for a repaint), goal <= 0.5 × Frame;
//   - Band/100000: one rubber-band move over about 10,000 cells, goal <= 0.5 × Frame;
//   - Key/100000: a held Right Arrow through the library's key filter (the shortcut override and
//     the repeated press, as the window system delivers them, then the grid's notice), goal
//     <= 0.5 × Frame.
// On a shared machine compare medians of interleaved repetitions:
//   GridBench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "support/QtBenchmarkMain.hpp"
#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/catalog/Library.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/PelorinLabel.hpp"
#include "pelorin/library/LibraryKeys.hpp"
#include "pelorin/library/grid/PhotoGrid.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStaticText>
#include <array>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

const QSize frame(1340, 860);

QImage thumbnailImage() {
  QImage image(520, 347, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 520, 347);
  gradient.setColorAt(0, Qt::darkCyan);
  gradient.setColorAt(1, Qt::darkMagenta);
  painter.fillRect(image.rect(), gradient);
  return image;
}

class Harness {
public:
  explicit Harness(int size) {
    std::vector<ostrel::Photo> photos;
    photos.reserve(size);
    for (int index = 0; index < size; ++index) {
      ostrel::Photo photo = fixtures::samplePhoto(index);
      photo.recipe = ostrel::Recipe();
      photos.push_back(std::move(photo));
    }
    const std::filesystem::path url = dir_ / "Library.sqlite";
    ostrel::Library(url).save(photos);
    workspace_ = std::make_unique<pelorin::Workspace>(url);
    fixtures::await(workspace_->start());
    grid_ = std::make_unique<pelorin::PhotoGrid>(*workspace_, cache_, memory_, nullptr);
    grid_->resize(frame);
    grid_->show();
    QApplication::processEvents();
    QScrollBar* bar = grid_->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const QImage image = thumbnailImage();
    const auto [from, to] = grid_->visibleRange();
    for (std::size_t position = from; position < to; ++position) {
      memory_.insert(image, pelorin::ImageKey(photoAt(position)), pelorin::imageCost(image));
    }
    paint(); // scales the pixmaps once
  }

  const ostrel::Photo& photoAt(std::size_t position) const {
    return workspace_->photos()[workspace_->selection().visible()[position]];
  }
  pelorin::PhotoGrid& grid() { return *grid_; }
  pelorin::Workspace& workspace() { return *workspace_; }

  void paint() {
    QPainter painter(&target_);
    grid_->viewport()->render(&painter);
  }

private:
  fixtures::TempDir dir_;
  std::unique_ptr<pelorin::Workspace> workspace_;
  pelorin::PreviewMemory<QImage> memory_{pelorin::thumbnailLimits};
  pelorin::PreviewCache cache_{dir_ / "Previews", memory_};
  std::unique_ptr<pelorin::PhotoGrid> grid_;
  QImage target_{frame, QImage::Format_ARGB32_Premultiplied};
};

std::map<int, std::unique_ptr<Harness>>& desks() {
  static std::map<int, std::unique_ptr<Harness>> made;
  return made;
}

Harness& desk(int size) {
  auto& slot = desks()[size];
  if (!slot) {
    slot = std::make_unique<Harness>(size);
  }
  return *slot;
}

void Frame(benchmark::State& state) {
  Harness& made = desk(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    made.paint();
  }
}

void Reference(benchmark::State& state) {
  Harness& made = desk(1'000);
  const pelorin::GridLayout& layout = made.grid().layout();
  const auto [from, to] = made.grid().visibleRange();
  const QImage source = thumbnailImage();
  const QRectF first = layout.thumbnail(0);
  const QRectF firstCell = made.grid().cellRect(from);
  const QSize tileSize(static_cast<int>(firstCell.width()),
                       static_cast<int>(layout.thumbnailHeight));
  // The tile every cell shows, drawn once: its corners rounded, the picture scaled to fit.
  QImage tileImage(tileSize, QImage::Format_ARGB32_Premultiplied);
  tileImage.fill(Qt::transparent);
  {
    QPainter tilePainter(&tileImage);
    tilePainter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(tileSize)), 4, 4);
    tilePainter.setClipPath(clip);
    tilePainter.fillRect(tileImage.rect(), QColor(19, 19, 19));
    tilePainter.drawImage(QPointF(0, 0), source.scaled(first.size().toSize(), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
  }
  const QPixmap tile = QPixmap::fromImage(tileImage);
  const QFont font = pelorin::GalleryStyle::metadata();
  QStaticText caption(QStringLiteral("IMG_0001.CR3"));
  caption.prepare(QTransform(), font);
  std::array<QStaticText, 6> stars;
  for (int rating = 1; rating < 6; ++rating) {
    stars[static_cast<std::size_t>(rating)] = QStaticText(QString(rating, QChar(0x2605)));
    stars[static_cast<std::size_t>(rating)].prepare(QTransform(), font);
  }
  const auto icon = [](pelorin::Symbol symbol) {
    QImage drawn(11, 11, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter iconPainter(&drawn);
    pelorin::Icons::paint(iconPainter, QRectF(0, 0, 11, 11), symbol, QColor(160, 160, 160));
    iconPainter.end();
    return QPixmap::fromImage(drawn);
  };
  const QPixmap flagged = icon(pelorin::Symbol("flag.fill"));
  const QPixmap rejected = icon(pelorin::Symbol("xmark.circle"));
  QImage target(frame, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.fillRect(target.rect(), QColor(26, 26, 26));
    painter.setFont(font);
    painter.setPen(QColor(160, 160, 160));
    for (std::size_t position = from; position < to; ++position) {
      const ostrel::Photo& photo = made.photoAt(position);
      const QRectF cell = made.grid().cellRect(position);
      painter.drawPixmap(cell.topLeft(), tile);
      const qreal line = cell.bottom() - 14;
      qreal left = cell.left();
      if (photo.flag != 0) {
        painter.drawPixmap(QPointF(left, line), photo.flag > 0 ? flagged : rejected);
        left += 15;
      }
      if (!photo.color.empty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pelorin::PelorinLabel::color(photo.color));
        painter.drawEllipse(QRectF(left, line + 3, 7, 7));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QColor(160, 160, 160));
        left += 11;
      }
      if (photo.rating >= 1) {
        const QStaticText& marks = stars[static_cast<std::size_t>(photo.rating)];
        painter.drawStaticText(QPointF(cell.right() - 4 - marks.size().width(), line), marks);
      }
      painter.drawStaticText(QPointF(left, line), caption);
    }
  }
}

void Step(benchmark::State& state) {
  Harness& made = desk(static_cast<int>(state.range(0)));
  pelorin::Workspace& workspace = made.workspace();
  const auto [from, to] = made.grid().visibleRange();
  ostrel::Selection start = workspace.selection();
  start.select(static_cast<std::ptrdiff_t>(from), false, false);
  workspace.setSelection(start);
  QCoreApplication::sendPostedEvents();
  std::ptrdiff_t delta = 1;
  for (auto _ : state) {
    ostrel::Selection selection = workspace.selection();
    selection.step(delta, false);
    workspace.setSelection(std::move(selection));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    delta = -delta;
  }
}

void Key(benchmark::State& state) {
  Harness& made = desk(static_cast<int>(state.range(0)));
  pelorin::Workspace& workspace = made.workspace();
  pelorin::PhotoGrid& grid = made.grid();
  pelorin::LibraryKeys keys(workspace, &grid);
  grid.activateWindow();
  QApplication::processEvents();
  const auto [from, to] = grid.visibleRange();
  ostrel::Selection start = workspace.selection();
  start.select(static_cast<std::ptrdiff_t>(from), false, false);
  workspace.setSelection(start);
  QCoreApplication::sendPostedEvents();
  bool right = true;
  const auto press = [&](QEvent::Type type) {
    QKeyEvent event(type, right ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&grid, &event);
  };
  for (auto _ : state) {
    press(QEvent::ShortcutOverride);
    press(QEvent::KeyPress);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    right = !right;
  }
  const std::size_t expected = from + static_cast<std::size_t>(state.iterations() % 2);
  if (workspace.selection().position() != expected) {
    state.SkipWithError("the key filter did not take the arrows");
  }
}

void Band(benchmark::State& state) {
  Harness& made = desk(static_cast<int>(state.range(0)));
  pelorin::PhotoGrid& grid = made.grid();
  QWidget* surface = grid.viewport();
  const pelorin::GridLayout& layout = grid.layout();
  // Rows enough for 10,000 cells above the middle of the view, reached by scrolling.
  const int rows = 10'000 / layout.columns;
  const int top = grid.verticalScrollBar()->value();
  const auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
    QMouseEvent event(type, point, surface->mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &event);
  };
  const qreal pitch = layout.cellHeight + 16;
  grid.verticalScrollBar()->setValue(top - static_cast<int>(rows * pitch));
  send(QEvent::MouseButtonPress, QPointF(4, 8), Qt::LeftButton);
  grid.verticalScrollBar()->setValue(top);
  const QPointF a(frame.width() - 30, 400);
  const QPointF b(frame.width() - 30 - layout.cellWidth, 400 + pitch);
  bool flip = false;
  for (auto _ : state) {
    send(QEvent::MouseMove, flip ? a : b, Qt::LeftButton);
    flip = !flip;
  }
  state.counters["cells"] = static_cast<double>(made.workspace().selection().selected().size());
  send(QEvent::MouseButtonRelease, a, Qt::NoButton);
}

BENCHMARK(Frame)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(Step)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Key)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Band)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return bench::runWithQt<QApplication>(argc, argv, [] { desks().clear(); });
}
