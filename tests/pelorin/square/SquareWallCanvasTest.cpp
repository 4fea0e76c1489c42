// The square's wall inside a scroll area with real input: the window band and the posts it
// builds while scrolling, posts read back by pixels (badge, open hint, hover fade on the driven
// clock and under reduced motion), clicks, copying the public link by button and by menu,
// tooltips and what assistive technology sees.
#include "pelorin/square/SquareWallCanvas.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/ReduceMotion.hpp"
#include "support/AccountHarness.hpp"
#include "support/AnimationClock.hpp"
#include "support/WindowInput.hpp"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::FeedCard;
using pelorin::SquareMasonry;
using pelorin::SquareWallCanvas;
using pelorin::WallWindow;

// The ids of the cards the wall opened.
struct Opened : std::vector<std::string> {
  // The lambda holds `this`, so the recorder must stay where it was built and outlive every open()
  // the wall emits. Tests make it after the wall and keep it as a local.
  explicit Opened(SquareWallCanvas& wall) {
    QObject::connect(&wall, &SquareWallCanvas::open, &wall,
                     [this](const FeedCard& card) { push_back(card.id()); });
  }
};

// For a view 600 high the band moves in steps of 200: tops 1000 and 1199 share 800 to 2200, and
// 1200 shifts both edges by 200. The lower edge stops at 0. A height of zero or less gives the
// default band whatever the top is.
TEST(WallWindowTest, FollowsTheVisibleRectangleInSteps) {
  struct Case {
    double top;
    double height;
    WallWindow expected;
  };
  for (const Case& c : std::vector<Case>{{0, 300, {0, 960}},
                                         {170, 900, {0, 1800}},
                                         {1000, 600, {800, 2200}},
                                         {1199, 600, {800, 2200}},
                                         {1200, 600, {1000, 2400}},
                                         {500, 0, {0, 1350}},
                                         {500, -20, {0, 1350}}}) {
    EXPECT_EQ(WallWindow::around(c.top, c.height), c.expected) << c.top << " " << c.height;
  }
  EXPECT_EQ(WallWindow{}, (WallWindow{0, 1350}));
}

