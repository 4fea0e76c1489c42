// The memory sheets: the new-memory sheet against the stand-in (a personal memory with picks,
// the same after a refused creation, and an organization's), the local memory picker over a
// generated catalog of photos in folders, with a few picked, and the memory lightbox over a
// portrait and a panorama.

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "pelorin/cloud/Feed.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/WebImageView.hpp"
#include "pelorin/memories/MemoryLightboxSheet.hpp"
#include "pelorin/memories/LocalMemoryPicker.hpp"
#include "pelorin/memories/LocalMemoryPickerSheet.hpp"
#include "pelorin/memories/LocalPickerGridView.hpp"
#include "pelorin/memories/NewMemorySheet.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "shots/Shots.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"

#include <QLineEdit>
#include <QTest>

namespace shots {

namespace {

void newMemory(Camera& camera) {
  support::StandinHarness host;
  const standin::User anna =
      host->accounts().createUser("anna@example.com", "Anna", "correct horse");
  host->store().write([&](standin::Database& database) {
    // The organization goes in before the membership that names it. Its id and name are the ones
    // the club's sheet is built with further down, so a change here must be made there too.
    database.run("INSERT INTO organizations(id, name, created_at) VALUES('o1', '山野摄影社', 0)");
    database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, created_at) "
                 "VALUES('m1', 'o1', ?, 'VIEWER', 'ACTIVE', 0)",
                 {anna.id});
  });
  host->start();
  const auto signedIn = accounttest::signedInAccount(host, anna);
  pelorin::Account& account = *signedIn;
  pelorin::FeedPreviews previews;

  pelorin::NewMemorySheet personal(account, previews, std::nullopt, [](pelorin::FeedCard) {});
  personal.show();
  need(QTest::qWaitForWindowExposed(&personal), "the sheet is not shown");
  camera.save(&personal, QStringLiteral("sheet-new-memory"));
  personal.titleField()->setText(QStringLiteral("二〇二四 · 秋日行"));
  // These ids belong to no photo seeded in this scene. That is enough here, because the personal
  // sheet is pictured with its picks but create() is not called on it.
  personal.setPhotos({"p1", "p2", "p3"});
  wait(50);
  camera.save(&personal, QStringLiteral("sheet-new-memory-picked"));
  personal.hide();

