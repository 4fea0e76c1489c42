// Timeline cards as a user meets them: their geometry by width, the collage with its overflow
// badge and placeholders, the text column (dates, smart groups, captions, clipping to the card),
// the marker dot, the hover ring by pixels on the driven clock and under reduced motion, clicks,
// what assistive technology reads, and the pictures the cards on screen keep.
#include "pelorin/timeline/TimelineCardView.hpp"

#include "pelorin/cloud/FeedCardAssembly.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "pelorin/widgets/GalleryStyle.hpp"
#include "support/AccountHarness.hpp"
#include "support/AnimationClock.hpp"
#include "support/WindowInput.hpp"

#include <QAccessible>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

using pelorin::TimelineCardCanvas;
using pelorin::TimelineCardView;
using pelorin::TimelineItem;

// Fills each tile picture. Its qGray is (40*11 + 80*16 + 120*5) / 32 = 72, the level that the
// pixel checks below expect wherever a picture shows untouched.
const QColor tileColour(40, 80, 120);
// Passed wherever an expected date is written out as a literal, so that the result does not depend
// on the time zone of the machine.
const QTimeZone utc = QTimeZone::utc();

// What a test card holds; a fresh one is a private memory of 12 photos with 3 tiles.
struct Given {
  std::string id = "m1";
  std::string title = "夏日海边";
  // Without a value the card counts its tiles instead; a value below the number of tiles is raised
  // to it.
  std::optional<std::int64_t> count = 12;
  std::optional<std::string> visibility = "PRIVATE";
  std::optional<std::string> caption;
  // 04:00 UTC is still 5 March in zones down to four hours behind UTC, and already 4 March further
  // west.
  std::optional<ostrel::Date> date = pelorin::FeedCard::parseDate("2024-03-05T04:00:00Z");
  std::string location = "杭州 · 中国";
  std::optional<std::string> organization;
  bool automatic = false;
  int tiles = 3;
};

// Takes `at` in logical points and scales it to the image's own pixels: at ratio 2 the point (132,
// 200) reads pixel (264, 400). The scaled point must lie inside the image.
int grey(const QImage& image, QPointF at) {
  const qreal ratio = image.devicePixelRatio();
  return qGray(image.pixel((at * ratio).toPoint()));
}

// Sum of the differences in red, green and blue: 0 for equal colours, 765 between black and white.
// Alpha is not compared.
int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

class TimelineCardViewTest : public ::testing::Test {
public:
  // The item of `given`, its tiles' pictures in the page's cache.
  TimelineItem item(const Given& given) {
    // The pictures go into previews_ while the item is built, so they are in the cache before a
    // card made from that item first looks for them.
    pelorin::FeedCardAssembly assembly;
    assembly.id = given.id;
    assembly.count = given.count;
    assembly.visibility = given.visibility;
    assembly.title = given.title;
    assembly.caption = given.caption;
    pelorin::TimelineItem::Fields fields{.card = assembly.make(),
                                         .date = given.date,
                                         .location = given.location,
                                         .organization = given.organization,
                                         .automatic = given.automatic,
                                         .tiles = {},
                                         .groupPhotoIDs = {}};
    // Tiles take these width-to-height ratios in turn, the sixth starting again at 1.5, so that a
    // collage mixes wide, square and tall tiles.
    static const double ratios[] = {1.5, 0.75, 1, 4.0 / 3, 2.0 / 3};
    const auto hosts = pelorin::ServiceHosts::of(pelorin::ServiceSettings::fromBuild());
    for (int k = 0; k < given.tiles; ++k) {
      // The card's id is part of each tile's id and so of its address: cards with different ids
      // never share a cache entry.
      const std::string id = given.id + "-t" + std::to_string(k);
      auto image = pelorin::FeedImage::vetted("/api/files/" + id + ".jpg", false, hosts);
      EXPECT_TRUE(image);
      // Each picture is 90 by 60 whatever ratio its tile declares. Being one flat colour, it looks
      // the same however it is scaled or cropped.
      QImage picture(90, 60, QImage::Format_ARGB32_Premultiplied);
      picture.fill(tileColour);
      previews_.insert(QString::fromLatin1(image->address()), picture);
      fields.tiles.push_back({id, *image, ratios[k % 5]});
    }
    return TimelineItem(std::move(fields));
  }

