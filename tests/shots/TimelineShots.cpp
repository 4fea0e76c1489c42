// The timeline's parts as the list will show them: cards of every kind (a full memory with its
// overflow badge, a smart group, an organization's memory, one without previews) stacked with
// their connectors beside the month rail, one card hovered; a card at the list's narrowest
// width with long texts; the rail of a 200-year track previewing a month under the pointer; and
// the whole list over the stand-in, with a seek running and with a drag over a memory.
// The pictures are the stand-in's demo photos, put straight into the page's cache.

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/MemoryWallCanvas.hpp"
#include "pelorin/memories/MemoryWallView.hpp"
#include "pelorin/timeline/MemoryTimelineView.hpp"
#include "pelorin/timeline/MonthRailCanvas.hpp"
#include "pelorin/cloud/RemoteImageCells.hpp"
#include "pelorin/timeline/TimelineCardView.hpp"
#include "pelorin/timeline/TimelineListView.hpp"
#include "pelorin/timeline/TimelinePager.hpp"
#include "shots/Shots.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "support/AccountHarness.hpp"
#include "support/Organizations.hpp"

#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace shots {

namespace {

// What one card of the scene holds.
struct Memory {
  // Also the stem of the tile ids: the first tile of "m1" is "m1-0". Two memories with the same id
  // would share the tile addresses under which their pictures are cached.
  std::string id;
  std::string title;
  // When empty, the record has no description at all rather than an empty one.
  std::string caption;
  // Without a value the record leaves photoCount out. It is independent of `tiles`: the first card
  // has 40 photos but 25 tiles.
  std::optional<std::int64_t> count;
  std::string visibility;
  const char* date;
  std::string location;
  std::optional<std::string> organization;
  bool automatic;
  int tiles;
};

// Writes the memory as the service's JSON and reads it back through CardResponse and FeedCard, so
// the card is built the way a listed one is. The texts are pasted in unescaped and must hold no
// quotation marks or backslashes.
pelorin::TimelineItem itemOf(const Memory& memory, pelorin::FeedPreviews& previews,
                             const pelorin::ServiceHosts& hosts) {
  std::string record = R"({"id":")" + memory.id + R"(","title":")" + memory.title +
                       R"(","visibility":")" + memory.visibility + R"(")";
  if (!memory.caption.empty()) {
    record += R"(,"description":")" + memory.caption + R"(")";
  }
  if (memory.count) {
    record += R"(,"photoCount":)" + std::to_string(*memory.count);
  }
  record += "}";
  const ostrel::JsonDocument document(record);
  auto card = pelorin::FeedCard::build(pelorin::CardResponse::read(document.root()), true, false,
                                       hosts);
  need(card.has_value(), "a memory's record made no card");
  static const int shapes[][2] = {{1200, 800}, {800, 1200}, {1000, 1000}, {1200, 900},
                                  {900, 1200}, {1600, 900}};
  std::vector<pelorin::TimelineTile> tiles;
  for (int k = 0; k < memory.tiles; ++k) {
    const std::string id = memory.id + "-" + std::to_string(k);
    // A tile needs an address that passes vetting, although nothing is fetched from it: the
    // picture is stored in `previews` under that very address.
    const auto image = pelorin::FeedImage::vetted("/api/files/" + id + ".jpg", true, hosts);
    need(image.has_value(), "a tile's address was refused");
    // Since 7 % 6 is 1, neighbouring tiles step through the shapes one by one, and the tile count
    // sets the start: with 25 tiles the first takes 25 % 6 = 1, 800 × 1200, and the second the
    // square.
    const int* shape = shapes[(k * 7 + memory.tiles) % 6];
    const std::string jpeg =
        standin::makeDemoPhoto(static_cast<std::size_t>(k + memory.tiles), shape[0], shape[1], 1);
    // Scaled to fit a 680-pixel square with its proportions kept, so 1200 × 800 becomes about 680
    // × 453.
    const QImage picture =
        QImage::fromData(QByteArray::fromStdString(jpeg))
            .scaled(680, 680, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    previews.insert(QString::fromLatin1(image->address()), picture);
    // The ratio comes from the original shape, not from the rounded scaled picture. The cast
    // matters: 800 / 1200 in integers would be 0.
    tiles.push_back({id, *image, static_cast<double>(shape[0]) / shape[1]});
  }
  return pelorin::TimelineItem({.card = *card,
                                .date = pelorin::FeedCard::parseDate(memory.date),
                                .location = memory.location,
                                .organization = memory.organization,
                                .automatic = memory.automatic,
                                .tiles = std::move(tiles),
                                .groupPhotoIDs = {}});
}

