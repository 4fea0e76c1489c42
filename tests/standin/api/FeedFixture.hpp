#pragma once

// A small cloud library for the feed endpoints, on a running stand-in:
//
//  - anna ("安娜", username anna) owns the organization o1's memory "outing"; ben (username ben)
//    is its ACTIVE VIEWER; dan is nobody's. o2 is another organization.
//  - anna's seven published photos P0…P6, published an hour apart (P6 newest), and her private
//    photo U; ben's private photo B1.
//  - anna's memories: "pm" (PUBLIC, P1 U P2, cover P2, its time start a day back), "outing" (o1,
//    B1 P3, two days back), "priv" (PRIVATE, P0 U P4 P5 P6, cover P5, three days back) and
//    "empty" (PUBLIC, U only, no time start); ben's "bens" (PRIVATE, B1, now).
//
// Requests go out as the client sends them; answers are parsed with the stand-in's own JSON.

#include "standin/api/MediaWriter.hpp"
#include "standin/base/Json.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Users.hpp"
#include "support/StandinHarness.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace feeds {

inline constexpr standin::Millis hour = 3600 * 1000;
inline constexpr standin::Millis day = 24 * hour;
// When P0 was published; the others follow an hour apart.
inline constexpr standin::Millis firstPublication = support::harnessStart - 30 * day;

struct Answer {
  int status = 0;
  rapidjson::Document body;
  std::string text;
};

