// The crop canvas: its picture against the renderer's, the anchored placement of a resize drag,
// the mouse rules (double-click, level tool, Shift lock, preview-only) and the pointer shapes.

#include "pelorin/develop/crop/CropSurface.hpp"

#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/render/Renderer.hpp"
#include "pelorin/develop/crop/CropCursors.hpp"
#include "pelorin/develop/crop/CropPainting.hpp"
#include "pelorin/previews/PixelImage.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "support/WindowInput.hpp"

#include <QAccessible>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using ostrel::Photo;
using ostrel::Recipe;
using pelorin::CropAspect;
using pelorin::CropHandle;
using pelorin::CropSession;
using pelorin::CropSurface;

QImage rendered(const Photo& photo) {
  auto pixels = std::make_shared<const imaging::PixelBuffer>(
      ostrel::Renderer::renderPreview(photo, std::nullopt).image);
  // Pictures from the renderer and from the canvas are both brought to RGB32, so the comparisons
  // below read the same kind of pixel from each.
  return pelorin::imageOver(std::move(pixels)).convertToFormat(QImage::Format_RGB32);
}

// The mean difference per channel (0 … 255) of two pictures of the same size, leaving out a
// border of `inset` pixels where edges are filtered differently.
double meanDifference(const QImage& a, const QImage& b, int inset) {
  double sum = 0;
  int count = 0;
  for (int y = inset; y < a.height() - inset; ++y) {
    for (int x = inset; x < a.width() - inset; ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
      // Three channels were added to the sum for this pixel, so the mean is per channel and not
      // per pixel.
      count += 3;
    }
  }
  // If the inset leaves no pixels, the largest possible difference is returned, so a check for a
  // small difference fails instead of passing on nothing.
  return count > 0 ? sum / count : 255;
}

// The share of pixels whose colours differ by more than `threshold` in some channel: a picture
// moved by a few pixels differs along every edge, while filtering alone changes few pixels much.
double shareDiffering(const QImage& a, const QImage& b, int threshold) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      // The largest of the three channel differences decides, and the comparison adds 0 or 1. With
      // a threshold of 64, differences of 70, 0 and 0 count the pixel, while 60, 60 and 60 do not.
      differing += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))}) > threshold;
    }
  }
  return double(differing) / (a.width() * a.height());
}

// A photo whose picture tells every turn and mirror apart: four coloured quadrants with a dark
// bar across the upper third.
Photo asymmetricPhoto(const fixtures::TempDir& dir) {
  fixtures::RgbImage picture = fixtures::quadrants(300, 200);
  // The bar covers rows 50 to 61 and columns 20 to 199 of a picture of 300 × 200. It is off the
  // middle in both directions, so mirroring either way moves it.
  for (int y = 50; y < 62; ++y) {
    for (int x = 20; x < 200; ++x) {
      std::uint8_t* pixel = picture.at(x, y);
      pixel[0] = pixel[1] = pixel[2] = 30;
    }
  }
  const std::filesystem::path path = dir / "asymmetric.png";
  fixtures::writePng(path, picture);
  // The photo refers to the file by its path, so `dir` has to live until the last rendering of it.
  return Photo(path);
}

// A window filled by one crop surface. The window owns the surface as its child, so `surface` is a
// plain pointer that is valid as long as this object.
struct Canvas {
  explicit Canvas(bool previewOnly, QSize size = {400, 300}) : window(size) {
    auto* layout = new QVBoxLayout(&window);
    // Without margins the surface covers the whole window, so the tests can use the window's size
    // for their points and bounds.
    layout->setContentsMargins(0, 0, 0, 0);
    surface = new CropSurface(previewOnly, &window);
    layout->addWidget(surface);
  }

  void show(const std::shared_ptr<CropSession>& session, const QImage& image) {
    surface->setSession(session);
    surface->setImage(image);
  }

