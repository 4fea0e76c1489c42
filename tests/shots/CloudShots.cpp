// Remote pictures against the stand-in in the loopback sandbox: a board of picture views as the
// cloud pages use them (a small one filling its card, a large one fitting a lightbox, and the
// failure and placeholder states of both).

#include "support/AccountHarness.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/kit/Palette.hpp"
#include "shots/Shots.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QTest>

namespace shots {

namespace {

void pictures(Camera& camera) {
  support::StandinHarness host;
  standin::seedHostedPicture(host->store(), "shots/card.jpg",
                             standin::makeDemoPhoto(0, 1200, 800, 1));
  standin::seedHostedPicture(host->store(), "shots/portrait.jpg",
                             standin::makeDemoPhoto(4, 800, 1200, 1));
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
  struct Shown {
    const char* caption;
    pelorin::RemoteImage::Setup setup;
    bool fill;
  };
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
    auto* view = new pelorin::WebImageView(account, previews, &board);
    view->setFixedSize(220, 160);
    view->setAutoFillBackground(true);
    QPalette cell = view->palette();
    cell.setColor(QPalette::Window, pelorin::Palette::field());
    view->setPalette(cell);
    view->set(shown[i].setup, shown[i].fill);
    auto* caption = new QLabel(QString::fromUtf8(shown[i].caption), &board);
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
             for (std::size_t i = 0; i < 4; ++i) {
               if (!views[i]->image().bitmap() && !views[i]->image().failed()) {
                 return false;
               }
             }
             return true;
           },
           10'000),
       "the pictures did not arrive");
  wait(100);
  camera.save(&board, QStringLiteral("cloud-web-images"));
  host->stop();
}

} // namespace

std::vector<Scene> cloudScenes() {
  return {{"cloud-pictures", pictures}};
}

} // namespace shots