  // The card of `given` at `width`, shown in a window.
  TimelineCardView& show(const Given& given, int width = 600) {
    // Replaces the window of an earlier call, and the card placed in it goes too: a reference
    // returned by a previous show() must not be used after the next one.
    window_ = std::make_unique<support::TestWindow>(QSize(width + 40, 700));
    // Where the card paints nothing the window colour shows through, so the checks of the hollow
    // dot and of the marker line need it to be the canvas colour.
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, pelorin::Palette::canvas());
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    card_ = new TimelineCardView(account_, previews_, item(given), window_.get());
    card_->setCardWidth(width);
    card_->move(0, 0);
    EXPECT_TRUE(window_->open());
    return *card_;
  }

  // Renders the card anew at each call, so a test calls it again after a hover or a step of a
  // fade. The image keeps its device pixel ratio, which grey() relies on.
  QImage picture() { return card_->grab().toImage(); }

  // Members are destroyed in reverse order: the window and its card go first, then the cache and
  // the account that the card was given.
  pelorin::Account account_{pelorin::ServiceSettings::fromBuild(),
                            std::make_shared<accounttest::MemoryStore>()};
  pelorin::FeedPreviews previews_;
  std::unique_ptr<support::TestWindow> window_;
  TimelineCardView* card_ = nullptr;
};

TEST_F(TimelineCardViewTest, TheCardFollowsItsWidth) {
  struct Case {
    double width;
    double side;
    QSizeF collage;
  };
  // The text column is a fifth of the width but at least 132; the collage gets what is left after
  // a gap of 24, at 16:9 with its height rounded. For 1000: side 200, collage 1000 - 200 - 24 =
  // 776 wide and 436.5, so 437, high. At 156 nothing is left, and at 150 the negative rest is held
  // to 0.
  for (const Case& c : std::vector<Case>{{600, 132, {444, 250}},
                                         {1000, 200, {776, 437}},
                                         {360, 132, {204, 115}},
                                         {1250, 250, {976, 549}},
                                         {156, 132, {0, 0}},
                                         {150, 132, {0, 0}}}) {
    const auto geometry = TimelineCardCanvas::geometry(c.width);
    EXPECT_EQ(geometry.side, c.side) << c.width;
    EXPECT_EQ(geometry.collage, c.collage) << c.width;
    // The left edge holds even for an empty collage: at width 150 it is 156, beyond the card
    // itself.
    EXPECT_EQ(geometry.collageRect().left(), c.side + 24) << c.width;
  }
  // The widget is as high as its collage, and a new width resizes a card already on screen.
  auto& card = show(Given(), 1000);
  EXPECT_EQ(card.size(), QSize(1000, 437));
  card.setCardWidth(600);
  EXPECT_EQ(card.size(), QSize(600, 250));
  EXPECT_EQ(card.canvas().geometry().collage, QSizeF(444, 250));
}