// The application's look on the timeline's dark canvas.
void onCanvas(QWidget& widget) {
  // Just the Window colour departs from the application's palette. autoFillBackground is what
  // makes the widget paint it.
  QPalette palette = pelorin::Palette::application();
  palette.setColor(QPalette::Window, pelorin::Palette::canvas());
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

// Cards stacked as the list stacks them: 24 above the first, each followed by its connector.
class Stack : public QWidget {
public:
  // Serves as the layout's spacing, its bottom margin and the length of the painted line, so the
  // lines fill the gaps exactly, including the one after the last card.
  static constexpr int connector = 32;

  // The constructor installs a QVBoxLayout, which makes the cast valid. Adding the card to the
  // layout also makes this widget its parent, so `cards_` holds pointers it does not own.
  void add(pelorin::TimelineCardView* card) {
    cards_.push_back(card);
    static_cast<QVBoxLayout*>(layout())->addWidget(card, 0, Qt::AlignHCenter);
  }

  explicit Stack(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, connector);
    column->setSpacing(connector);
  }

protected:
  // Reads the cards' geometry at paint time, so the lines follow the layout. QRect::bottom() is
  // the last row inside the card, hence the + 1: a card at top 24 and 200 high ends at 223, and
  // its line covers 224 to 255.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (pelorin::TimelineCardView* card : cards_) {
      const QRect frame = card->geometry();
      painter.fillRect(pelorin::TimelineCardCanvas::timelineLine(
                           frame.left() + card->canvas().geometry().side, frame.bottom() + 1,
                           connector, devicePixelRatioF()),
                       QColor::fromRgbF(1, 1, 1, 0.14f));
    }
  }

private:
  std::vector<pelorin::TimelineCardView*> cards_;
};

void cards(Camera& camera) {
  pelorin::Account account;
  pelorin::FeedPreviews previews;
  const auto hosts = pelorin::ServiceHosts::of(account.settings());
  const std::vector<Memory> memories{
      {"m1", "周末的海边", "风很大，沙滩很暖，我们一直待到日落。", 40, "PRIVATE",
       "2026-08-03T09:00:00Z", "舟山 · 中国", std::nullopt, false, 25},
      {"m2", "城市夜色", "", 6, "PRIVATE", "2026-07-21T13:00:00Z", "上海 · 中国", std::nullopt,
       true, 6},
      {"m3", "春季外拍", "社团的第一次外拍。", 3, "SHARED", "2026-04-12T02:00:00Z", "杭州 · 中国",
       std::string("山野摄影社"), false, 3},
      {"m4", "老照片", "", 5, "PUBLIC", "2026-01-02T02:00:00Z", "", std::nullopt, false, 0},
  };

  QWidget window;
  onCanvas(window);
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(0, 0, 20, 0);
  row->setSpacing(0);
  auto* rail = new pelorin::MonthRailCanvas(&window);
  rail->setFixedWidth(pelorin::MonthRailCanvas::preferredWidth);
  std::vector<pelorin::TimelineMonth> track;
  // Ids count twelve to a year and run from newest to oldest: from 2026 × 12 + 7 = 24319 down to
  // 24228, 92 months. The rail's current month is the first of them.
  for (std::int64_t id = 2026 * 12 + 7; id >= 2019 * 12; --id) {
    track.push_back(pelorin::TimelineMonth{id});
  }
  rail->setMonths(track);
  rail->setCurrent(track.front());
  row->addWidget(rail);
  auto* stack = new Stack(&window);
  std::vector<pelorin::TimelineCardView*> shown;
  for (const Memory& memory : memories) {
    auto* card = new pelorin::TimelineCardView(account, previews, itemOf(memory, previews, hosts));
    card->setCardWidth(886);
    stack->add(card);
    shown.push_back(card);
  }
  row->addWidget(stack, 1);
  // The height is asked for after the last card was added, so the window is tall enough for the
  // whole stack.
  window.resize(1000, stack->sizeHint().height());
  window.show();
  need(QTest::qWaitForWindowExposed(&window), "the cards are not shown");
  // The hover is sent straight to the third card, the organization's memory, so it does not depend
  // on where the real pointer is. The pause after it gives the card time to change its look.
  QEnterEvent enter(QPointF(300, 100), QPointF(300, 100), shown[2]->mapToGlobal(QPointF(300, 100)));
  QCoreApplication::sendEvent(shown[2], &enter);
  wait(300);
  camera.save(&window, QStringLiteral("timeline-cards"));

  // The list's narrowest card, its texts longer than the column.
  pelorin::TimelineCardView narrow(
      account, previews,
      itemOf({"m5", "一次很长很长的旅行，从北方的雪原一直走到南方的海岸",
              "这一路拍了很多照片，有雪原上的日出，也有海边的渔船和夜市的灯火，还有很多路上遇到的人。",
              140, "PRIVATE", "2025-12-30T02:00:00Z", "哈尔滨 · 中国 — 三亚 · 中国",
              std::string("山野摄影社"), false, 20},
             previews, hosts));
  // This card is a window of its own without the canvas of the first one, so it gets the palette
  // itself.
  onCanvas(narrow);
  narrow.setCardWidth(360);
  narrow.show();
  need(QTest::qWaitForWindowExposed(&narrow), "the narrow card is not shown");
  wait(100);
  camera.save(&narrow, QStringLiteral("timeline-card-narrow"));
}

