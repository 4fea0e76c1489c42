// The memory editor and the share links sheet against the stand-in in the loopback sandbox:
// the editor opened from a photo (with the cover switch) after a refused save, and the links
// sheet over links in every state with one just copied and a password being typed.

#include "fixtures/Await.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/CloudOperation.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/MemoryEditorSheet.hpp"
#include "pelorin/cloud/MemoryLinksListView.hpp"
#include "pelorin/cloud/MemoryLinksSheet.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "shots/Shots.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/ShareLinks.hpp"
#include "support/AccountHarness.hpp"
#include "support/HttpProbe.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace shots {

namespace {

// The LL suffix keeps the arithmetic in 64 bits. A day is 86,400,000 ms, so from 25 days on a
// product would no longer fit in 32 bits.
constexpr standin::Millis day = 24LL * 3600 * 1000;

// The user, photos, memory and links are written straight into the store before the host starts.
// After that the account is restored, the card is fetched over HTTP, and the sheets work from that
// card and account.
void memorySheets(Camera& camera) {
  support::StandinHarness host;
  const standin::User anna =
      host->accounts().createUser("anna@example.com", "Anna", "correct horse");
  std::vector<std::string> photos;
  for (std::size_t i = 0; i < 3; ++i) {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(i, 120, 80, 1);
    photos.push_back(standin::seedPhoto(host->store(), anna.id, seed).photoId);
  }
  standin::MemoryRecord memory;
  memory.id = "autumn";
  memory.userId = anna.id;
  memory.title = "二〇二四 · 秋日行：从杭州到黄山的七天慢旅行";
  memory.description = "西湖的清晨，宏村的黄昏，还有山顶看到的那片云海。";
  // The third photo is left out of the memory; the first editor is opened from it below.
  memory.photoIds = {photos[0], photos[1]};
  standin::seedMemory(host->store(), memory);
  auto& store = host->store();
  // With logN at 4 the key derivation uses N = 16, which keeps hashing the link password quick.
  const standin::KdfCost cheap{.logN = 4, .r = 1, .p = 1};
  const auto add = [&](bool requireAuth, std::optional<std::string> password,
                       std::optional<standin::Millis> expiresAt, standin::Millis age) {
    return store.write([&](standin::Database& database) {
      return standin::addShareLink(database,
                                   {"autumn", requireAuth, std::move(password), expiresAt}, cheap,
                                   store.now() - age);
    });
  };
  const auto used = add(false, std::nullopt, store.now() + 20 * day, 9 * day);
  // A limit of zero uses the link up without a single visit, although its expiry is still 20 days
  // away.
  standin::setShareLinkAccessLimit(store, used.id, 0);
  // The expiry lies five days ahead, so revoking is the only thing that ends this link.
  const auto revoked = add(true, std::nullopt, store.now() + 5 * day, 8 * day);
  store.write([&](standin::Database& database) { standin::revokeShareLink(database, revoked.id); });
  // Made seven days ago and expired one day ago; nothing later needs its id or token.
  add(true, "pw", store.now() - day, 7 * day);
  const auto open = add(false, std::nullopt, std::nullopt, 3 * day);
  const auto week = add(true, std::nullopt, store.now() + 6 * day, day);
  // This link requires a signed-in visitor, so the visits carry the user's id; the open link below
  // is visited without one.
  for (int i = 0; i < 3; ++i) {
    standin::visitShareLink(store, week.token, std::nullopt, std::string_view(anna.id));
  }
  for (int i = 0; i < 12; ++i) {
    standin::visitShareLink(store, open.token, std::nullopt, std::nullopt);
  }
  host->start();

  pelorin::ServiceSettings settings = pelorin::ServiceSettings::fromBuild();
  // The sandbox's own authority is added before the account is built from these settings.
  settings.extraAuthorities = {host.authority()};
  auto keys = std::make_shared<accounttest::MemoryStore>();
  const std::string token = host->accounts().issueToken(anna.id);
  // The credentials are placed in the in-memory key store, so restore finds a signed-in user and
  // no login with the password is needed. It must finish before the sheets ask for the actions of
  // a signed-in account.
  keys->stored = accounttest::credentialsJson(token, anna.id, anna.email);
  pelorin::Account account(settings, keys);
  fixtures::await(account.restore(false));
  auto probe = host.probe();
  const auto reply = probe.get(host.api(QStringLiteral("/api/memories/autumn")),
                               support::jsonHeaders(QByteArray::fromStdString(token)));
  const auto card =
      pelorin::FeedCard::fromMemoryData(reply.body, pelorin::ServiceHosts::of(settings));
  need(card.has_value(), "the memory has no card");

  pelorin::MemoryEditorSheet editor(pelorin::CloudActions::forSignedIn(account), *card, photos[2],
                                    [] {});
  editor.show();
  need(QTest::qWaitForWindowExposed(&editor), "the editor is not shown");
  editor.coverSwitch()->setChecked(true);
  editor.saveButton()->click();
  // The message appears only once the save has ended, so waiting for it, at most ten seconds, gets
  // the refusal into the picture.
  need(QTest::qWaitFor([&] { return editor.operation().message().has_value(); }, 10'000),
       "the refused save did not end");
  wait(100);
  camera.save(&editor, QStringLiteral("sheet-memory-editor"));
  editor.hide();

  // The same card without a photo to start from, for the plain form of the editor.
  pelorin::MemoryEditorSheet plain(pelorin::CloudActions::forSignedIn(account), *card, std::nullopt,
                                   [] {});
  plain.show();
  need(QTest::qWaitForWindowExposed(&plain), "the editor is not shown");
  wait(100);
  camera.save(&plain, QStringLiteral("sheet-memory-editor-plain"));
  plain.hide();

  pelorin::MemoryLinksSheet links(pelorin::CloudActions::forSignedIn(account), *card);
  links.show();
  need(QTest::qWaitForWindowExposed(&links), "the links sheet is not shown");
  need(QTest::qWaitFor([&] { return !links.operation().busy(); }, 10'000),
       "the links did not arrive");
  // The second link in the list's own order is copied; at() throws if fewer than two arrived, so
  // the wait above has to come first.
  links.copy(links.list().links().at(1).id);
  // The password is only typed, not submitted, so the field is pictured while still being filled
  // in.
  links.passwordField()->setText(QStringLiteral("秋日"));
  wait(100);
  camera.save(&links, QStringLiteral("sheet-memory-links"));
  links.hide();
  // The host stops only after the last sheet is hidden, since the sheets talk to it.
  host->stop();
}

} // namespace

std::vector<Scene> memorySheetScenes() {
  return {{"memory-sheets", memorySheets}};
}

} // namespace shots