TEST_F(TimelineCardViewTest, TheLastTileCountsThePhotosNotShown) {
  struct Case {
    int tiles;
    std::optional<std::int64_t> count;
    std::size_t frames;
    std::optional<QString> badge;
  };
  // At most 20 tiles are shown, and the badge counts the rest: 40 photos less 20 frames gives +20,
  // 12 less 5 gives +7. A single tile gets no badge even with 9 photos. A missing count, or one
  // below the tiles (2 for 6), leaves nothing over.
  for (const Case& c : std::vector<Case>{{25, 40, 20, "+20"},
                                         {3, 3, 3, std::nullopt},
                                         {1, 9, 1, std::nullopt},
                                         {5, 12, 5, "+7"},
                                         {4, std::nullopt, 4, std::nullopt},
                                         {6, 2, 6, std::nullopt}}) {
    Given given;
    given.tiles = c.tiles;
    given.count = c.count;
    auto& card = show(given);
    const auto frames = card.canvas().frames(0);
    const std::string what = std::to_string(c.tiles) + " tiles";
    // Stops here on a wrong number of frames, since the last one is read by index below.
    ASSERT_EQ(frames.size(), c.frames) << what;
    EXPECT_EQ(TimelineCardCanvas::overflow(TimelineCardCanvas::photoCount(card.item()),
                                           frames.size()),
              c.badge)
        << what;
    const QRectF badge = card.canvas().badgeRect(0);
    EXPECT_EQ(badge.isEmpty(), !c.badge) << what;
    const QImage shown = picture();
    const QRectF last = frames[frames.size() - 1];
    if (c.badge) {
      // 8 in from the last tile's bottom-right corner (4 on a tile narrower than 64), black at
      // 70 % over the picture.
      const double inset = last.width() < 64 ? 4 : 8;
      EXPECT_EQ(badge.right(), last.right() - inset) << what;
      EXPECT_EQ(badge.bottom(), last.bottom() - inset) << what;
      // Two points in from the badge's left edge, at half its height, to read the background and
      // not the digits.
      EXPECT_LT(grey(shown, badge.topLeft() + QPointF(2, badge.height() / 2)), 30) << what;
    }
    // The picture fills the last tile where no badge stands.
    EXPECT_NEAR(grey(shown, last.topLeft() + QPointF(6, 6)), qGray(tileColour.rgb()), 3) << what;
    // Black at 70 % leaves 30 % of the picture's 72, which is 21.6, hence 22 under a badge.
    EXPECT_NEAR(grey(shown, last.bottomRight() - QPointF(10, 10)),
                c.badge ? 22 : qGray(tileColour.rgb()), 3)
        << what;
  }
  // One tile fills the whole collage.
  Given one;
  // The collage of a card 600 wide starts at 132 + 24 = 156 and measures 444 by 250.
  one.tiles = 1;
  one.count = 9;
  EXPECT_EQ(show(one).canvas().frames(0)[0], QRectF(156, 0, 444, 250));
}

TEST_F(TimelineCardViewTest, ABadgeOnANarrowTileStandsCloserAndShrinks) {
  Given given;
  given.tiles = 20;
  // 20 tiles are shown, so the badge reads +1380: a long text on a tile of a collage only 204
  // wide.
  given.count = 1400;
  auto& card = show(given, 360);
  const auto frames = card.canvas().frames(0);
  const QRectF last = frames[frames.size() - 1];
  // The smaller inset and the shrinking are for tiles below 64; on a wider tile the checks that
  // follow would test the wrong case.
  ASSERT_LT(last.width(), 64);
  const QRectF badge = card.canvas().badgeRect(0);
  EXPECT_EQ(badge.right(), last.right() - 4);
  EXPECT_EQ(badge.bottom(), last.bottom() - 4);
  // Smaller than at full size, never below 70 % of it.
  QFont full = pelorin::GalleryStyle::metadata();
  // The unshrunk width is the text's advance in the metadata font plus 8. It is measured, not
  // written as a number, because it depends on the fonts installed.
  const double fullWidth = QFontMetricsF(full).horizontalAdvance(QStringLiteral("+1380")) + 8;
  EXPECT_LT(badge.width(), fullWidth);
  // One point of slack, so that rounding at the 70 % limit does not fail the check.
  EXPECT_GT(badge.width(), fullWidth * 0.7 - 1);
}