// Owns one wall inside a scroll area and plays the feed grid's part: the wall reports a width, the
// fixture lays out cards_ for it and hands the result back through setContent(). Tests then drive
// the wall with pointer, scroll and resize events and read its state or its pixels.
class SquareWallCanvasTest : public accounttest::AccountServiceTest {
public:
  // A square card: a photo, or a memory of `count` photos; `link` false gives an id that makes
  // no public link.
  FeedCard card(int number, std::optional<int> count = std::nullopt, bool link = true,
                int width = 3, int height = 2) {
    // Number 3 gives "p3" for a photo, "memory-m3" for a memory and "px.3" for a photo without a
    // link.
    const std::string id =
        (count ? "memory-m" : "p") + std::string(link ? "" : "x.") + std::to_string(number);
    std::string record =
        R"({"id":")" + id + R"(","type":")" + (count ? "memory" : "photo") + R"(","title":"作品 )" +
        std::to_string(number) + R"(","city":"杭州","url":"/api/files/)" + std::to_string(number) +
        R"(.jpg","width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height);
    // Only memories carry a photoCount, so its presence follows the same switch as the id and the
    // type.
    if (count) {
      record += R"(,"photoCount":)" + std::to_string(*count);
    }
    record += "}";
    const ostrel::JsonDocument document(record);
    auto made = FeedCard::build(pelorin::CardResponse::read(document.root()), false, false,
                                pelorin::ServiceHosts::of(settings()));
    EXPECT_TRUE(made) << record;
    // Checks that the id really gives or denies a public link, so tests about a missing copy
    // button cannot pass on a wrongly built card.
    EXPECT_EQ(made->publicURL().has_value(), link) << record;
    return *made;
  }

  // Card i has number i, so its position in the list, its layout id and its "p" id agree.
  std::vector<FeedCard> photos(int count) {
    std::vector<FeedCard> made;
    for (int i = 0; i < count; ++i) {
      made.push_back(card(i));
    }
    return made;
  }

  // The wall in a frameless scroll area of `size`, shown, laid out for its width as the feed
  // grid does it: on the wall's width report.
  SquareWallCanvas& open(std::vector<FeedCard> cards, QSize size = {1000, 600}) {
    window_ = std::make_unique<support::TestWindow>(size);
    auto* area = new QScrollArea(window_.get());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // An always visible bar keeps the viewport's width the same whether or not the wall is taller
    // than it. A bar that came and went would change the width and set off another layout.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    wall_ = new SquareWallCanvas(account(), previews_);
    // Stored before the window opens, because the width handler reads the member each time it
    // runs. Tests that add cards later change cards_ too, so that a later width report lays out
    // the full list.
    cards_ = std::move(cards);
    // Connected before the wall enters the scroll area, so that the first width report is already
    // answered with a layout.
    QObject::connect(wall_, &SquareWallCanvas::widthChanged, wall_, [this](double width) {
      SquareMasonry masonry(width);
      masonry.update(width, cards_);
      wall_->setContent(masonry, cards_);
    });
    // The scroll area takes ownership of the wall, and window_ owns the scroll area. area_ and
    // wall_ only point into that tree and are valid as long as window_ is.
    area->setWidget(wall_);
    area_ = area;
    EXPECT_TRUE(window_->open());
    // A layout with a width shows that the report and its answer took place before the test goes
    // on.
    EXPECT_GT(wall_->layout().width(), 0);
    return *wall_;
  }

  // The scroll bar clamps the value to its range, so the wall must be tall enough for the
  // requested position.
  void scrollTo(int y) {
    area_->verticalScrollBar()->setValue(y);
    QCoreApplication::processEvents();
  }

  // Grabs the whole widget rather than the visible part, so wall coordinates can be used on the
  // image as they are.
  QImage picture() { return wall_->grab().toImage(); }
  static int grey(const QImage& image, QPointF at) {
    // Rounds to a whole point and then scales to device pixels: (10.4, 5) at a ratio of 2 reads
    // pixel (20, 10). The result runs from 0 for black to 255 for white.
    return qGray(image.pixel(at.toPoint() * int(image.devicePixelRatio())));
  }
  QPoint point(QPointF at) const { return at.toPoint(); }
  // A point inside the control circle but beside its symbol.
  static QPointF besideSymbol(const QRectF& circle) { return circle.center() - QPointF(10, 0); }

  // Declared before window_ and therefore destroyed after it, so the previews outlive the wall
  // that was given them.
  pelorin::FeedPreviews previews_;
  std::unique_ptr<support::TestWindow> window_;
  QScrollArea* area_ = nullptr;
  SquareWallCanvas* wall_ = nullptr;
  std::vector<FeedCard> cards_;
};

TEST_F(SquareWallCanvasTest, BuildsThePostsOfTheWindowAndMovesItInSteps) {
  auto& wall = open(photos(300));
  // 4 columns of 237 for a 990-point wall; the viewport is 600 high: a step of 200.
  ASSERT_EQ(wall.layout().nextY().size(), 4U);
  // The widget's height is a whole number, so the layout's is rounded up; rounding down could cut
  // off the last line.
  EXPECT_EQ(wall.height(), static_cast<int>(std::ceil(wall.layout().height())));
  EXPECT_EQ(wall.window(), (WallWindow{0, 1200}));
  // Takes the expected ids from the layout's own band lookup, so both the set and the order of the
  // built posts are checked.
  const auto expectBuilt = [&](WallWindow band) {
    std::vector<int> ids;
    for (const auto& item : wall.layout().itemsIn(band.lower, band.upper)) {
      ids.push_back(item.id);
    }
    EXPECT_EQ(wall.builtPosts(), ids);
  };
  expectBuilt({0, 1200});
  const auto made = wall.postsMade();
  const auto built = wall.builtPosts();

  // 150 is still within the first step of 200, so nothing may be built or dropped.
  scrollTo(150);
  EXPECT_EQ(wall.window(), (WallWindow{0, 1200}));
  EXPECT_EQ(wall.postsMade(), made);
  EXPECT_EQ(wall.builtPosts(), built);

  // 450 lies in the step that starts at 400. The band begins one step above that, at 200, and ends
  // at 1600.
  scrollTo(450);
  EXPECT_EQ(wall.window(), (WallWindow{200, 1600}));
  expectBuilt({200, 1600});
  scrollTo(650);
  EXPECT_EQ(wall.window(), (WallWindow{400, 1800}));
  expectBuilt({400, 1800});
  const auto afterStep = wall.postsMade();
  // 799 is the last whole position of the step from 600 to 800 that 650 was in, so no post is
  // made.
  scrollTo(799);
  EXPECT_EQ(wall.postsMade(), afterStep);

  // Pictures are held for the built posts' range only.
  const auto kept = wall.cells().kept();
  EXPECT_EQ(kept.first, wall.builtPosts().front());
  // The kept range is half open, hence the + 1 after the last built post.
  EXPECT_EQ(kept.end, wall.builtPosts().back() + 1);
  // Card 0 has an image 158 high and ends at about 201 with its text, well above the band's start
  // at 400, so its picture is let go.
  EXPECT_EQ(wall.cells().controller(0), nullptr);
}