  // The surface has a viewport only when the session knows the photo's size; calling this without
  // one would dereference an empty optional. The result is in the surface's own coordinates and
  // changes during a drag, so the tests keep copies to compare.
  QRectF boxF() const { return pelorin::CropPainting::boxOf(*surface->viewport()); }
  QRect box() const { return boxF().toRect(); }

  support::TestWindow window;
  CropSurface* surface = nullptr;
};

// A session on a photo of 4000 × 3000 pixels whose picture is a plain grey image.
std::shared_ptr<CropSession> sizedSession(const Recipe& recipe = Recipe()) {
  Photo photo;
  photo.recipe = recipe;
  auto session = std::make_shared<CropSession>(photo);
  session->setInputSize(ostrel::Size{4000, 3000});
  return session;
}

// The picture has the same 4 × 3 shape as the session's photo. It is plain because the tests using
// it check positions and input, not what is drawn.
QImage greyPicture() {
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(QColor(128, 128, 128));
  return picture;
}

TEST(CropSurfaceTest, BoxShowsWhatTheRendererCutsForEveryQuarterTurn) {
  fixtures::TempDir dir;
  const Photo photo = asymmetricPhoto(dir);
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    Recipe recipe;
    recipe.rotation = rotation;
    recipe.setAngle(5);
    recipe.left = 0.1;
    recipe.right = 0.05;
    recipe.top = 0.08;
    recipe.bottom = 0.15;

    // The canvas gets the picture made from the background recipe and applies the angle and the
    // crop itself, while the renderer does the whole recipe for `cropped`. Both ways have to end
    // in the same picture.
    Photo background = photo;
    background.recipe = pelorin::cropBackground(recipe);
    Photo cropped = photo;
    cropped.recipe = recipe;
    const QImage picture = rendered(background);

    // The same crop drawn by the canvas with the angle mirrored: what a wrong direction shows.
    for (const double angle : {5.0, -5.0}) {
      Photo shown = photo;
      shown.recipe = recipe;
      // Only the session's angle is mirrored. The canvas's picture and the expected result keep
      // the angle of 5°, so the second pass has to look wrong.
      shown.recipe.setAngle(angle);
      auto session = std::make_shared<CropSession>(shown);
      session->setInputSize(ostrel::Size{300, 200});
      // The view is square, so that upright and sideways turns have equal room.
      Canvas canvas(true, {360, 360});
      canvas.show(session, picture);
      ASSERT_TRUE(canvas.window.open());
      const QRect box = canvas.box();
      const QImage drawn = canvas.surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const QImage expected =
          rendered(cropped).scaled(box.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // Both pictures have the size of the box here, which the comparison relies on, since it
      // reads them at the same coordinates.
      const double difference = meanDifference(drawn.copy(box), expected, 3);
      if (angle > 0) {
        EXPECT_LT(difference, 6) << "the canvas and the renderer disagree";
      } else {
        // This pass tests the measure itself: if a mirrored angle also gave a small difference,
        // the check above would prove nothing.
        EXPECT_GT(difference, 12) << "the comparison cannot tell the angle's direction";
      }
    }
  }
}