TEST_F(TimelineCardViewTest, WithoutTilesThePlaceholderSaysWhy) {
  Given previewless;
  previewless.tiles = 0;
  previewless.count = 5;
  Given empty;
  empty.tiles = 0;
  empty.count = std::nullopt;
  // The count decides the text: 5 photos without tiles lack only a preview, while no count and no
  // tiles means that there are no photos.
  EXPECT_EQ(TimelineCardCanvas::placeholderText(item(previewless)), "暂无预览");
  EXPECT_EQ(TimelineCardCanvas::placeholderText(item(empty)), "暂无照片");

  auto& card = show(previewless);
  EXPECT_TRUE(card.canvas().frames(0).empty());
  const QImage shown = picture();
  // The collage's area in white 0.15 (grey 38), the symbol and text secondary over it.
  const QRectF collage = card.canvas().geometry().collageRect();
  // The fill is a grey level of its own, 0.15 * 255 = 38. White at 15 % over the canvas grey of 26
  // would give about 60 and fail here.
  EXPECT_NEAR(grey(shown, collage.topLeft() + QPointF(20, 20)), 38, 2);
  // Counts bright pixels in a box of 80 by 60 around the collage's centre. The fill is at 38, so
  // anything above 90 belongs to the symbol or the text; a low minimum keeps the check independent
  // of the exact glyphs.
  int marked = 0;
  for (int x = static_cast<int>(collage.center().x()) - 40; x < collage.center().x() + 40; ++x) {
    for (int y = static_cast<int>(collage.center().y()) - 30; y < collage.center().y() + 30;
         ++y) {
      marked += grey(shown, QPointF(x, y)) > 90 ? 1 : 0;
    }
  }
  EXPECT_GT(marked, 40);

  // Too narrow for a collage: the card is 0 high and paints nothing, without failing.
  card.setCardWidth(150);
  EXPECT_EQ(card.height(), 0);
  EXPECT_TRUE(card.canvas().frames(0).empty());
  // Starts transparent, so that paint would show. The pixel read, (60, 5), lies in the text
  // column, which keeps its 132 points even when the collage has no room.
  QImage nothing(150, 20, QImage::Format_ARGB32_Premultiplied);
  nothing.fill(Qt::transparent);
  QPainter painter(&nothing);
  card.canvas().paint(painter, 0, QPointF(0, 0), 1);
  painter.end();
  EXPECT_EQ(nothing.pixel(60, 5), 0U);
}

TEST_F(TimelineCardViewTest, TheColumnShowsWhatTheMemoryHas) {
  Given full;
  full.organization = "晨光摄影社";
  full.caption = "海风很大。";
  // Copied from `full`, so it still has a caption: the smart group label must replace it, not
  // merely fill an empty place.
  Given automatic = full;
  automatic.automatic = true;
  automatic.organization.reset();
  Given undated;
  undated.date.reset();
  undated.location.clear();
  // texts() takes no time zone, so the expected label comes from the same formatting code and not
  // from a literal.
  const QString label =
      QString::fromStdString(pelorin::FeedCard::dateLabel(*full.date));

  auto& card = show(full);
  // The order of the column is fixed: title, date, place, organization, count, caption.
  EXPECT_EQ(card.canvas().texts(0),
            (std::vector<QString>{"夏日海边", label, "杭州 · 中国", "晨光摄影社", "12 张照片",
                                  "海风很大。"}));
  // Automatic groups: "智能分组" in place of the caption.
  auto& grouped = show(automatic);
  EXPECT_EQ(grouped.canvas().texts(0),
            (std::vector<QString>{"夏日海边", label, "杭州 · 中国", "12 张照片", "智能分组"}));
  auto& nodate = show(undated);
  // A missing date keeps its row with a text saying so, while an empty place drops its row
  // altogether.
  EXPECT_EQ(nodate.canvas().texts(0), (std::vector<QString>{"夏日海边", "日期未知", "12 张照片"}));
  EXPECT_EQ(TimelineCardCanvas::dateText(item(full), utc), "2024.03.05");
  // The count never falls below the tiles.
  Given more;
  more.tiles = 7;
  more.count = 2;
  EXPECT_EQ(TimelineCardCanvas::photoCount(item(more)), 7);
}