  pelorin::NewMemorySheet club(account, previews, pelorin::TimelineOrganization{"o1", "山野摄影社"},
                               [](pelorin::FeedCard) {});
  club.show();
  need(QTest::qWaitForWindowExposed(&club), "the sheet is not shown");
  club.titleField()->setText(QStringLiteral("春季外拍"));
  // The outcome can be pictured only once busy() is false, so the scene polls for up to ten
  // seconds with the event loop running. The check is that the creation ended, not how it ended.
  club.create();
  need(QTest::qWaitFor([&] { return !club.busy(); }, 10'000), "the creation did not end");
  wait(50);
  camera.save(&club, QStringLiteral("sheet-new-memory-organization-refused"));
  host->stop();
}

void localPicker(Camera& camera) {
  harness::Harness h;
  const char* folders[] = {"2024 秋日行/京都", "2024 秋日行/奈良", "Été 2024/Plage"};
  std::vector<ostrel::Photo> records;
  // The thirty files go round the three folders, ten in each: i = 4 gives 4 % 3 = 1, so
  // DSC_4104.jpg lies in 2024 秋日行/奈良, the folder whose name is searched for below.
  for (int i = 0; i < 30; ++i) {
    const auto folder = h.dir / folders[i % 3];
    std::filesystem::create_directories(folder);
    const auto path = (folder / ("DSC_" + std::to_string(4100 + i) + ".jpg")).string();
    // Steps of 37 around 360 hues do not repeat within thirty photos, so neighbours are easy to
    // tell apart: i = 10 gives 370 % 360 = 10. Saturation stays within 120 to 219 and value within
    // 150 to 239, which keeps the colours away from grey and black.
    const QColor colour = QColor::fromHsv((i * 37) % 360, 120 + (i * 13) % 100, 150 + (i * 7) % 90);
    // Every fourth photo from the second (i = 1, 5, 9 and so on) has its sides swapped, so the
    // grid has to lay out both orientations.
    fixtures::writeJpeg(path, fixtures::solid(i % 4 == 1 ? 64 : 96, i % 4 == 1 ? 96 : 64,
                                              static_cast<std::uint8_t>(colour.red()),
                                              static_cast<std::uint8_t>(colour.green()),
                                              static_cast<std::uint8_t>(colour.blue())));
    ostrel::Photo photo = harness::photoAt(i, path);
    // The stamp photoAt() gave is replaced by the one of a Photo built from the path itself. This
    // comes after writeJpeg(), when the file is already in place.
    photo.stamp = ostrel::Photo(std::filesystem::path(path)).stamp;
    records.push_back(std::move(photo));
  }
  h.catalog(records);
  auto workspace = h.started();
  // One memory is handed to the cache and to both picker sheets. It is declared before them and so
  // outlives them; the cache's folder lies in h.dir, which makes `h` the one that must live
  // longest.
  pelorin::PreviewMemory<QImage> memory{pelorin::thumbnailLimits};
  pelorin::PreviewCache cache{h.dir / "Previews", memory};
  pelorin::LocalMemoryPickerSheet sheet(
      *workspace, QStringLiteral("二〇二四 · 秋日行"), [](std::vector<ostrel::Photo>) {}, cache,
      memory);
  sheet.show();
  need(QTest::qWaitForWindowExposed(&sheet), "the picker is not shown");
  // toggle() flips a photo's state, so the picker is emptied first; a pick already there would
  // otherwise be lost or counted on top of the four. The indexes follow the order of
  // workspace->photos(), which need not be that of `records`.
  sheet.picker().clear();
  for (std::size_t i : {1u, 4u, 5u, 9u}) {
    sheet.picker().toggle(workspace->photos()[i].id);
  }
  // repaint() paints at once, where update() would only queue a paint, so every poll reads
  // loading() just after the viewport was painted as it now stands. Used again after the search,
  // when the grid may show other photos.
  const auto settle = [&] {
    need(QTest::qWaitFor(
             [&] {
               sheet.grid().viewport()->repaint();
               return sheet.grid().thumbnails().loading() == 0;
             },
             10'000),
         "the thumbnails did not arrive");
    wait(100);
  };
  settle();
  camera.save(&sheet, QStringLiteral("sheet-local-memory-picker"));
  // The second text replaces the first before the event loop runs again, so the field holds 奈良 by
  // the time settle() polls. Both calls emit textChanged, so the sheet meets a changed search in
  // quick succession.
  sheet.searchField()->setText(QStringLiteral("nara"));
  sheet.searchField()->setText(QStringLiteral("奈良"));
  settle();
  camera.save(&sheet, QStringLiteral("sheet-local-memory-picker-search"));
  sheet.hide();

  // A second harness with an empty catalog gives the picker's empty state. It borrows the first
  // scene's cache and memory, so `h` has to stay alive until this sheet is gone.
  harness::Harness bare;
  bare.catalog({});
  auto empty = bare.started();
  pelorin::LocalMemoryPickerSheet none(
      *empty, QStringLiteral("海边的周末"), [](std::vector<ostrel::Photo>) {}, cache, memory);
  none.show();
  need(QTest::qWaitForWindowExposed(&none), "the picker is not shown");
  // settle() is bound to the first sheet and is not used here; with no photos in the catalog there
  // are no thumbnails to wait for, and a short pause is enough.
  wait(50);
  camera.save(&none, QStringLiteral("sheet-local-memory-picker-empty"));
}


// The memory of `account` that holds `count` photos, as its cloud listing shows it.
pelorin::FeedCard memoryCard(pelorin::Account& account, std::int64_t count) {
  // The mode is set before load(), and the feed that load() yields then takes the place of the one
  // it was asked on.
  pelorin::Feed feed;
  feed.mode = pelorin::Feed::Mode::cloud;
  feed = fixtures::await(feed.load(account));
  // A card without a count never equals the wanted one, and the first match wins. The caller
  // therefore needs a count that no other listed memory has, such as the 3 of the lightbox's
  // memory.
  const auto found = std::find_if(feed.cards.begin(), feed.cards.end(), [&](const auto& card) {
    return card.count() == std::optional<std::int64_t>(count);
  });
  // Checked before the iterator is dereferenced. The card is returned by value, since `feed` ends
  // with this function.
  need(found != feed.cards.end(), "the memory is not listed");
  return *found;
}

// A memory of a portrait, a panorama and a landscape in the lightbox, on a 1440 × 875 screen.
void lightbox(Camera& camera) {
  support::StandinHarness host;
  const standin::User anna =
      host->accounts().createUser("anna@example.com", "Anna", "correct horse");
  standin::MemoryRecord memory;
  memory.id = "autumn";
  memory.userId = anna.id;
  memory.title = "二〇二四 · 秋日行";
  // The order decides the pictures: the portrait is the one the sheet opens on, and one next()
  // leads to the panorama, 2400 to 700 or about 3.4 to 1.
  const std::vector<std::pair<int, int>> sizes = {{900, 1350}, {2400, 700}, {1500, 1000}};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    standin::PhotoSeed seed;
    seed.title = "秋日 " + std::to_string(i + 1);
    seed.jpeg = standin::makeDemoPhoto(i + 3, sizes[i].first, sizes[i].second, 1);
    // The memory refers to its photos by id, so they are seeded first and their ids kept in the
    // order of `sizes`.
    memory.photoIds.push_back(standin::seedPhoto(host->store(), anna.id, seed).photoId);
  }
  standin::seedMemory(host->store(), memory);
  host->start();
  const auto signedIn = accounttest::signedInAccount(host, anna);
  pelorin::Account& account = *signedIn;
  pelorin::FeedPreviews previews;
  const auto access = pelorin::MemoryAccess::forSignedIn(account);
  const auto contents = fixtures::await(access.contents(memoryCard(account, 3)));
  pelorin::MemoryLightboxSheet::Actions actions;
  // canDevelop answers true for the first listed photo and false for the others. The id is copied
  // into the lambda, which therefore does not depend on `contents`.
  const std::string developable = contents.photos.front().id();
  actions.canDevelop = [developable](const std::string& id) { return id == developable; };
  pelorin::MemoryLightboxSheet sheet(account, contents, previews, 0, actions, nullptr, [] {
    return std::optional<QSizeF>(QSizeF(1440, 875));
  });
  sheet.show();
  need(QTest::qWaitForWindowExposed(&sheet), "the lightbox is not shown");
  // picture() is asked again at every poll, so the same helper serves the photo shown at the start
  // and the one next() moves to. A picture that never gets a bitmap stops the scene after 20
  // seconds.
  const auto shoot = [&](const QString& name) {
    need(QTest::qWaitFor([&] { return sheet.picture()->image().bitmap().has_value(); }, 20'000),
         "the photo did not arrive");
    wait(150);
    camera.save(&sheet, name);
  };
  shoot(QStringLiteral("sheet-memory-lightbox-portrait"));
  sheet.next();
  shoot(QStringLiteral("sheet-memory-lightbox-panorama"));
  sheet.hide();
  host->stop();
}

} // namespace

// main() takes these scenes in only when the loopback sandbox was entered. The names are matched
// by prefix on the command line: "local" leaves localPicker as the one scene of this list.
std::vector<Scene> memoryScenes() {
  return {{"new-memory", newMemory},
          {"local-memory-picker", localPicker},
          {"memory-lightbox", lightbox}};
}

} // namespace shots