TEST_F(SquareWallCanvasTest, WithoutAScrollAreaTheBandIsTheFirst1350Points) {
  SquareWallCanvas wall(account(), previews_);
  const std::vector<FeedCard> cards = photos(60);
  SquareMasonry masonry(1000);
  masonry.update(1000, cards);
  wall.setContent(masonry, cards);
  // setContent() has already set the height, so only the width is changed here.
  wall.resize(1000, wall.height());
  wall.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wall));
  EXPECT_FALSE(wall.visibleRect());
  EXPECT_EQ(wall.window(), WallWindow{});
  std::vector<int> ids;
  for (const auto& item : masonry.itemsIn(0, 1350)) {
    ids.push_back(item.id);
  }
  EXPECT_EQ(wall.builtPosts(), ids);
  // Guards against a wall that fits the band entirely. Cards repeat about every 221 points, so
  // seven rows of four start by 1350, which makes 28 of the 60.
  EXPECT_LT(ids.size(), cards.size());

  // An empty layout: a wall 1 point high with no posts.
  wall.setContent(SquareMasonry(1000), {});
  EXPECT_EQ(wall.height(), 1);
  EXPECT_TRUE(wall.builtPosts().empty());
}

// Dark badges and controls read below 10 and the bare image area about 19, so the grey values
// alone tell whether something is drawn. The picture taken before any hover is the reference for
// the later ones.
TEST_F(SquareWallCanvasTest, PostsShowBadgeAndHoverControlsByPixels) {
  const AnimationClock clock;
  // A memory of 12 photos, a photo with a link, a photo without one.
  auto& wall = open({card(0, 12), card(1), card(2, std::nullopt, false)});
  const QImage still = picture();
  const QRectF badge = wall.badgeRect(0);
  ASSERT_FALSE(badge.isEmpty());
  EXPECT_TRUE(wall.badgeRect(1).isEmpty());
  EXPECT_EQ(badge.right(), wall.imageRect(0).right() - 8);
  EXPECT_EQ(badge.bottom(), wall.imageRect(0).bottom() - 8);
  const QPointF inBadge(badge.left() + 4, badge.center().y());
  EXPECT_LT(grey(still, inBadge), 10);
  // The same place on the photo is the bare image area (white level 0.075).
  EXPECT_NEAR(grey(still, inBadge - wall.imageRect(0).topLeft() + wall.imageRect(1).topLeft()), 19,
              2);

  // The hint 42 in with a link, 8 without; invisible until hovered.
  EXPECT_EQ(wall.openHintRect(1).right(), wall.imageRect(1).right() - 42);
  // Without a link there is no copy button, and the hint moves into its place at the edge.
  EXPECT_EQ(wall.openHintRect(2).right(), wall.imageRect(2).right() - 8);
  EXPECT_EQ(wall.openHintRect(1).top(), wall.imageRect(1).top() + 8);
  EXPECT_TRUE(wall.copyButtonRect(2).isEmpty());
  EXPECT_EQ(wall.copyButtonRect(1).right(), wall.imageRect(1).right() - 8);
  for (const int post : {1, 2}) {
    EXPECT_NEAR(grey(still, besideSymbol(wall.openHintRect(post))), 19, 2) << post;
  }

  // Nothing advances the fade by itself here: the level stays 0 after the move until
  // setCurrentTime() sets the animation forward.
  support::move(&wall, point(wall.imageRect(1).center()));
  ASSERT_EQ(wall.hovered(), std::optional(1));
  std::vector<QVariantAnimation*> running;
  for (auto* animation : wall.findChildren<QVariantAnimation*>()) {
    if (animation->state() == QAbstractAnimation::Running) {
      running.push_back(animation);
    }
  }
  // Exactly one fade may run, since no other post was hovered before and so none has to fade out.
  ASSERT_EQ(running.size(), 1U);
  EXPECT_EQ(running[0]->duration(), 120);
  EXPECT_EQ(wall.controlsLevel(1), 0);
  running[0]->setCurrentTime(60);
  EXPECT_GT(wall.controlsLevel(1), 0.5); // ease-out: well past half at half time
  EXPECT_LT(wall.controlsLevel(1), 1);
  // 120 is the full duration, so this ends the animation and leaves the controls fully shown for
  // the picture.
  running[0]->setCurrentTime(120);
  EXPECT_EQ(wall.controlsLevel(1), 1);
  const QImage hovered = picture();
  EXPECT_LT(grey(hovered, besideSymbol(wall.openHintRect(1))), 10);
  EXPECT_LT(grey(hovered, besideSymbol(wall.copyButtonRect(1))), 10);
  // Other posts stay bare.
  EXPECT_NEAR(grey(hovered, besideSymbol(wall.openHintRect(2))), 19, 2);

  // Leaving fades them out again.
  support::move(&wall, point(wall.imageRect(2).center()));
  EXPECT_EQ(wall.hovered(), std::optional(2));
  // Post 1 fades out while post 2 fades in, so every running animation is brought to its end
  // before the levels are read.
  for (auto* animation : wall.findChildren<QVariantAnimation*>()) {
    if (animation->state() == QAbstractAnimation::Running) {
      animation->setCurrentTime(120);
    }
  }
  EXPECT_EQ(wall.controlsLevel(1), 0);
  EXPECT_EQ(wall.controlsLevel(2), 1);
  const QImage moved = picture();
  EXPECT_NEAR(grey(moved, besideSymbol(wall.openHintRect(1))), 19, 2);
  EXPECT_LT(grey(moved, besideSymbol(wall.openHintRect(2))), 10);
}