TEST_F(TimelineCardViewTest, LongTextsStayWithinTheCard) {
  Given given;
  given.title = "一次很长很长的旅行，从北方的雪原一直走到南方的海岸，再从海岸回到家乡";
  // Neither run of letters offers a place to break and both are wider than the column, so wrapping
  // has to split inside a word.
  given.caption = std::string(40, 'x') + " " + std::string(300, 'y');
  given.organization = "晨光摄影社";
  auto& card = show(given, 360);
  const auto texts = card.canvas().texts(0);
  // Two title lines, date, place, organization, count and three caption lines, the last of
  // the title and of the caption shortened.
  ASSERT_EQ(texts.size(), 9U);
  EXPECT_TRUE(texts[1].endsWith(QChar(0x2026)));
  EXPECT_TRUE(texts[8].endsWith(QChar(0x2026)));
  // Over the title the tooltip gives the whole text, which the shortened lines no longer show.
  EXPECT_EQ(card.canvas().toolTip(0, QPointF(60, 8))->first, QString::fromStdString(given.title));

  // Painted into a taller picture, nothing lands below the card's 115 points.
  QImage tall(360, 400, QImage::Format_ARGB32_Premultiplied);
  tall.fill(Qt::transparent);
  QPainter painter(&tall);
  card.canvas().paint(painter, 0, QPointF(0, 0), 1);
  painter.end();
  int above = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 360; ++x) {
      if (qAlpha(tall.pixel(x, y)) != 0) {
        ASSERT_LT(y, 115) << x;
        ++above;
      }
    }
  }
  // An empty picture would pass the loop above, so enough pixels must have been painted.
  EXPECT_GT(above, 1000);
}

TEST_F(TimelineCardViewTest, TheMarkerDotIsHollowForSmartGroups) {
  Given automatic;
  automatic.automatic = true;
  for (const bool smart : {false, true}) {
    auto& card = show(smart ? automatic : Given());
    const QImage shown = picture();
    const QRectF dot = card.canvas().dotRect();
    // Its centre is (132, 10), on the right edge of the 132-point column, where the marker line
    // runs.
    EXPECT_EQ(dot, QRectF(128, 6, 8, 8));
    const qreal ratio = shown.devicePixelRatio();
    const QColor centre = shown.pixelColor((dot.center() * ratio).toPoint());
    // Within the 2-point ring: 3 points left of the centre.
    const QColor ring = shown.pixelColor(((dot.center() - QPointF(3, 0)) * ratio).toPoint());
    // The tolerance is wider than for the centre, as smoothed edges can tint a ring only 2 points
    // thick.
    EXPECT_LT(distance(ring, pelorin::Palette::accent()), 40) << smart;
    EXPECT_LT(distance(centre, smart ? pelorin::Palette::canvas() : pelorin::Palette::accent()),
              12)
        << smart;
    // The line runs the column's whole height, white at 14 % over the canvas.
    EXPECT_NEAR(grey(shown, QPointF(132, 200)), 26 + 0.14 * (255 - 26), 4) << smart;
    // Well to the left of the line and below the texts the bare canvas shows, at 26; on the line
    // itself about 58 is expected.
    EXPECT_NEAR(grey(shown, QPointF(100, 240)), 26, 2) << smart;
  }
  // And the accessible name ends with it.
  EXPECT_TRUE(TimelineCardCanvas::accessibleName(item(automatic)).endsWith("，智能分组"));
}