TEST(CropSurfaceTest, PictureMovedDuringADragLooksLikeThePictureAtRest) {
  fixtures::TempDir dir;
  Photo photo = asymmetricPhoto(dir);
  Recipe recipe;
  recipe.rotation = 1;
  // A quarter turn, an angle and four uneven margins together make a slip in the order or
  // direction of the moving picture's transform visible.
  recipe.setAngle(5);
  recipe.left = 0.3;
  recipe.right = 0.1;
  recipe.top = 0.25;
  recipe.bottom = 0.15;
  photo.recipe = recipe;
  Photo background = photo;
  background.recipe = pelorin::cropBackground(recipe);
  auto session = std::make_shared<CropSession>(photo);
  session->setInputSize(ostrel::Size{300, 200});
  Canvas canvas(false, {500, 400});
  canvas.show(session, rendered(background));
  ASSERT_TRUE(canvas.window.open());

  const QPoint centre = canvas.box().center();
  support::press(canvas.surface, centre);
  support::move(canvas.surface, centre + QPoint(50, 30));
  QCoreApplication::processEvents();
  // If the drag had moved nothing, the two pictures below would match trivially, so the test stops
  // here.
  ASSERT_NE(session->recipe(), recipe) << "the picture moved";
  // Taken with the button still down, while the drag is going on; the second picture is taken
  // after the release, from the same recipe.
  const QImage moving = canvas.surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
  support::release(canvas.surface, centre + QPoint(50, 30));
  const QImage resting = canvas.surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // At one pixel per point the view has 500 × 400 = 200000 pixels, so fewer than 600 may differ
  // clearly.
  EXPECT_LT(shareDiffering(moving, resting, 64), 0.003);
}

TEST(CropSurfaceTest, ResizeKeepsTheUntouchedEdgesUntilTheBoxNearsTheBounds) {
  Recipe recipe;
  // The box starts with room to grow on all sides: 0.6 of the photo each way, 2400 × 1800 pixels.
  recipe.left = recipe.right = recipe.top = recipe.bottom = 0.2;
  auto session = sizedSession(recipe);
  Canvas canvas(false, {500, 400});
  canvas.show(session, greyPicture());
  ASSERT_TRUE(canvas.window.open());
  const QRectF start = canvas.boxF();

  // The bottom-right corner outward by 20 points: left and top edges stay.
  const QPoint corner = start.bottomRight().toPoint();
  support::press(canvas.surface, corner);
  support::move(canvas.surface, corner + QPoint(20, 12));
  QCoreApplication::processEvents();
  const QRectF grown = canvas.boxF();
  // The box is measured while the button is still down, so the edges must hold during the drag and
  // not just after it.
  EXPECT_NEAR(grown.left(), start.left(), 0.01);
  EXPECT_NEAR(grown.top(), start.top(), 0.01);
  EXPECT_GT(grown.right(), start.right() + 5);

  // Far towards the view's corner: the box would come within 8 points of the bounds, so it is
  // fitted again, centred.
  support::move(canvas.surface, QPoint(498, 398));
  QCoreApplication::processEvents();
  const QRectF fitted = canvas.boxF();
  // The middle of the view of 500 × 400 is (250, 200).
  EXPECT_NEAR(fitted.center().x(), 250, 0.5);
  EXPECT_NEAR(fitted.center().y(), 200, 0.5);
  // The fitted box has to lie between 39 and 461 across and between 39 and 361 down, although the
  // pointer is 2 points from the view's corner.
  EXPECT_TRUE(QRectF(0, 0, 500, 400).adjusted(39, 39, -39, -39).contains(fitted));

  support::release(canvas.surface, QPoint(498, 398));
  EXPECT_FALSE(canvas.surface->drag());
}

TEST(CropSurfaceTest, SmallViewStillHasAPositiveScale) {
  auto session = sizedSession();
  Canvas canvas(false, {60, 50});
  canvas.show(session, greyPicture());
  // The window is not opened in this test, so the surface is given its size directly. Taking 39
  // points off both sides, as in the test above, would leave 60 - 78 = -18 points for the box, so
  // the scale needs a lower limit.
  canvas.surface->resize(60, 50);
  ASSERT_TRUE(canvas.surface->viewport());
  EXPECT_GT(canvas.surface->viewport()->scale, 0);
}