TEST_F(SquareWallCanvasTest, UnderReducedMotionControlsChangeAtOnce) {
  const AnimationClock clock;
  pelorin::ReduceMotion::setEnabled(true);
  // The setting is global. The guard resets it even when the test returns early, so that later
  // tests in the same process keep their animations.
  const auto restore = qScopeGuard([] { pelorin::ReduceMotion::setEnabled(false); });
  auto& wall = open({card(0), card(1)});
  support::move(&wall, point(wall.imageRect(0).center()));
  // Read straight after the move, without advancing an animation: the level has to jump.
  EXPECT_EQ(wall.controlsLevel(0), 1);
  EXPECT_LT(grey(picture(), besideSymbol(wall.openHintRect(0))), 10);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&wall, &leave);
  EXPECT_EQ(wall.hovered(), std::nullopt);
  EXPECT_EQ(wall.controlsLevel(0), 0);
  EXPECT_NEAR(grey(picture(), besideSymbol(wall.openHintRect(0))), 19, 2);
}

TEST_F(SquareWallCanvasTest, AClickAnywhereOnAPostOpensItOnce) {
  auto& wall = open({card(0, 5), card(1), card(2)});
  Opened opened(wall);
  const QRectF post = wall.postRect(1);
  const QRectF image = wall.imageRect(1);
  // Image, title line, byline line.
  for (const QPointF at : {image.center(), QPointF(image.left() + 4, image.bottom() + 12),
                           QPointF(post.right() - 4, post.bottom() - 2)}) {
    // Emptied for each point, so that a count of 1 means this click alone opened the post.
    opened.clear();
    support::click(&wall, point(at));
    ASSERT_EQ(opened.size(), 1) << at.x() << "," << at.y();
    EXPECT_EQ(opened[0], "p1");
  }
  // The gap between two cards opens nothing.
  opened.clear();
  // Columns are 14 apart, so 7 to the left of card 1's image is the middle of the gap to card 0.
  support::click(&wall, point(QPointF(image.left() - 7, image.center().y())));
  EXPECT_EQ(opened.size(), 0);

  // Unhovered, the copy button is not there: a click on its place opens the post. (Qt moves the
  // pointer before a press elsewhere, so the click goes to the widget directly.)
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&wall, &leave);
  ASSERT_EQ(wall.hovered(), std::nullopt);
  // A marker text: if it is still there after the click, nothing was copied.
  QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
  opened.clear();
  const QPointF copy = wall.copyButtonRect(1).center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // Qt's buttons() describes the state after the event, so the left button is listed for the
    // press and no longer for the release.
    QMouseEvent event(type, copy, wall.mapToGlobal(copy), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&wall, &event);
  }
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "earlier");
}