TEST_F(TimelineCardViewTest, AssistiveTechnologyReadsTheCardAndPressesIt) {
  Given full;
  full.organization = "晨光摄影社";
  // The parts are joined in the column's order, with the visibility last.
  EXPECT_EQ(TimelineCardCanvas::accessibleName(item(full), utc),
            "夏日海边，2024年3月5日，杭州 · 中国，晨光摄影社，12 张照片，私密");
  Given bare;
  bare.date.reset();
  bare.location.clear();
  // An unknown visibility is left out of the name. So is a missing date, although the column
  // prints a text for it.
  bare.visibility = "SECRET";
  bare.count = std::nullopt;
  bare.tiles = 2;
  EXPECT_EQ(TimelineCardCanvas::accessibleName(item(bare), utc), "夏日海边，2 张照片");
  Given shared;
  shared.visibility = "SHARED";
  shared.date = pelorin::FeedCard::parseDate("2023-12-25T04:00:00Z");
  EXPECT_EQ(TimelineCardCanvas::accessibleName(item(shared), utc),
            "夏日海边，2023年12月25日，杭州 · 中国，12 张照片，共享");

  auto& card = show(full);
  QSignalSpy opened(&card, &TimelineCardView::open);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&card);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  // Both sides use the default time zone, so they agree on any machine.
  EXPECT_EQ(button->text(QAccessible::Name), TimelineCardCanvas::accessibleName(card.item()));
  // Pressing through the accessible interface must emit open() just as a click does, without any
  // mouse event.
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(TimelineCardViewTest, AClickAnywhereOpensOnce) {
  auto& card = show(Given());
  QSignalSpy opened(&card, &TimelineCardView::open);
  // In a card of 600 by 250 these are the collage, the text column, the gap between them (132 to
  // 156) and the top right corner.
  for (const QPoint at : {QPoint(300, 120), QPoint(20, 200), QPoint(140, 240), QPoint(598, 2)}) {
    // The spy collects over the whole loop, so it is emptied before each click to count that click
    // alone.
    opened.clear();
    support::click(&card, at);
    EXPECT_EQ(opened.count(), 1) << at.x() << "," << at.y();
  }
}

TEST_F(TimelineCardViewTest, TheHoverRingFadesInUnlessMotionIsReduced) {
  const AnimationClock clock;
  auto& card = show(Given());
  // Filters by state, because a fade that has finished or not yet started may still be a child of
  // the canvas.
  const auto running = [&card] {
    std::vector<QVariantAnimation*> found;
    for (auto* animation : card.canvas().findChildren<QVariantAnimation*>()) {
      if (animation->state() == QAbstractAnimation::Running) {
        found.push_back(animation);
      }
    }
    return found;
  };
  const auto level = [&card] { return card.canvas().hoverLevel(0); };
  // On the collage's top edge, over the first tile.
  const QPointF edge(card.canvas().frames(0)[0].center().x(), 0);
  const int bare = grey(picture(), edge);
  EXPECT_NEAR(bare, qGray(tileColour.rgb()), 3);
  // The ring is white at 44 % over the picture: 72 + 0.44 * (255 - 72) = 152.
  const int ringed = static_cast<int>(bare + 0.44 * (255 - bare));

  support::move(&card, QPoint(300, 120));
  ASSERT_EQ(card.canvas().hovered(), std::optional(0));
  auto fades = running();
  ASSERT_EQ(fades.size(), 1U);
  EXPECT_EQ(fades[0]->duration(), 120);
  // The hover is recorded at once but the ring starts from nothing; only the fade's progress
  // raises the level.
  EXPECT_EQ(level(), 0);
  // The fade is moved by hand to half of its 120 ms, so the levels do not depend on how fast the
  // test runs.
  fades[0]->setCurrentTime(60);
  EXPECT_GT(level(), 0.5); // ease-out: well past half at half time
  EXPECT_LT(level(), 1);
  fades[0]->setCurrentTime(120);
  EXPECT_EQ(level(), 1);
  EXPECT_NEAR(grey(picture(), edge), ringed, 4);
  // Inside the ring the picture is untouched.
  EXPECT_NEAR(grey(picture(), edge + QPointF(0, 3)), bare, 3);

  // The window is 640 by 700, so this point is outside the card and the pointer leaves it.
  support::move(window_.get(), QPoint(620, 600));
  EXPECT_EQ(card.canvas().hovered(), std::nullopt);
  fades = running();
  ASSERT_EQ(fades.size(), 1U);
  fades[0]->setCurrentTime(120);
  EXPECT_EQ(level(), 0);
  EXPECT_NEAR(grey(picture(), edge), bare, 3);

  pelorin::ReduceMotion::setEnabled(true);
  // The setting is shared by the whole process. The guard resets it however the test ends, so
  // later tests still see their fades.
  const auto restore = qScopeGuard([] { pelorin::ReduceMotion::setEnabled(false); });
  support::move(&card, QPoint(300, 120));
  // With reduced motion the level jumps to its end value and no animation starts, on entering and
  // on leaving alike.
  EXPECT_EQ(level(), 1);
  EXPECT_TRUE(running().empty());
  EXPECT_NEAR(grey(picture(), edge), ringed, 4);
  support::move(window_.get(), QPoint(620, 600));
  EXPECT_EQ(level(), 0);
}