TEST(CropSurfaceTest, DoubleClickAppliesOnlyInsideTheBox) {
  struct Case {
    const char* where;
    bool leveling;
    bool applies;
  };
  for (const Case& c : {Case{"inside", false, true}, Case{"edge", false, false},
                        Case{"outside", false, false}, Case{"inside", true, false}}) {
    SCOPED_TRACE(std::string(c.where) + (c.leveling ? " leveling" : ""));
    // Each case gets its own session and canvas, so a drag or an armed tool from one case cannot
    // affect the next.
    auto session = sizedSession();
    session->setLeveling(c.leveling);
    Canvas canvas(false);
    canvas.show(session, greyPicture());
    int done = 0;
    canvas.surface->setDone([&] { ++done; });
    ASSERT_TRUE(canvas.window.open());
    const QRectF box = canvas.boxF();
    const std::string where = c.where;
    // The edge point lies 3 points inside the left edge: within the box, but close enough to grab
    // the edge. The outside point is 25 points left of it.
    const QPoint point = where == "inside" ? box.center().toPoint()
                         : where == "edge" ? QPoint(int(box.left()) + 3, int(box.center().y()))
                                           : QPoint(int(box.left()) - 25, int(box.center().y()));
    support::doubleClick(canvas.surface, point);
    EXPECT_EQ(done, c.applies ? 1 : 0);
  }
}

TEST(CropSurfaceTest, LevelToolTakesOneLineAndDisarmsEvenAfterAShortOne) {
  auto session = sizedSession();
  Canvas canvas(false, {600, 400});
  canvas.show(session, greyPicture());
  ASSERT_TRUE(canvas.window.open());
  session->setLeveling(true);

  // Less than 8 points: the recipe stays, the tool disarms.
  support::press(canvas.surface, {100, 100});
  // The line runs 5 across and 3 down, about 5.8 points long, so it is under the limit of 8.
  support::move(canvas.surface, {105, 103});
  support::release(canvas.surface, {105, 103});
  EXPECT_FALSE(session->leveling());
  EXPECT_EQ(session->recipe(), Recipe());

  // A line drawn outside the box, 3° below the horizontal: straightened by -3°.
  session->setLeveling(true);
  const double run = 400;
  const QPoint from(10, 20);
  // Here y grows downwards, so the line falls to the right. 400 × tan 3° is 20.96, rounded to 21
  // points, which makes the angle 3.005°; the tolerance of 0.02 below covers that rounding.
  const QPoint to(from.x() + int(run), from.y() + int(std::lround(run * std::tan(3 * M_PI / 180))));
  support::press(canvas.surface, from);
  // The armed level tool takes the press even outside the box.
  EXPECT_EQ(canvas.surface->drag()->handle, CropHandle::level());
  support::move(canvas.surface, to);
  EXPECT_EQ(session->recipe(), Recipe()) << "the line applies only when released";
  support::release(canvas.surface, to);
  EXPECT_FALSE(session->leveling());
  EXPECT_NEAR(session->recipe().angle(), -3, 0.02);
}

// A move with modifiers held, which QTest's hover moves cannot carry.
void moveWith(QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers) {
  QWindow* window = support::handleOf(widget);
  const QPointF local = support::inWindow(widget, point);
  // The left button is passed as held and no button as changed, which makes this a move within a
  // drag. The timestamp goes on from QTest's own counter, so the event falls in order between the
  // press before it and the release after it.
  qt_handleMouseEvent(window, local, window->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                      QEvent::MouseMove, modifiers, ++QTest::lastMouseTimestamp);
  QCoreApplication::processEvents();
}