TEST_F(SquareWallCanvasTest, CopiesTheLinkByButtonUntilTheHoverEnds) {
  auto& wall = open({card(0), card(1, 3)});
  Opened opened(wall);
  QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
  // Fully encoded, as the copied text is expected to be, so that the two can be compared character
  // by character.
  const QString link = wall.cards()[0].publicURL()->toString(QUrl::FullyEncoded);
  ASSERT_TRUE(link.startsWith(QStringLiteral("https://")));

  support::move(&wall, point(wall.imageRect(0).center()));
  EXPECT_EQ(wall.copyTip(0), "复制公开链接");
  // The pointer goes to the image first and then to the button. Hovering the post brings the
  // button up, and moving onto it stays within the same post.
  support::move(&wall, point(wall.copyButtonRect(0).center()));
  support::click(&wall, point(wall.copyButtonRect(0).center()));
  EXPECT_EQ(opened.size(), 0);
  const QMimeData* held = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(held, nullptr);
  // Plain text must be the only format offered, so that pasting gives the bare link everywhere.
  EXPECT_EQ(held->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(held->text(), link);
  EXPECT_TRUE(wall.copied(0));
  EXPECT_EQ(wall.copyTip(0), "已复制");

  // Moving within the post keeps it; leaving ends it, and coming back shows the link again.
  support::move(&wall, point(wall.imageRect(0).center()));
  EXPECT_TRUE(wall.copied(0));
  support::move(&wall, point(wall.imageRect(1).center()));
  EXPECT_FALSE(wall.copied(0));
  support::move(&wall, point(wall.imageRect(0).center()));
  EXPECT_EQ(wall.copyTip(0), "复制公开链接");
}

TEST_F(SquareWallCanvasTest, TheMenuOpensAndCopiesPerKind) {
  auto& wall = open({card(0), card(1, 12), card(2, std::nullopt, false)});
  Opened opened(wall);
  const auto texts = [](QMenu* menu) {
    QStringList shown;
    for (const QAction* action : menu->actions()) {
      shown.push_back(action->text());
    }
    return shown;
  };
  // The menu belongs to the caller, so each is held by a unique_ptr. Its actions are triggered
  // directly, without showing the menu.
  std::unique_ptr<QMenu> photo(wall.contextMenu(0));
  std::unique_ptr<QMenu> memory(wall.contextMenu(1));
  std::unique_ptr<QMenu> unlinked(wall.contextMenu(2));
  EXPECT_EQ(texts(photo.get()), (QStringList{"查看大图", "复制公开链接"}));
  EXPECT_EQ(texts(memory.get()), (QStringList{"打开回忆", "复制公开链接"}));
  // One entry only: a card without a public link gets no copy action, rather than a disabled one.
  EXPECT_EQ(texts(unlinked.get()), QStringList{"查看大图"});

  memory->actions()[0]->trigger();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], wall.cards()[1].id());

  QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
  memory->actions()[1]->trigger();
  const QMimeData* held = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(held->formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(held->text(), wall.cards()[1].publicURL()->toString(QUrl::FullyEncoded));
  // Still 1 from the first action, so copying did not open the memory as well.
  EXPECT_EQ(opened.size(), 1);
}

