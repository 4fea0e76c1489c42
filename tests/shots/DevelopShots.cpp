// The develop screen: a developed photo, a raw one and a failure; the graduated mask over a ramp
// and on the screen; the tone graph with the band picker; the histogram; the inspector open,
// scrolled, locked by the original and low with a crop; crop mode; the preset menu and sheets.

#include "pelorin/develop/BandPicker.hpp"
#include "pelorin/develop/GradientOverlay.hpp"
#include "pelorin/develop/HistogramView.hpp"
#include "pelorin/develop/InspectorHarness.hpp"
#include "pelorin/develop/PresetHarness.hpp"
#include "pelorin/develop/ToneGraph.hpp"
#include "pelorin/develop/crop/CropInspector.hpp"
#include "shots/Shots.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace shots {

namespace {

using namespace std::chrono_literals;
using Direction = ostrel::LocalGradient::Direction;

// Whether the canvas paints the picture it was last given.
bool painted(const develop::Harness& d) {
  pelorin::DevelopCanvas* canvas = d.view->canvas();
  return canvas->prepared().source == canvas->picture().cacheKey();
}

void screen(Camera& camera) {
  develop::Harness d([](const std::filesystem::path& where) {
    std::vector<ostrel::Photo> photos{develop::rampJpeg(where, 1, 1800, 1200),
                                      develop::rampDng(where, 2)};
    photos[0].recipe.contrast = 0.3;
    return photos;
  });
  need(d.open() && d.rendered(), "the photo was not rendered");
  need(develop::waitUntil([&] { return painted(d); }), "the canvas did not paint it");
  camera.save(d.view, QStringLiteral("develop"));
  harness::click(d.w(), 1);
  need(d.rendered(), "the raw photo was not rendered");
  d.h.clock->advance(1s);
  need(develop::waitUntil([&] { return painted(d); }), "the canvas did not paint it");
  camera.save(d.view, QStringLiteral("develop-raw"));
  std::filesystem::remove(d.current().path);
  d.view->raiseRetry();
  need(develop::waitUntil([&] { return d.view->content() == pelorin::CanvasContent::failure; }),
       "no failure shown");
  camera.save(d.view, QStringLiteral("develop-offline"));
}

// The 100 % view of a photo-like original larger than the screen: the fitted picture scaled up
// while the sharp tiles are held back, then the sharp view. `write` makes the original in the
// folder and names it; the pictures are named `name` and `name`-stand-in.
void actualPixelsOf(Camera& camera, std::filesystem::path (*write)(const std::filesystem::path&),
                    const QString& name) {
  develop::Harness d([write](const std::filesystem::path& where) {
    ostrel::Photo photo(write(where));
    photo.id = fixtures::samplePhoto(1).id;
    photo.recipe.contrast = 0.2;
    return std::vector<ostrel::Photo>{photo};
  });
  need(d.open() && d.rendered(), "the photo was not rendered");
  need(develop::waitUntil([&] { return painted(d); }), "the canvas did not paint it");
  pelorin::DevelopCanvas* canvas = d.view->canvas();
  d.regions.hold();
  d.w().setActualPixels(true);
  need(d.rendered(), "the 100 % view was not prepared");
  need(develop::waitUntil([&] { return !d.regions.rects().empty() && painted(d); }),
       "the stand-in was not painted");
  camera.save(d.view, name + QStringLiteral("-stand-in"));
  d.regions.open();
  need(develop::waitUntil(
           [&] { return canvas->sharpTiles().covers(canvas->visiblePixels()); }),
       "the 100 % view did not become sharp");
  wait(100);
  camera.save(d.view, name);
}

void actualPixels(Camera& camera) {
  actualPixelsOf(
      camera,
      [](const std::filesystem::path& where) {
        const std::filesystem::path path = where / "IMG_0100.jpg";
        fixtures::writeJpeg(path, fixtures::photoLike(4200, 2800));
        return path;
      },
      QStringLiteral("develop-100"));
}

// The same for a camera raw of the same kind of scene, whose regions are developed one by one:
// the tiles must meet without seams.
void actualPixelsRaw(Camera& camera) {
  actualPixelsOf(
      camera,
      [](const std::filesystem::path& where) {
        const std::filesystem::path path = where / "RAW_0100.dng";
        const fixtures::RgbImage scene = fixtures::photoLike(3000, 2000);
        std::vector<float> linear(scene.pixels.size());
        for (std::size_t i = 0; i < linear.size(); ++i) {
          linear[i] = std::pow(static_cast<float>(scene.pixels[i]) / 255.0f, 2.2f);
        }
        fixtures::writeDng(path, scene.width, scene.height, linear);
        return path;
      },
      QStringLiteral("develop-100-raw"));
}

// The overlay alone over a grey ramp: a top mask with a wide feather, a right mask with a sharp
// edge.
void maskOverlays(Camera& camera) {
  const std::pair<const char*, ostrel::LocalGradient> cases[] = {
      {"develop-mask-overlay-top", develop::maskOf(Direction::top, -0.2, 0.4)},
      {"develop-mask-overlay-right", develop::maskOf(Direction::right, 0.5, 0)}};
  for (const auto& [name, mask] : cases) {
    pelorin::GradientOverlay overlay;
    overlay.resize(360, 240);
    overlay.setMask(mask);
    QImage picture(overlay.size() * camera.ratio(), QImage::Format_ARGB32);
    picture.setDevicePixelRatio(camera.ratio());
    for (int x = 0; x < picture.width(); ++x) {
      const int level = 40 + 150 * x / picture.width();
      for (int y = 0; y < picture.height(); ++y) {
        picture.setPixel(x, y, qRgb(level, level, level + 8));
      }
    }
    overlay.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    camera.save(picture, QString::fromLatin1(name));
  }
}

void maskOnScreen(Camera& camera) {
  develop::Harness d([](const std::filesystem::path& where) {
    std::vector<ostrel::Photo> photos{develop::rampJpeg(where, 1, 1500, 1000)};
    ostrel::LocalGradient mask = develop::maskOf(Direction::top, -0.3, 0.3);
    mask.exposure = -1;
    ostrel::Effects effects;
    effects.setMask(mask);
    photos[0].recipe.setAdjustments(effects);
    return photos;
  });
  need(d.open() && d.rendered(), "the photo was not rendered");
  d.view->setShowMask(true);
  d.view->inspector()->toggle(pelorin::AdjustmentGroup::mask);
  need(develop::waitUntil([&] { return painted(d) && d.view->maskOverlay()->isVisible(); }),
       "the mask is not shown");
  camera.save(d.view, QStringLiteral("develop-mask"));
}

// The band picker under the tone graph on the inspector's grey.
void toneAndBands(Camera& camera) {
  QWidget column;
  column.resize(276, 170);
  auto* graph = new pelorin::ToneGraph(&column);
  graph->setGeometry(16, 10, 244, 112);
  graph->setPoints({0, 0.25 - 0.12 * 0.4, 0.5 + 0.12 * 0.2, 0.75 + 0.12 * 0.7, 1});
  auto* picker = new pelorin::BandPicker(&column);
  picker->setGeometry(16, 132, 244, 28);
  using Band = ostrel::ColorMixer::Band;
  Band band = Band::orange;
  picker->setBand({[&] { return band; }, [&](const Band& chosen) { band = chosen; }});
  QImage picture(column.size() * camera.ratio(), QImage::Format_ARGB32);
  picture.setDevicePixelRatio(camera.ratio());
  picture.fill(QColor::fromRgbF(0.16f, 0.16f, 0.16f));
  column.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  camera.save(picture, QStringLiteral("develop-tone-and-bands"));
}

// Photo-like counts (with a clipped white) and comb counts.
void histograms(Camera& camera) {
  pelorin::HistogramView::Bins photo(3, std::vector<int>(256, 0));
  pelorin::HistogramView::Bins comb(3, std::vector<int>(256, 0));
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < 256; ++k) {
      const double x = double(k) / 255;
      const double centre = 0.3 + 0.17 * double(c);
      photo[c][k] = int(20000 * std::exp(-std::pow((x - centre) / 0.16, 2)) +
                        4000 * std::exp(-std::pow((x - 0.85) / 0.05, 2)) + 200 * x);
      comb[c][k] = k % 2 == 0 ? photo[c][k] : 0;
    }
    photo[c][255] = 9000;
  }
  camera.save(pelorin::histogramRaster(&photo, QSize(244, 110), camera.ratio()),
              QStringLiteral("histogram-photo"));
  camera.save(pelorin::histogramRaster(&comb, QSize(244, 110), camera.ratio()),
              QStringLiteral("histogram-comb"));
}

