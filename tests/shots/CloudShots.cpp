// Remote pictures against the stand-in in the loopback sandbox: a board of picture views as the
// cloud pages use them (a small one filling its card, a large one fitting a lightbox, and the
// failure and placeholder states of both), and the cloud photo picker over a private library.

#include "fixtures/Await.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/PublishSelectionSheet.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"
#include "pelorin/memories/CloudPickerGridView.hpp"
#include "pelorin/memories/MemoryWallCanvas.hpp"
#include "pelorin/memories/MemoryWallView.hpp"
#include "pelorin/square/FeedGridView.hpp"
#include "pelorin/square/SquareWallCanvas.hpp"
#include "shots/Shots.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Store.hpp"
#include "standin/store/Users.hpp"
#include "support/AccountHarness.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <functional>

namespace shots {

bool picturesSettled(const pelorin::RemoteImageCells& cells, int first, int end) {
  for (int i = first; i < end; ++i) {
    const pelorin::RemoteImage* image = cells.controller(i);
    // A cell without a controller has nothing to wait for, and a failed picture counts as
    // finished. Without the failure check, one refused picture would hold the wait until its
    // timeout.
    if (image != nullptr && !image->bitmap() && !image->failed()) {
      return false;
    }
  }
  return true;
}

namespace {

// Lays out six views from a table, each with its caption below, and waits only for the ones that
// have an address to load.
void pictures(Camera& camera) {
  support::StandinHarness host;
  standin::seedHostedPicture(host->store(), "shots/card.jpg",
                             standin::makeDemoPhoto(0, 1200, 800, 1));
  standin::seedHostedPicture(host->store(), "shots/portrait.jpg",
                             standin::makeDemoPhoto(4, 800, 1200, 1));
  // Both failure rows use this path. The request really goes out and is answered with 404, unlike
  // the last two rows, which have no address to ask for.
  host->hostile().add(standin::parseHostileRule("path=/shots/missing.jpg times=0 status=404"));
  host->start();
  pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
  settings.extraAuthorities = {host.authority()};
  pelorin::Account account(settings, std::make_shared<accounttest::MemoryStore>());
  pelorin::FeedPreviews previews;
  const pelorin::ServiceHosts hosts(settings.baseText(), settings.imageHost1, settings.imageHost2);
  const auto image = [&](const char* key) {
    const std::string address =
        host.image(1, QStringLiteral("/shots/") + QLatin1String(key)).toStdString();
    return pelorin::FeedImage::vetted(address, false, hosts);
  };

  QWidget board;
  board.setPalette(pelorin::Palette::application());
  board.setAutoFillBackground(true);
  auto* grid = new QGridLayout(&board);
  grid->setSpacing(16);
  // One row of the board. The setup and the fill flag go to the view together: the three small
  // pictures fill their cell, the three large ones do not.
  struct Shown {
    const char* caption;
    pelorin::RemoteImage::Setup setup;
    bool fill;
  };
  // The order matters to the wait further down, which takes the first four rows to be the ones
  // with an address. A new row with an address belongs before the last two, and the bound there
  // must grow with it.
  const Shown shown[] = {
      {"小图 · 填满", {image("card.jpg"), std::nullopt, false}, true},
      {"大图 · 适合", {image("portrait.jpg"), image("card.jpg"), true}, false},
      {"小图 · 失败", {image("missing.jpg"), std::nullopt, false}, true},
      {"大图 · 失败", {image("missing.jpg"), std::nullopt, true}, false},
      {"小图 · 无地址", {std::nullopt, std::nullopt, false}, true},
      {"大图 · 载入中", {std::nullopt, std::nullopt, true}, false},
  };
  std::vector<pelorin::WebImageView*> views;
  for (std::size_t i = 0; i < std::size(shown); ++i) {
    // The board owns the views and captions as their parent, and the vector only points at them.
    // The board is declared after the account and the previews, so it is destroyed before them and
    // no view outlives what it was given.
    auto* view = new pelorin::WebImageView(account, previews, &board);
    view->setFixedSize(220, 160);
    // The field colour makes the cell visible where the picture does not cover it: the 800 by 1200
    // portrait fitted into 220 by 160 is about 107 wide, which leaves a strip on either side.
    view->setAutoFillBackground(true);
    QPalette cell = view->palette();
    cell.setColor(QPalette::Window, pelorin::Palette::field());
    view->setPalette(cell);
    view->set(shown[i].setup, shown[i].fill);
    auto* caption = new QLabel(QString::fromUtf8(shown[i].caption), &board);
    // Three views to a line, each line taking two grid rows, the second for captions. For i = 4
    // this gives column 1 and row 2, with the caption in row 3.
    const int column = static_cast<int>(i % 3);
    const int row = static_cast<int>(i / 3) * 2;
    grid->addWidget(view, row, column);
    grid->addWidget(caption, row + 1, column, Qt::AlignHCenter);
    views.push_back(view);
  }
  board.show();
  need(QTest::qWaitForWindowExposed(&board), "the board is not shown");
  need(QTest::qWaitFor(
           [&] {
             // The last two views have no address, so no bitmap will come for them, and waiting
             // for one would run into the timeout.
             for (std::size_t i = 0; i < 4; ++i) {
               if (!views[i]->image().bitmap() && !views[i]->image().failed()) {
                 return false;
               }
             }
             return true;
           },
           10'000),
       "the pictures did not arrive");
  // The condition above speaks of bitmaps, not of painting, so a short pause leaves time for the
  // repaint before the picture is taken.
  wait(100);
  camera.save(&board, QStringLiteral("cloud-web-images"));
  host->stop();
}

// The co_return after the throw is never reached, but it makes the function a coroutine. The
// failure is therefore carried by the returned task and appears when that is awaited; without it
// the function would throw straight at its caller.
QCoro::Task<> refusedSave(std::vector<std::string>, ostrel::CancelToken) {
  throw pelorin::CloudFailure("当前云服务暂不支持追加照片");
  co_return;
}

// The picker in both modes over Anna's private photos: new-memory mode with three picks (the
// first marked as the cover), and add mode after a refused save.
void picker(Camera& camera) {
  support::StandinHarness host;
  const standin::User anna =
      host->accounts().createUser("anna@example.com", "Anna", "correct horse");
  const char* titles[] = {"晨雾", "海港", "山径", "雪原", "旧街", "灯塔", "稻田",
                          "渡口", "夜市", "湖心", "松林", "石桥", "秋水", "归途"};
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    standin::PhotoSeed seed;
    seed.title = titles[i];
    // Every third photo, starting with the second, is portrait: i = 1, 4, 7 give 800 by 1200, the
    // others 1200 by 800. The covers thus show both shapes.
    seed.jpeg = standin::makeDemoPhoto(i, i % 3 == 1 ? 800 : 1200, i % 3 == 1 ? 1200 : 800, 1);
    ids.push_back(standin::seedPhoto(host->store(), anna.id, seed).photoId);
  }
  host->start();
  const auto signedIn = accounttest::signedInAccount(host, anna);
  pelorin::Account& account = *signedIn;
  pelorin::FeedPreviews previews;

  // Shows a sheet, waits for its page of photos, runs the caller's step and then waits for the
  // covers. The step comes after loading because it may pick photos from the page, and before the
  // covers because it may change what is shown.
  const auto shoot = [&](pelorin::CloudMemoryPickerSheet& sheet, const QString& name,
                         const std::function<void()>& before) {
    sheet.show();
    need(QTest::qWaitForWindowExposed(&sheet), "the picker is not shown");
    need(QTest::qWaitFor([&] { return !sheet.picker().loading(); }, 10'000),
         "the picker's page did not arrive");
    before();
    need(QTest::qWaitFor(
             [&] {
               // The range is read again on each poll, so a change of layout during the wait is
               // taken into account.
               const auto [first, end] = sheet.grid().visibleRange();
               return picturesSettled(sheet.grid().cells(), static_cast<int>(first),
                                      static_cast<int>(end));
             },
             10'000),
         "the covers did not arrive");
    wait(100);
    camera.save(&sheet, name);
  };

  // With nullopt in place of an exclusion set the sheet is in new-memory mode. The three ids at
  // the end are the initial picks, and their order counts, since the first one becomes the cover.
  pelorin::CloudMemoryPickerSheet choosing(
      account, previews, QStringLiteral("二〇二四 · 秋日行"), std::nullopt,
      [](std::vector<std::string>, ostrel::CancelToken) { return refusedSave({}, {}); },
      {ids[13], ids[11], ids[8]});
  shoot(choosing, QStringLiteral("sheet-cloud-memory-picker"), [] {});
  // The first sheet lives until the function ends, so it is hidden to keep it from staying on
  // screen beside the second.
  choosing.hide();

  // An exclusion set, even an empty one, differs from nullopt and selects add mode. The photos
  // toggled below, 11 and 9, are not among the excluded 13, 12 and 10.
  pelorin::CloudMemoryPickerSheet adding(
      account, previews, QStringLiteral("海边的周末"),
      pelorin::CloudPicker::Excluded{ids[13], ids[12], ids[10]},
      [](std::vector<std::string> picked, ostrel::CancelToken token) {
        return refusedSave(std::move(picked), std::move(token));
      },
      {});
  shoot(adding, QStringLiteral("sheet-cloud-memory-picker-add"), [&] {
    adding.picker().toggle(ids[11]);
    adding.picker().toggle(ids[9]);
    // Saving runs the refusing task. The wait is for the end of the transfer, whatever its
    // outcome, so the picture shows the sheet after the failure.
    adding.picker().save();
    need(QTest::qWaitFor([&] { return !adding.picker().transferring(); }, 10'000),
         "the save did not end");
  });
  host->stop();
}

using namespace std::chrono_literals;

// Publishing seven of Anna's private photos: the sheet as opened, with the third publication in
// flight after two, and after the fourth was refused.
void publishing(Camera& camera) {
  support::StandinHarness host;
  const standin::User anna =
      host->accounts().createUser("anna@example.com", "Anna", "correct horse");
  const char* titles[] = {"晨雾中的渡口", "海港", "山径", "雪原上的一棵树", "旧街", "灯塔", "稻田"};
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    standin::PhotoSeed seed;
    seed.title = titles[i];
    seed.jpeg = standin::makeDemoPhoto(i, i % 3 == 1 ? 800 : 1200, i % 3 == 1 ? 1200 : 800, 1);
    // The times lie a minute apart with the first photo newest, so no two photos tie: i = 2 gets
    // 1,699,999,880,000.
    seed.createdAt = standin::Millis{1'700'000'000'000} - static_cast<standin::Millis>(i) * 60'000;
    standin::seedPhoto(host->store(), anna.id, seed);
  }
  host->start();
  const auto signedIn = accounttest::signedInAccount(host, anna);
  pelorin::Account& account = *signedIn;
  pelorin::FeedPreviews previews;
  pelorin::Feed feed;
  feed.mode = pelorin::Feed::Mode::photos;
  feed.visibility = "PRIVATE";
  feed.personalOnly = true;
  // load returns the loaded feed as its result, so it has to be assigned back before the cards can
  // be read.
  feed = fixtures::await(feed.load(account));

  pelorin::PublishSelectionSheet sheet(account, feed.cards, previews);
  sheet.show();
  need(QTest::qWaitForWindowExposed(&sheet), "the publish sheet is not shown");
  // The whole list of cells is checked here, not only a visible range as in the picker.
  need(QTest::qWaitFor([&] { return picturesSettled(sheet.cells(), 0, sheet.cells().count()); },
                       10'000),
       "the covers did not arrive");
  wait(100);
  camera.save(&sheet, QStringLiteral("sheet-publish"));

  // These rules are added before the click, so that they are in place for the first publication.
  // The first two requests pass, the third is held open, and the fourth is answered with 409 and
  // an error text.
  const std::size_t held = host->hostile().add(
      standin::parseHostileRule("method=POST path=/api/photos/*/publish from=3 times=1 hold"));
  host->hostile().add(standin::parseHostileRule(
      "method=POST path=/api/photos/*/publish from=4 times=1 status=409 body=" +
      accounttest::encoded(R"({"error":"照片版本已更新"})")));
  sheet.publishButton()->click();
  // The zero wait only asks whether the third request is held. Waiting inside waitHeld would block
  // the event loop that the sheet needs to send its requests, so the polling is left to qWaitFor.
  need(QTest::qWaitFor([&] { return host->hostile().waitHeld(held, 3, 0ms); }, 10'000),
       "the third publication was not held");
  wait(100);
  camera.save(&sheet, QStringLiteral("sheet-publish-running"));

  // Letting the third request go allows the run to reach the fourth, whose refusal ends it.
  // Without the release the operation would stay busy until the timeout.
  host->hostile().release(held, 3);
  need(QTest::qWaitFor([&] { return !sheet.operation().busy(); }, 10'000),
       "the publication did not end");
  wait(100);
  camera.save(&sheet, QStringLiteral("sheet-publish-failed"));
  host->stop();
}

// The demo's third user's 3,000-photo memory on its wall: at the top, scrolled to the middle,
// in a narrow window, and on its page as the timeline shows it.
void wall(Camera& camera) {
  support::StandinHarness host;
  host->seedDemo("demo words");
  const auto editor = host->store().read([](standin::Database& database) {
    return standin::findUserByEmail(database, "editor@pelorin.test");
  });
  need(editor.has_value(), "the demo has no third user");
  host->start();
  pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
  settings.extraAuthorities = {host.authority()};
  auto store = std::make_shared<accounttest::MemoryStore>();
  // The session is made from an issued token, so no password or sign-in form is needed. It must be
  // in the store before restore reads it.
  store->stored = accounttest::credentialsJson(host->accounts().issueToken(editor->user.id),
                                               editor->user.id, editor->user.email);
  pelorin::Account account(settings, store);
  fixtures::await(account.restore(false));
  pelorin::Feed feed;
  feed.mode = pelorin::Feed::Mode::cloud;
  feed = fixtures::await(feed.load(account));
  // The count is compared as an optional, so a card without a count cannot match. The iterator
  // found here points into feed.cards and is used down to the page below, so the feed must not be
  // loaded again in between.
  const auto large = std::find_if(feed.cards.begin(), feed.cards.end(), [](const auto& card) {
    return card.count() == std::optional<std::int64_t>(3000);
  });
  need(large != feed.cards.end(), "the demo has no memory of 3,000 photos");
  const auto access = pelorin::MemoryAccess::forSignedIn(account);
  pelorin::FeedPreviews previews;
  pelorin::MemoryWallCanvas canvas(account, previews, fixtures::await(access.contents(*large)),
                                   [](const std::string&) { return false; });

  // Reuses one canvas for all three pictures. The size is set and the window shown before the
  // scroll bar is read, because its maximum depends on the layout; a maximum of 10,000 with
  // scrolled at 0.5 gives position 5,000.
  const auto shoot = [&](QSize size, double scrolled, const QString& name) {
    canvas.resize(size);
    canvas.show();
    need(QTest::qWaitForWindowExposed(&canvas), "the wall is not shown");
    QScrollBar* bar = canvas.verticalScrollBar();
    bar->setValue(static_cast<int>(bar->maximum() * scrolled));
    need(QTest::qWaitFor(
             [&] {
               const auto [first, end] = canvas.visibleCells();
               return picturesSettled(canvas.cells(), first, end);
             },
             20'000),
         "the wall's pictures did not arrive");
    wait(100);
    camera.save(&canvas, name);
  };
  shoot(QSize(1100, 780), 0, QStringLiteral("memory-wall-top"));
  shoot(QSize(1100, 780), 0.5, QStringLiteral("memory-wall-middle"));
  shoot(QSize(640, 780), 0, QStringLiteral("memory-wall-narrow"));
  canvas.hide();

  pelorin::MemoryWallView::Host actions;
  actions.canDevelop = [](const std::string&) { return false; };
  pelorin::MemoryWallView page(account, *large, previews, actions);
  page.resize(1100, 780);
  page.show();
  need(QTest::qWaitForWindowExposed(&page), "the page is not shown");
  // The page has no canvas until the memory is loaded. The next wait dereferences it, so this one
  // must come first.
  need(QTest::qWaitFor([&] { return !page.loading() && page.canvas() != nullptr; }, 20'000),
       "the memory did not load");
  need(QTest::qWaitFor(
           [&] {
             const auto [first, end] = page.canvas()->visibleCells();
             return picturesSettled(page.canvas()->cells(), first, end);
           },
           20'000),
       "the page's pictures did not arrive");
  wait(100);
  camera.save(&page, QStringLiteral("memory-wall-page"));
  page.hide();
  host->stop();
}


// The public square's wall over the demo's published photos and public memories, at 1000 and
// 1366 points wide, with the pointer over one post.
void square(Camera& camera) {
  support::StandinHarness host;
  host->seedDemo("demo words");
  host->start();
  pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
  settings.extraAuthorities = {host.authority()};
  // The store is empty, so the account has no session and the square is read as a signed-out
  // visitor sees it.
  pelorin::Account account(settings, std::make_shared<accounttest::MemoryStore>());
  pelorin::Feed feed;
  feed.mode = pelorin::Feed::Mode::recent;
  // Pages are added until there are 80 cards or the feed has no more. The last page is kept whole,
  // so the total may pass 80.
  while (feed.more && feed.cards.size() < 80) {
    feed = fixtures::await(feed.load(account));
  }
  need(!feed.cards.empty(), "the demo's square is empty");
  pelorin::FeedPreviews previews;

  for (const int width : {1000, 1366}) {
    QWidget window;
    window.setPalette(pelorin::Palette::application());
    window.setAutoFillBackground(true);
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // A scroll bar that came and went with the content would change the wall's width, and with it
    // the masonry, so it is always shown.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Content and wall start without a parent. The scroll area takes the content and the layout
    // gives the wall to it, so both go with the window at the end of each turn.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    auto* wall = new pelorin::SquareWallCanvas(account, previews);
    column->addWidget(wall);
    column->addStretch();
    area->setWidget(content);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    // The wall gets its posts only from this handler, so it is connected before the window is
    // shown. The masonry is computed anew for each measured width.
    QObject::connect(wall, &pelorin::SquareWallCanvas::widthChanged, wall, [&](double measured) {
      pelorin::SquareMasonry masonry(measured);
      masonry.update(measured, feed.cards);
      wall->setContent(masonry, feed.cards);
    });
    // The 40 is the column's left and right margin of 20 each. With the scroll bar's width added
    // too, the wall itself is left with 1000 or 1366.
    window.resize(width + 40 + area->verticalScrollBar()->sizeHint().width(), 860);
    window.show();
    need(QTest::qWaitForWindowExposed(&window), "the square is not shown");
    need(QTest::qWaitFor(
             [&] {
               const auto built = wall->builtPosts();
               // Before the first width arrives no posts are built, and an empty range would pass
               // as settled. The last index is included, hence the + 1.
               return !built.empty() &&
                      picturesSettled(wall->cells(), built.front(), built.back() + 1);
             },
             20'000),
         "the square's pictures did not arrive");
    const auto built = wall->builtPosts();
    // Takes the second built post, or the first when there is only one.
    const QPointF over = wall->imageRect(built[std::min<std::size_t>(1, built.size() - 1)]).center();
    // The move is sent straight to the wall with no button pressed, so the hover state does not
    // depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, over, wall->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wall, &move);
    wait(300);
    camera.save(&window, QStringLiteral("square-wall-") + QString::number(width));
    if (width != 1366) {
      continue;
    }
    // Down to the first memory, whose post carries the photo count.
    const auto memory = std::find_if(feed.cards.begin(), feed.cards.end(),
                                     [](const auto& card) { return card.isMemory(); });
    need(memory != feed.cards.end(), "the demo's square has no memory");
    // The wall was given the same cards in the same order, so a card's position is also its post's
    // index.
    const int index = static_cast<int>(memory - feed.cards.begin());
    // Leaves 120 points above the memory's picture: a top of 900 scrolls to 780, while a top of 50
    // would give -70 and is held at 0.
    area->verticalScrollBar()->setValue(
        std::max(0, static_cast<int>(wall->imageRect(index).top()) - 120));
    need(QTest::qWaitFor(
             [&] {
               // Scrolling changes which posts are built, so they are asked for again rather than
               // taken from the earlier list.
               const auto shown = wall->builtPosts();
               return picturesSettled(wall->cells(), shown.front(), shown.back() + 1);
             },
             20'000),
         "the square's pictures did not arrive");
    wait(100);
    camera.save(&window, QStringLiteral("square-wall-memory"));
  }
  host->stop();
}

// The feed grid: the public square's wall over a seeded square of 200 photos, and the cloud
// gallery's tiles over a private library with two photos picked for publishing.
void feedGrid(Camera& camera) {
  support::StandinHarness host;
  host->seedSquare(200);
  const standin::User owner =
      host->accounts().createUser("gallery@example.com", "林间", "gallery words");
  const std::vector<std::string> titles = {"晨雾中的西湖", "断桥残雪", "龙井茶园", "灵隐古寺",
                                           "九溪烟树",     "宝石山日落", "钱塘夜色", "满觉陇桂花",
                                           "云栖竹径",     "苏堤春晓"};
  seedGallery(host, owner, titles);
  host->start();
  const auto signedIn = accounttest::signedInAccount(host, owner);
  pelorin::Account& account = *signedIn;

  for (const auto mode : {pelorin::Feed::Mode::recent, pelorin::Feed::Mode::photos}) {
    pelorin::FeedGridView grid(account, mode, {}, {}, false, [] {});
    grid.resize(1340, 860);
    grid.show();
    need(QTest::qWaitForWindowExposed(&grid), "the feed grid is not shown");
    need(QTest::qWaitFor([&] { return !grid.busy(); }, 20'000), "the feed did not load");
    if (mode == pelorin::Feed::Mode::photos) {
      int picked = 0;
      // Goes through the cards in order, passes over those without a check and stops after two
      // picks. It needs the loaded cards, so it follows the wait for the feed.
      for (std::size_t at = 0; at < grid.cards().size() && picked < 2; ++at) {
        if (grid.hasCheck(at)) {
          grid.toggleSelected(grid.cards()[at].id());
          ++picked;
        }
      }
      need(QTest::qWaitFor([&] { return gridSettled(grid); }, 20'000),
           "the gallery's pictures did not arrive");
      wait(200);
      camera.save(&grid, QStringLiteral("feed-grid-gallery-selection"));
    } else {
      need(QTest::qWaitFor([&] { return gridSettled(grid); }, 20'000),
           "the square's pictures did not arrive");
      wait(200);
      camera.save(&grid, QStringLiteral("feed-grid-square"));
    }
  }
  host->stop();
}

} // namespace

// The ids come back in the order of the titles, so a caller can name a photo by its title's index.
std::vector<std::string> seedGallery(support::StandinHarness& host, const standin::User& owner,
                                     const std::vector<std::string>& titles) {
  std::vector<std::string> ids;
  for (std::size_t at = 0; at < titles.size(); ++at) {
    standin::PhotoSeed seed;
    seed.title = titles[at];
    seed.city = "杭州";
    seed.jpeg = standin::makeDemoPhoto(at, at % 3 == 0 ? 400 : 600, at % 3 == 0 ? 600 : 400, 1);
    // One photo in four is published, those at 1, 5, 9 and so on, and visibility follows from
    // that, so the two fields cannot disagree.
    seed.published = at % 4 == 1;
    seed.visibility = seed.published ? standin::Visibility::Public : standin::Visibility::Private;
    ids.push_back(standin::seedPhoto(host->store(), owner.id, seed).photoId);
  }
  return ids;
}

// A busy grid is never settled, because before loading it may have no cells and an empty range
// would pass. The square must also have built posts, while the tiles accept an empty range, as an
// empty gallery has nothing to load.
bool gridSettled(const pelorin::FeedGridView& grid) {
  if (grid.busy()) {
    return false;
  }
  if (grid.square()) {
    const auto built = grid.wall()->builtPosts();
    return !built.empty() &&
           picturesSettled(grid.wall()->cells(), built.front(), built.back() + 1);
  }
  const auto [first, end] = grid.visibleTiles();
  return picturesSettled(grid.tileCells(), static_cast<int>(first), static_cast<int>(end));
}

// The scene functions have internal linkage, so a new one can be run from outside only through an
// entry here.
std::vector<Scene> cloudScenes() {
  return {{"cloud-pictures", pictures},
          {"cloud-memory-picker", picker},
          {"cloud-publish", publishing},
          {"memory-wall", wall},
          {"square-wall", square},
          {"feed-grid", feedGrid}};
}

} // namespace shots