// Percent-encodes every byte but A–Z a–z 0–9 "-._~", as the client's query encoding does.
inline std::string encoded(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

inline std::string text(const rapidjson::Value& object, std::string_view key) {
  return standin::stringMember(object, key).value_or("(none)");
}

// The "id"s of a list of cards.
inline std::vector<std::string> ids(const rapidjson::Value& list) {
  std::vector<std::string> found;
  for (const auto& card : list.GetArray()) {
    found.push_back(text(card, "id"));
  }
  return found;
}

class FeedTest : public support::RunningStandinTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    anna_ = harness.addUser("anna@example.com", "correct horse");
    ben_ = harness.addUser("ben@example.com", "correct horse");
    dan_ = harness.addUser("dan@example.com", "correct horse");
    auto& store = harness->store();
    store.write([&](standin::Database& database) {
      database.run("UPDATE users SET name = '安娜' WHERE id = ?", {anna_.id});
      standin::setUsername(database, anna_.id, "anna");
      standin::setUsername(database, ben_.id, "ben");
      database.run("INSERT INTO organizations(id, name, created_at) "
                   "VALUES('o1', '晨光', 0), ('o2', '暮色', 0)");
      database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, "
                   "created_at) VALUES('m1', 'o1', ?, 'OWNER', 'ACTIVE', 0), "
                   "('m2', 'o1', ?, 'VIEWER', 'ACTIVE', 0)",
                   {anna_.id, ben_.id});
    });
    for (int i = 0; i < 7; ++i) {
      published_.push_back(
          photo(anna_, "广场 " + std::to_string(i), firstPublication + i * hour, true));
    }
    unpublished_ = photo(anna_, "私照", firstPublication - day, false);
    benPhoto_ = photo(ben_, "早餐", firstPublication - 2 * day, false);
    memory("pm", anna_, std::nullopt, standin::Visibility::Public,
           {p(1), unpublished_.photoId, p(2)}, p(2), 1);
    memory("outing", anna_, "o1", standin::Visibility::Shared, {benPhoto_.photoId, p(3)}, "", 2);
    memory("priv", anna_, std::nullopt, standin::Visibility::Private,
           {p(0), unpublished_.photoId, p(4), p(5), p(6)}, p(5), 3);
    memory("empty", anna_, std::nullopt, standin::Visibility::Public, {unpublished_.photoId}, "",
           std::nullopt);
    memory("bens", ben_, std::nullopt, standin::Visibility::Private, {benPhoto_.photoId}, "", 0);
    for (const auto* user : {&anna_, &ben_, &dan_}) {
      tokens_[user->id] = harness->accounts().issueToken(user->id);
    }
  }

  standin::SeededPhoto photo(const standin::User& owner, std::string title, standin::Millis at,
                             bool published, std::string filename = "IMG_0001.jpg",
                             std::optional<std::string> description = std::nullopt,
                             std::optional<std::string> city = std::nullopt) {
    standin::PhotoSeed seed;
    seed.title = std::move(title);
    seed.filename = std::move(filename);
    seed.description = std::move(description);
    seed.city = std::move(city);
    seed.jpeg = standin::makeDemoPhoto(photoCount_++, 48, 32, 1);
    seed.published = published;
    seed.visibility = published ? standin::Visibility::Public : standin::Visibility::Private;
    seed.createdAt = at;
    return standin::seedPhoto((*harness_)->store(), owner.id, seed);
  }

  // The seven published photos' ids.
  std::string p(int i) const { return published_.at(static_cast<std::size_t>(i)).photoId; }

  // A memory made an hour after P3's publication plus `daysBack` days before the harness start
  // as its time start (none: no time start).
  void memory(const std::string& id, const standin::User& maker,
              std::optional<std::string> organization, standin::Visibility visibility,
              std::vector<std::string> photos, const std::string& cover,
              std::optional<int> daysBack) {
    standin::MemoryRecord record;
    record.id = id;
    record.userId = maker.id;
    record.organizationId = std::move(organization);
    record.title = "回忆 " + id;
    record.visibility = visibility;
    if (daysBack) {
      record.timeStart = support::harnessStart - *daysBack * day;
    }
    if (!cover.empty()) {
      record.coverPhotoId = cover;
    }
    record.photoIds = std::move(photos);
    record.createdAt = firstPublication + 3 * hour + hour / 2;
    standin::seedMemory((*harness_)->store(), record);
  }

  // A GET of `path` with the client's JSON headers, as `user` (none: without a token).
  Answer get(const std::string& path, const standin::User* user) {
    auto probe = harness_->probe();
    const auto token = user ? QByteArray::fromStdString(tokens_[user->id]) : QByteArray();
    return answered(
        probe.get(harness_->api(QString::fromStdString(path)), support::jsonHeaders(token)));
  }

  // A POST of the JSON `body` to `path` with the client's write headers, as `user`.
  Answer post(const std::string& path, const standin::User* user, const std::string& body) {
    auto probe = harness_->probe();
    const auto token = user ? QByteArray::fromStdString(tokens_[user->id]) : QByteArray();
    return answered(probe.send("POST", harness_->api(QString::fromStdString(path)),
                               support::writeHeaders(token), QByteArray::fromStdString(body)));
  }

  template <class Reply> static Answer answered(const Reply& reply) {
    Answer answer;
    answer.status = reply.status;
    answer.text = reply.body.toStdString();
    if (auto parsed = standin::parseJsonObject(answer.text)) {
      answer.body = std::move(*parsed);
    }
    return answer;
  }

  // A write (`method` with the JSON `body`) with the client's headers, as `user` (none: without
  // a token).
  Answer send(const std::string& method, const std::string& path, const standin::User* user,
              const std::string& body) {
    auto probe = harness_->probe();
    const auto token = user ? QByteArray::fromStdString(tokens_[user->id]) : QByteArray();
    const auto reply =
        probe.send(QByteArray::fromStdString(method), harness_->api(QString::fromStdString(path)),
                   support::writeHeaders(token), QByteArray::fromStdString(body));
    Answer answer;
    answer.status = reply.status;
    answer.text = reply.body.toStdString();
    if (auto parsed = standin::parseJsonObject(answer.text)) {
      answer.body = std::move(*parsed);
    }
    return answer;
  }

  // The answer's body, which must be a 200.
  rapidjson::Document ok(const std::string& path, const standin::User* user) {
    auto answer = get(path, user);
    EXPECT_EQ(answer.status, 200) << path << " " << answer.text;
    return std::move(answer.body);
  }

  std::string address(const standin::SeededPhoto& photo, std::optional<standin::Variant> variant,
                      standin::MediaScope scope) {
    return (*harness_)->media().address({photo.photoId, photo.revisionId, 48, 32}, variant, scope);
  }

  standin::User anna_, ben_, dan_;
  std::map<std::string, std::string> tokens_;
  std::vector<standin::SeededPhoto> published_;
  standin::SeededPhoto unpublished_, benPhoto_;
  std::size_t photoCount_ = 0;
};

} // namespace feeds