TEST_F(TimelineCardViewTest, CardsOnScreenKeepTheirPictures) {
  std::vector<TimelineItem> items;
  for (int k = 0; k < 4; ++k) {
    Given given;
    // Different ids give 80 different addresses, so no card can find its picture under another
    // card's entry.
    given.id = accounttest::numbered("m", k);
    given.tiles = 20;
    items.push_back(item(given));
  }
  TimelineCardCanvas canvas(account_, previews_);
  // The fourth card is held back, to be added later as the next page.
  canvas.setItems(std::span(items).first(3));
  canvas.setWidth(1000);
  // The end is exclusive: only card 1 is visible. Cells are numbered through all cards in order,
  // and with 20 tiles each card 1 owns 20 up to but not including 40.
  canvas.setVisible(1, 2);
  // Cells 20 to 39 are the second card's tiles.
  EXPECT_EQ(canvas.cells().kept(), (pelorin::RemoteImageCells::Range{20, 40}));
  for (int cell = 20; cell < 40; ++cell) {
    ASSERT_NE(canvas.cells().controller(cell), nullptr) << cell;
    EXPECT_TRUE(canvas.cells().controller(cell)->bitmap()) << cell;
  }
  EXPECT_EQ(canvas.cells().controller(0), nullptr);
  // Cell 25 is tile 5 of card 1. The pointer is compared after the list grows, to show that the
  // object itself was kept and not made again.
  pelorin::RemoteImage* held = canvas.cells().controller(25);

  // The cache lets every picture go: the card on screen still has its own.
  QImage big(2000, 2000, QImage::Format_ARGB32_Premultiplied);
  big.fill(Qt::red);
  for (int k = 0; k < 4; ++k) {
    previews_.insert(QString::number(k), big);
  }
  // Confirms that the cache really dropped the picture; otherwise the painting below could still
  // be using it.
  ASSERT_FALSE(previews_.find(QString::fromLatin1(items[1].tiles()[5].image.address())));
  QImage shown(1000, 437, QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::transparent);
  QPainter painter(&shown);
  canvas.paint(painter, 1, QPointF(0, 0), 1);
  painter.end();
  // The count of 12 is raised to the 20 tiles, so no badge covers the last frame and each centre
  // shows the plain picture.
  for (const QRectF& frame : canvas.frames(1)) {
    EXPECT_NEAR(qGray(shown.pixel(frame.center().toPoint())), qGray(tileColour.rgb()), 3);
  }

  // Another page extends the list: the cards held keep their pictures.
  canvas.setItems(items);
  // The new list begins with the items already shown, so it counts as an extension and cells keep
  // their numbers and their images.
  EXPECT_EQ(canvas.cells().controller(25), held);
  EXPECT_EQ(canvas.items().size(), 4U);
  // The end is held to the 4 items there are, leaving card 3 with cells 60 to 79.
  canvas.setVisible(3, 9);
  EXPECT_EQ(canvas.cells().kept(), (pelorin::RemoteImageCells::Range{60, 80}));
  // A different list starts over.
  canvas.setItems(std::span(items).last(1));
  EXPECT_EQ(canvas.items().size(), 1U);
  // Nothing is kept for the new list until setVisible() names its cards; an empty range has equal
  // ends.
  const auto kept = canvas.cells().kept();
  EXPECT_EQ(kept.first, kept.end);
}

} // namespace