TEST(CropSurfaceTest, ShiftLocksTheRatioWhileHeldAndAnAspectAlways) {
  Recipe recipe;
  recipe.left = recipe.right = recipe.top = recipe.bottom = 0.25;
  // Drags the right edge 30 points outwards and returns the frame's ratio of width to height
  // before and after.
  const auto ratioAfter = [&](CropAspect aspect, Qt::KeyboardModifiers modifiers) {
    auto session = sizedSession(recipe);
    if (aspect != CropAspect::free) {
      session->setAspect(aspect);
    }
    Canvas canvas(false, {600, 500});
    canvas.show(session, greyPicture());
    // EXPECT is used because this lambda returns a value, and ASSERT works only in functions that
    // return void.
    EXPECT_TRUE(canvas.window.open());
    // Measured after the aspect is set, so a change made by setAspect() itself is not counted as
    // the drag's.
    const ostrel::Rect before = ostrel::CropGeometry({4000, 3000}, session->recipe()).frame;
    // Two points inside the right edge, half way down, so the press takes that edge and not a
    // corner.
    const QPoint right(int(canvas.boxF().right()) - 2, int(canvas.boxF().center().y()));
    support::press(canvas.surface, right);
    moveWith(canvas.surface, right + QPoint(30, 0), modifiers);
    support::release(canvas.surface, right + QPoint(30, 0));
    const ostrel::Rect after = ostrel::CropGeometry({4000, 3000}, session->recipe()).frame;
    // Makes sure that the drag took hold. A box that never changed would keep its ratio and pass
    // the checks for the locked cases.
    EXPECT_GT(after.width(), before.width() + 10);
    return std::pair(before.width() / before.height(), after.width() / after.height());
  };
  const auto [freeBefore, freeAfter] = ratioAfter(CropAspect::free, {});
  EXPECT_GT(freeAfter, freeBefore + 0.05);
  const auto [shiftBefore, shiftAfter] = ratioAfter(CropAspect::free, Qt::ShiftModifier);
  // The width grew and the ratio did not change, so the height must have followed although only a
  // side edge was dragged.
  EXPECT_NEAR(shiftAfter, shiftBefore, 1e-6);
  const auto [lockedBefore, lockedAfter] = ratioAfter(CropAspect::current, {});
  EXPECT_NEAR(lockedAfter, lockedBefore, 1e-6);
}

TEST(CropSurfaceTest, PointerShapeFollowsTheTargetUnderIt) {
  auto session = sizedSession();
  Canvas canvas(false, {500, 400});
  canvas.show(session, greyPicture());
  ASSERT_TRUE(canvas.window.open());
  const QRectF box = canvas.boxF();
  const qreal ratio = canvas.surface->devicePixelRatioF();
  const auto hoverShape = [&](QPoint point) {
    support::move(canvas.surface, point);
    QCoreApplication::processEvents();
    return canvas.surface->cursor();
  };
  // Cursors made from pictures all have the shape BitmapCursor, so the shape alone cannot tell
  // them apart. Their pixmaps' cache keys match when both share the same picture.
  const auto same = [](const QCursor& a, const QCursor& b) {
    return a.shape() == b.shape() &&
           (a.shape() != Qt::BitmapCursor || a.pixmap().cacheKey() == b.pixmap().cacheKey());
  };
  const QPoint centre = box.center().toPoint();
  EXPECT_EQ(hoverShape(centre).shape(), Qt::OpenHandCursor);
  EXPECT_TRUE(same(hoverShape(QPoint(int(box.left()) - 25, centre.y())),
                   pelorin::CropCursors::turning(ratio)));
  // The top-left and bottom-right corners resize along the same diagonal and share a cursor; the
  // top-right corner has the opposite one.
  EXPECT_TRUE(same(hoverShape(box.topLeft().toPoint()), pelorin::CropCursors::diagonal(ratio)));
  EXPECT_TRUE(same(hoverShape(box.bottomRight().toPoint() - QPoint(1, 1)),
                   pelorin::CropCursors::diagonal(ratio)));
  EXPECT_TRUE(same(hoverShape(QPoint(int(box.right()) - 1, int(box.top()) + 1)),
                   pelorin::CropCursors::opposite(ratio)));
  // Near the middle of an edge the pointer shows the one direction in which that edge moves.
  EXPECT_EQ(hoverShape(QPoint(int(box.left()) + 2, centre.y())).shape(), Qt::SizeHorCursor);
  EXPECT_EQ(hoverShape(QPoint(centre.x(), int(box.top()) + 2)).shape(), Qt::SizeVerCursor);

  // While panning, the closed hand, wherever the pointer goes.
  support::press(canvas.surface, centre);
  // The hand closes on the press itself, before the pointer has moved.
  EXPECT_EQ(canvas.surface->cursor().shape(), Qt::ClosedHandCursor);
  // This point lies outside the box, where the turning cursor would show if no drag were going on.
  support::move(canvas.surface, QPoint(5, 5));
  EXPECT_EQ(canvas.surface->cursor().shape(), Qt::ClosedHandCursor);
  support::release(canvas.surface, QPoint(5, 5));

  session->setLeveling(true);
  // The level tool's cross replaces the open hand that the same point showed at the start.
  EXPECT_EQ(hoverShape(centre).shape(), Qt::CrossCursor);
}