// Each built post is a child of the wall, and the copy action is a child of its post. The pointer
// never enters the wall here, so both must work without hovering.
TEST_F(SquareWallCanvasTest, AssistiveTechnologySeesTheBuiltPosts) {
  auto& wall = open({card(0), card(1, 4), card(2, std::nullopt, false)});
  Opened opened(wall);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&wall);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 3);
  QAccessibleInterface* post = list->child(1);
  EXPECT_EQ(post->role(), QAccessible::Button);
  EXPECT_EQ(post->text(QAccessible::Name), "作品 1");
  EXPECT_EQ(list->indexOfChild(post), 1);
  post->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(opened.size(), 1);

  ASSERT_EQ(post->childCount(), 1);
  QAccessibleInterface* copy = post->child(0);
  EXPECT_EQ(copy->text(QAccessible::Name), "复制公开链接");
  copy->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            wall.cards()[1].publicURL()->toString(QUrl::FullyEncoded));
  // A post without a public link has no copy child.
  EXPECT_EQ(list->child(2)->childCount(), 0);
}

TEST_F(SquareWallCanvasTest, AnotherPageKeepsTheBuiltPostsAndTheirPictures) {
  auto& wall = open(photos(8));
  support::move(&wall, point(wall.imageRect(1).center()));
  // Kept as a pointer so that the later comparisons prove it is the same controller and not a new
  // one for the same card.
  const pelorin::RemoteImage* picture = wall.cells().controller(1);
  ASSERT_NE(picture, nullptr);
  const auto made = wall.postsMade();

  for (int i = 8; i < 16; ++i) {
    cards_.push_back(card(i));
  }
  // Starting from a copy of the current layout leaves the first eight cards where they are;
  // update() only places the new ones.
  SquareMasonry grown = wall.layout();
  grown.update(grown.width(), cards_);
  wall.setContent(grown, cards_);
  EXPECT_EQ(wall.cards().size(), 16U);
  EXPECT_EQ(wall.hovered(), std::optional(1));
  EXPECT_EQ(wall.cells().controller(1), picture);
  // Sixteen cards in four columns make four rows about 219 apart, so the last starts near 657,
  // inside the band to 1200. All eight new posts are built and none of the old ones again.
  EXPECT_EQ(wall.postsMade(), made + 8);

  // A new width rebuilds every post, unhovered; the cards keep their pictures.
  SquareMasonry narrower(grown.width() - 300);
  narrower.update(narrower.width(), cards_);
  wall.setContent(narrower, cards_);
  EXPECT_EQ(wall.hovered(), std::nullopt);
  // postsMade() counts up over the wall's life, so a full rebuild adds the number of posts now
  // built. At 690 wide there are two columns, and not all 16 cards need to fall within the band.
  EXPECT_EQ(wall.postsMade(), made + 8 + wall.builtPosts().size());
  EXPECT_EQ(wall.cells().controller(1), picture);
}

// The layout has eight items but the list only three cards. The second row starts at about 221,
// well inside the band, so items 3 to 7 can be left out only because they have no card. Each call
// that takes a post's index must cope with such an item.
TEST_F(SquareWallCanvasTest, ItemsBeyondTheCardListAreNeverBuilt) {
  SquareWallCanvas wall(account(), previews_);
  const std::vector<FeedCard> cards = photos(3);
  SquareMasonry masonry(1000);
  for (int i = 0; i < 8; ++i) {
    masonry.append(1.5, true);
  }
  wall.setContent(masonry, cards);
  wall.resize(1000, wall.height());
  wall.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wall));
  EXPECT_EQ(wall.builtPosts(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(wall.postRect(5).isNull());
  EXPECT_EQ(wall.contextMenu(5), nullptr);
  EXPECT_EQ(wall.postAt(QPointF(masonry.item(5).image.x + 5, masonry.item(5).image.y + 5)),
            std::nullopt);
  // Has no expectation of its own: the call must simply return for an index past the end of the
  // cards.
  wall.copyLink(5);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&wall)->childCount(), 3);
}

TEST_F(SquareWallCanvasTest, ReportsWholePointWidthChanges) {
  auto& wall = open(photos(20));
  // Attached after open(), so the report of the first layout is not counted.
  QSignalSpy reports(&wall, &SquareWallCanvas::widthChanged);
  window_->resize(1366, 600);
  QCoreApplication::processEvents();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0][0].toDouble(), std::floor(wall.width()));
  // The fixture's handler has laid the wall out again for the reported width, so the two agree
  // once the events are processed.
  EXPECT_EQ(wall.layout().width(), std::floor(wall.width()));
  // A height change alone reports nothing.
  window_->resize(1366, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(reports.size(), 1);
}

} // namespace
