#pragma once

// The memory sheets against the stand-in: anna's private memory "trip" (titled "旧标题", no
// description, photos m1 and m2, cover m1), her photo "loose" outside it, and her shared memory
// "club". Cards come from the stand-in's own answer for the memory, as the memory wall gets
// them; the sheets are shown and active so that keys reach them.
#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/cloud/CloudActions.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/HttpProbe.hpp"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace memorysheets {

class MemorySheetTest : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    auto& store = harness->store();
    for (const char* id : {"m1", "m2", "loose"}) {
      standin::PhotoSeed seed;
      seed.jpeg = standin::makeDemoPhoto(photos_++, 48, 32, 1);
      photo_[id] = standin::seedPhoto(store, anna_.id, seed).photoId;
    }
    standin::MemoryRecord trip;
    trip.id = "trip";
    trip.userId = anna_.id;
    trip.title = "旧标题";
    trip.photoIds = {photo_["m1"], photo_["m2"]};
    trip.coverPhotoId = photo_["m1"];
    standin::seedMemory(store, trip);
    standin::MemoryRecord club = trip;
    club.id = "club";
    club.title = "社团";
    club.description = "说明";
    club.visibility = standin::Visibility::Shared;
    standin::seedMemory(store, club);
  }

  // The card of the memory as the stand-in describes it to anna.
  pelorin::FeedCard card(const std::string& id) {
    auto probe = harness_->probe();
    const auto token = QByteArray::fromStdString(standin().accounts().issueToken(anna_.id));
    const auto reply = probe.get(harness_->api(QString::fromStdString("/api/memories/" + id)),
                                 support::jsonHeaders(token));
    EXPECT_EQ(reply.status, 200);
    auto built = pelorin::FeedCard::fromMemoryData(
        reply.body, pelorin::ServiceHosts::of(pelorin::ServiceSettings::fromBuild()));
    EXPECT_TRUE(built);
    return *built;
  }

  standin::MemoryRecord stored(const std::string& id) {
    return *standin().store().read(
        [&](standin::Database& database) { return standin::findMemoryRecord(database, id); });
  }

  // Shows `sheet` and makes it the active window.
  static void present(QWidget& sheet) {
    sheet.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
  }

  // Holds the next `method` request to `path` until released; gives the rule.
  std::size_t hold(const std::string& method, const std::string& path) {
    standin::HostileRule rule;
    rule.method = method;
    rule.path = path;
    rule.action = standin::HostileAction::Hold;
    return standin().hostile().add(rule);
  }
  bool isHeld(std::size_t rule) {
    return support::waitUntil(
        [&] { return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)); });
  }
  // Answers the next `method` request to `path` with `status` and `body`.
  void answer(const std::string& method, const std::string& path, int status,
              const std::string& body) {
    standin::HostileRule rule;
    rule.method = method;
    rule.path = path;
    rule.action = standin::HostileAction::Status;
    rule.status = status;
    rule.body = body;
    standin().hostile().add(rule);
  }

  // The requests with `method` that reached the stand-in.
  std::vector<standin::JournalEntry> sent(const std::string& method) const {
    std::vector<standin::JournalEntry> found;
    for (auto& entry : journal()) {
      if (entry.method == method) {
        found.push_back(entry);
      }
    }
    return found;
  }

  std::map<std::string, std::string> photo_;
  std::size_t photos_ = 0;
};

} // namespace memorysheets