TEST(CropSurfaceTest, CursorPicturesAreDrawnAtTheScreensPixels) {
  for (const qreal ratio : {1.0, 2.0}) {
    const QImage picture = pelorin::CropCursors::picture("arrow.triangle.2.circlepath", ratio);
    // The picture is 26 points wide, so it has 26 pixels at a ratio of 1 and 52 at a ratio of 2.
    EXPECT_EQ(picture.width(), int(26 * ratio));
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    // White marks near the middle, a dark shadow round them, transparent corners.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    int white = 0;
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        // Each condition adds 0 or 1. The limit for dark pixels asks for much less opacity than
        // the one for white, because a soft shadow is partly transparent.
        white += qAlpha(pixel) > 200 && qRed(pixel) > 200;
        dark += qAlpha(pixel) > 40 && qRed(pixel) < 60;
      }
    }
    // The number of pixels grows with the square of the ratio, so the least count is 20 at a ratio
    // of 1 and 80 at 2.
    EXPECT_GT(white, 20 * ratio * ratio);
    EXPECT_GT(dark, 20 * ratio * ratio);
  }
  const QCursor& made = pelorin::CropCursors::diagonal(2);
  // The addresses are compared, so the second call has to return the same object and not an equal
  // copy.
  EXPECT_EQ(&made, &pelorin::CropCursors::diagonal(2)) << "made once";
  // The hot spot is the middle of the 26 points. It is given in points, so it stays at 13 when the
  // picture has 52 pixels.
  EXPECT_EQ(made.hotSpot(), QPoint(13, 13));
}

TEST(CropSurfaceTest, PreviewOnlyFillsTheViewAndIgnoresTheMouse) {
  auto session = sizedSession();
  // The view has the photo's 4 × 3 shape, so a box without any space round it fills both the width
  // and the height.
  Canvas canvas(true, {200, 150});
  canvas.show(session, greyPicture());
  ASSERT_TRUE(canvas.window.open());
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(canvas.surface);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Graphic);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("裁切预览"));
  EXPECT_NEAR(canvas.boxF().width(), 200, 0.01);
  EXPECT_NEAR(canvas.boxF().height(), 150, 0.01);
  // The middle of the box, where a press on an editable canvas would start a pan.
  support::press(canvas.surface, {100, 75});
  EXPECT_FALSE(canvas.surface->drag());
  support::release(canvas.surface, {100, 75});
}

TEST(CropSurfaceTest, UnknownSizeDrawsNothingAndIgnoresPresses) {
  Photo photo;
  auto session = std::make_shared<CropSession>(photo);
  Canvas canvas(false);
  // The picture is there, so the missing size alone is what leaves the canvas without a viewport.
  canvas.show(session, greyPicture());
  ASSERT_TRUE(canvas.window.open());
  EXPECT_FALSE(canvas.surface->viewport());
  // There is no box to hit here, so the press must neither start a drag nor try to use the empty
  // viewport.
  support::press(canvas.surface, {200, 150});
  EXPECT_FALSE(canvas.surface->drag());
  support::release(canvas.surface, {200, 150});
}

} // namespace
