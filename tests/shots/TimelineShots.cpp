// The timeline's parts as the list will show them: cards of every kind (a full memory with its
// overflow badge, a smart group, an organization's memory, one without previews) stacked with
// their connectors beside the month rail, one card hovered; a card at the list's narrowest
// width with long texts; and the rail of a 200-year track previewing a month under the pointer.
// The pictures are the stand-in's demo photos, put straight into the page's cache.

#include "ostrel/base/Json.hpp"
#include "pelorin/account/Account.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/timeline/MonthRailCanvas.hpp"
#include "pelorin/timeline/TimelineCardView.hpp"
#include "shots/Shots.hpp"
#include "standin/images/DemoPictures.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace shots {

namespace {

// What one card of the scene holds.
struct Memory {
  std::string id;
  std::string title;
  std::string caption;
  std::optional<std::int64_t> count;
  std::string visibility;
  const char* date;
  std::string location;
  std::optional<std::string> organization;
  bool automatic;
  int tiles;
};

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
    const auto image = pelorin::FeedImage::vetted("/api/files/" + id + ".jpg", true, hosts);
    need(image.has_value(), "a tile's address was refused");
    const int* shape = shapes[(k * 7 + memory.tiles) % 6];
    const std::string jpeg =
        standin::makeDemoPhoto(static_cast<std::size_t>(k + memory.tiles), shape[0], shape[1], 1);
    const QImage picture =
        QImage::fromData(QByteArray::fromStdString(jpeg))
            .scaled(680, 680, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    previews.insert(QString::fromLatin1(image->address()), picture);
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
  QPalette palette = pelorin::Palette::application();
  palette.setColor(QPalette::Window, pelorin::Palette::canvas());
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

// Cards stacked as the list stacks them: 24 above the first, each followed by its connector.
class Stack : public QWidget {
public:
  static constexpr int connector = 32;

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
  window.resize(1000, stack->sizeHint().height());
  window.show();
  need(QTest::qWaitForWindowExposed(&window), "the cards are not shown");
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
  onCanvas(narrow);
  narrow.setCardWidth(360);
  narrow.show();
  need(QTest::qWaitForWindowExposed(&narrow), "the narrow card is not shown");
  wait(100);
  camera.save(&narrow, QStringLiteral("timeline-card-narrow"));
}

void longRail(Camera& camera) {
  QWidget window;
  onCanvas(window);
  window.resize(pelorin::MonthRailCanvas::preferredWidth, 860);
  auto* rail = new pelorin::MonthRailCanvas(&window);
  rail->setGeometry(0, 0, pelorin::MonthRailCanvas::preferredWidth, 860);
  std::vector<pelorin::TimelineMonth> track;
  for (std::int64_t id = 2026 * 12 + 7; id > 2026 * 12 + 7 - 2400; --id) {
    track.push_back(pelorin::TimelineMonth{id});
  }
  rail->setMonths(track);
  rail->setCurrent(track[30]);
  window.show();
  need(QTest::qWaitForWindowExposed(&window), "the rail is not shown");
  camera.save(&window, QStringLiteral("timeline-rail-long"));
  const QPointF over(40, rail->area().top() + rail->area().height() * 0.6);
  QMouseEvent move(QEvent::MouseMove, over, rail->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(rail, &move);
  wait(50);
  camera.save(&window, QStringLiteral("timeline-rail-long-preview"));
}

} // namespace

std::vector<Scene> timelineScenes() {
  return {{"timeline-cards", cards}, {"timeline-rail", longRail}};
}

} // namespace shots