// Every panel open and edited, at the top and scrolled to the end; the original shown; a low
// screen with a crop open.
void inspector(Camera& camera) {
  {
    develop::Screen s(1000);
    s.change([](ostrel::Recipe& r) {
      r.exposure = 0.35;
      r.contrast = 0.3;
      r.warmth = -0.12;
      ostrel::Effects effects = r.adjustments();
      effects.lights = 0.4;
      effects.darks = -0.2;
      effects.mixer.setMix(ostrel::ColorMixer::Band::red, {0.1, 0.25, 0});
      effects.vignette = 0.3;
      ostrel::LocalGradient mask;
      mask.feather = 0.4;
      mask.exposure = -0.8;
      effects.setMask(mask);
      r.setAdjustments(effects);
    });
    // A copy: every toggle changes the collapsed set.
    const auto collapsed = s.inspector().state().collapsed;
    for (const pelorin::AdjustmentGroup group : collapsed) {
      s.inspector().toggle(group);
    }
    s.inspector().setShowMask(true);
    develop::Harness::settle();
    camera.save(&s.inspector(), QStringLiteral("inspector-open"));
    QScrollBar* scroll = s.inspector().list()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    camera.save(&s.inspector(), QStringLiteral("inspector-open-end"));
    s.d.w().setOriginal(true);
    need(s.d.rendered(), "the original was not rendered");
    scroll->setValue(0);
    camera.save(s.d.view, QStringLiteral("inspector-original"));
  }
  develop::Screen low(600);
  low.openCrop();
  low.inspector().toggle(pelorin::AdjustmentGroup::light);
  develop::Harness::settle();
  camera.save(low.d.view, QStringLiteral("inspector-crop-600"));
}