// Pictures the rail twice, at rest and with the pointer over it. No layout is involved: the rail
// is placed by hand to fill the window.
void longRail(Camera& camera) {
  QWidget window;
  onCanvas(window);
  window.resize(pelorin::MonthRailCanvas::preferredWidth, 860);
  auto* rail = new pelorin::MonthRailCanvas(&window);
  rail->setGeometry(0, 0, pelorin::MonthRailCanvas::preferredWidth, 860);
  std::vector<pelorin::TimelineMonth> track;
  // 2400 ids are 200 years of twelve months, from 24319 down to 21920. The current month,
  // track[30], lies two and a half years below the top.
  for (std::int64_t id = 2026 * 12 + 7; id > 2026 * 12 + 7 - 2400; --id) {
    track.push_back(pelorin::TimelineMonth{id});
  }
  rail->setMonths(track);
  rail->setCurrent(track[30]);
  window.show();
  need(QTest::qWaitForWindowExposed(&window), "the rail is not shown");
  camera.save(&window, QStringLiteral("timeline-rail-long"));
  // Aimed 60 percent down the rail's own area, so the point stays on the track if the area's
  // margins change. No button is pressed, which makes it a hover rather than a drag.
  const QPointF over(40, rail->area().top() + rail->area().height() * 0.6);
  QMouseEvent move(QEvent::MouseMove, over, rail->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(rail, &move);
  wait(50);
  camera.save(&window, QStringLiteral("timeline-rail-long-preview"));
}

// Anna's memories over three years on the stand-in, from 18 demo photos; with `club`, also
// her photo club's (she owns it). Gives Anna.
standin::User seedAnna(support::StandinHarness& host, bool club) {
  // Both callers run this before host->start(), so the service has its data from the first request
  // on. Everything is derived from the loop counters, which makes the pictures repeatable.
  const standin::User anna =
      host->accounts().createUser("anna@example.com", "Anna", "correct horse");
  std::vector<std::string> photos;
  for (std::size_t i = 0; i < 18; ++i) {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(i, i % 3 == 1 ? 800 : 1200, i % 3 == 1 ? 1200 : 800, 1);
    photos.push_back(standin::seedPhoto(host->store(), anna.id, seed).photoId);
  }
  // Anna owns the club and is a viewer in the hiking group. No memory is given to the group, so it
  // serves as a second organization to belong to.
  if (club) {
    host->store().write([&](standin::Database& database) {
      support::addOrganization(database, "club", "晨光摄影社");
      support::addMembership(database, "ms1", "club", anna.id, "OWNER");
      support::addOrganization(database, "hike", "周末徒步群");
      support::addMembership(database, "ms2", "hike", anna.id, "VIEWER");
    });
  }
  const char* titles[] = {"周末的海边", "城市夜色", "春季外拍", "山间小路", "老街的午后",
                          "雪后的湖", "渔港清晨", "秋日稻田"};
  const char* cities[] = {"舟山", "上海", "杭州", "黄山", "苏州", "长白山", "宁波", "婺源"};
  constexpr standin::Millis day = 24 * 3600 * 1000;
  for (int k = 0; k < 30; ++k) {
    standin::MemoryRecord memory;
    memory.id = QStringLiteral("m%1").arg(k).toStdString();
    memory.userId = anna.id;
    memory.title = titles[k % 8];
    memory.description = k % 3 == 0 ? std::optional<std::string>("风很大，我们一直待到日落。")
                                    : std::nullopt;
    memory.mainCity = cities[k % 8];
    memory.mainCountry = "中国";
    // Every fourth memory from the second is shared. The newest, k = 0, is private, which the list
    // scene relies on when it drags over the first card.
    memory.visibility = k % 4 == 1 ? standin::Visibility::Shared : standin::Visibility::Private;
    // The memories lie 37 days apart, going back from the harness's start: k = 0 is two days
    // before it, k = 29 is 2 + 37 × 29 = 1075 days, nearly three years.
    memory.timeStart = support::harnessStart - (2 + 37 * k) * day;
    // With `club`, six of the thirty (k = 2, 7, 12, 17, 22, 27) belong to the organization;
    // without it the same six stay personal, so the total is unchanged.
    if (club && k % 5 == 2) {
      memory.organizationId = "club";
    }
    // Between 3 and 14 photos: k = 0 has 3, k = 1 has 8, k = 7 has 3 + 35 % 12 = 14. They are
    // consecutive modulo 18, and as 14 is below 18 no photo occurs twice in a memory.
    for (int p = 0; p < 3 + (k * 5) % 12; ++p) {
      memory.photoIds.push_back(photos[static_cast<std::size_t>((k * 7 + p) % 18)]);
    }
    standin::seedMemory(host->store(), std::move(memory));
  }
  return anna;
}

// The list over the stand-in as the timeline page shows it: Anna's memories over three years
// beside the month rail; then a seek to an early month running (its pages held) under the
// banner; then the page's drag hovering a private memory, ringed in the accent colour.
void list(Camera& camera) {
  support::StandinHarness host;
  const standin::User anna = seedAnna(host, false);
  host->start();
  const auto signedIn = accounttest::signedInAccount(host, anna);
  pelorin::FeedPreviews previews;
  // The view is given this token and the drag below carries it as its text. The two must be equal
  // for the drag to stand for the page's own.
  const QString token = QStringLiteral("shots-drag");
  pelorin::TimelineListView view(*signedIn, {true, std::nullopt}, previews, token, {}, {});
  onCanvas(view);
  view.resize(1340, 860);
  view.show();
  need(QTest::qWaitForWindowExposed(&view), "the list is not shown");
  // The pager is checked for null before it is asked anything. Pictures are awaited just for the
  // cells the canvas keeps, not for the whole list.
  const auto settled = [&] {
    if (view.pager() == nullptr || view.pager()->busy() || !view.rail()->isVisible()) {
      return false;
    }
    const auto kept = view.canvas().cells().kept();
    return picturesSettled(view.canvas().cells(), kept.first, kept.end);
  };
  need(QTest::qWaitFor(settled, 20'000), "the list did not settle");
  wait(200);
  camera.save(&view, QStringLiteral("timeline-list"));

  // The rule is in place before selectMonth(), so the seek's page requests meet it and the banner
  // is still up when the picture is taken.
  const std::size_t held = host->hostile().add(
      standin::parseHostileRule("method=GET path=/api/timeline times=0 hold"));
  static_cast<void>(held);
  view.selectMonth(view.pager()->track().back());
  wait(300);
  need(view.banner()->isVisible(), "the seek banner is not shown");
  camera.save(&view, QStringLiteral("timeline-list-seeking"));
  // The seek is given up before the rules are cleared, so it is no longer under way when held
  // requests are let go, and the drag starts from a quiet list.
  view.pager()->cancel();
  host->hostile().clear();
  wait(100);

  // QDragEnterEvent keeps a pointer to the mime data without owning it, so `mime` has to outlive
  // the event.
  QMimeData mime;
  mime.setText(token);
  const QPoint over = view.cardRect(0).center();
  QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(view.rows(), &enter);
  // Makes sure the card took the drag; without a target the picture would look like the plain list
  // and say nothing.
  need(view.targeted().has_value(), "the drag marks no card");
  wait(100);
  camera.save(&view, QStringLiteral("timeline-list-drop"));
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(view.rows(), &leave);
  host->stop();
}

// The whole timeline page of Anna, who belongs to two clubs: three library photos selected (the
// chip), her personal timeline merged with her photo club's; then a memory's wall over it.
void page(Camera& camera) {
  support::StandinHarness host;
  const standin::User anna = seedAnna(host, true);
  host->start();
  const auto signedIn = accounttest::signedInAccount(host, anna, "Anna");
  harness::Harness h;
  std::filesystem::create_directories(h.dir / "originals");
  h.catalog(harness::jpegOriginals(h.dir / "originals", 6));
  const auto workspace = h.started(signedIn.get());
  // The first three of the six originals are selected before the page is built, so it opens with a
  // selection to show.
  workspace->changeSelection([](ostrel::Selection& selection) {
    selection.selectMarquee({0, 1, 2}, std::nullopt, false, false);
    return true;
  });
  const fixtures::TempDir uploads;
  pelorin::MemoryTimelineView view(*workspace, uploads.path());
  view.resize(1340, 860);
  view.show();
  need(QTest::qWaitForWindowExposed(&view), "the page is not shown");
  // view.list() is fetched anew at every poll, because the list may be missing at first and may be
  // another one after setScope(). view.reading() has to be over too.
  const auto settled = [&] {
    const pelorin::TimelineListView* list = view.list();
    if (list == nullptr || list->pager() == nullptr || list->pager()->busy() || view.reading() ||
        !list->rail()->isVisible()) {
      return false;
    }
    const auto kept = list->canvas().cells().kept();
    return picturesSettled(list->canvas().cells(), kept.first, kept.end);
  };
  // The organizations are awaited along with the list, since the loop below looks for the club
  // among them; the list alone could settle sooner.
  need(QTest::qWaitFor([&] { return !view.organizations().empty() && settled(); }, 20'000),
       "the page did not settle");
  for (const pelorin::TimelineOrganization& organization : view.organizations()) {
    if (organization.id == "club") {
      view.setScope({true, organization});
    }
  }
  // The scope has changed, so the same conditions are awaited a second time before the merged
  // timeline is pictured.
  need(QTest::qWaitFor(settled, 20'000), "the merged list did not settle");
  wait(300);
  camera.save(&view, QStringLiteral("timeline-page"));

  view.list()->openRow(0);
  // The wall and its canvas are checked for null before use, as neither need exist right after
  // openRow(). visibleCells() gives a half-open range, the form picturesSettled() takes.
  need(QTest::qWaitFor(
           [&] {
             const pelorin::MemoryWallView* wall = view.wall();
             if (wall == nullptr || wall->loading() || wall->canvas() == nullptr) {
               return false;
             }
             const auto [first, end] = wall->canvas()->visibleCells();
             return picturesSettled(wall->canvas()->cells(), first, end);
           },
           20'000),
       "the wall did not settle");
  wait(400);
  camera.save(&view, QStringLiteral("timeline-page-wall"));
  view.hide();
  host->stop();
}

} // namespace

// The prefix "timeline" draws the four scenes together, and "timeline-l" the list alone.
std::vector<Scene> timelineScenes() {
  return {{"timeline-cards", cards},
          {"timeline-rail", longRail},
          {"timeline-list", list},
          {"timeline-page", page}};
}

} // namespace shots