// Straightened with the grid and margins; a portrait ratio with thirds.
void crop(Camera& camera) {
  develop::Harness d([](const std::filesystem::path& where) {
    std::vector<ostrel::Photo> photos{develop::rampJpeg(where, 1, 3000, 2000)};
    photos[0].recipe.contrast = 0.3;
    return photos;
  });
  need(develop::shown(d), "the photo was not rendered");
  const auto session = develop::openCrop(d);
  need(session && session->inputSize(), "the crop did not open");
  ostrel::Recipe turned = session->recipe();
  turned.setAngle(4.5);
  turned.left = 0.12;
  turned.right = 0.08;
  turned.top = 0.1;
  turned.bottom = 0.1;
  session->setRecipe(turned);
  develop::Harness::settle();
  d.view->cropInspector()->marginsToggle()->click();
  develop::Harness::settle();
  camera.save(d.view, QStringLiteral("crop-turning"));
  d.h.clock->advance(1s);
  session->setAspect(pelorin::CropAspect::classic);
  session->flipAspect();
  develop::Harness::settle();
  camera.save(d.view, QStringLiteral("crop-portrait"));
}

// The button, the save sheet (typed, then refused), the selective paste sheet and the open menu.
void presets(Camera& camera) {
  develop::MenuHarness d;
  pelorin::PresetStore store(d.dir / "Presets.json");
  store.save("暖调胶片", develop::edited(), {pelorin::AdjustmentGroup::color});
  store.save("Crisp B&W", develop::edited(), {pelorin::AdjustmentGroup::light});
  d.window.resize(300, 60);
  d.open();
  d.menu->setClipboard(develop::edited());
  camera.save(&d.window, QStringLiteral("preset-button"));

  d.menu->saveAction()->trigger();
  pelorin::AdjustmentPicker* sheet = d.sheet();
  need(sheet != nullptr, "no save sheet");
  support::type(sheet, QStringLiteral("Warm"));
  wait(200);
  camera.save(sheet, QStringLiteral("sheet-preset-save"));
  sheet->nameField()->setText(QStringLiteral("暖调胶片"));
  support::key(sheet, Qt::Key_Return);
  wait(200);
  camera.save(sheet, QStringLiteral("sheet-preset-save-refused"));
  support::key(sheet, Qt::Key_Escape);
  develop::MenuHarness::settle();

  d.menu->selectivePasteAction()->trigger();
  sheet = d.sheet();
  need(sheet != nullptr, "no selective paste sheet");
  wait(200);
  camera.save(sheet, QStringLiteral("sheet-preset-paste"));
  support::key(sheet, Qt::Key_Escape);
  develop::MenuHarness::settle();

  d.menu->dropDown()->popup(d.menu->mapToGlobal(QPoint(0, d.menu->height())));
  wait(300);
  camera.save(d.menu->dropDown(), QStringLiteral("preset-menu"));
  d.menu->dropDown()->hide();
}

} // namespace

std::vector<Scene> developScenes() {
  return {{"develop screen", screen},
          {"develop 100%", actualPixels},
          {"develop 100% raw", actualPixelsRaw},
          {"mask overlays", maskOverlays},
          {"mask on screen", maskOnScreen},
          {"tone and bands", toneAndBands},
          {"histograms", histograms},
          {"inspector", inspector},
          {"crop", crop},
          {"presets", presets}};
}

} // namespace shots
