// A photo's automatic reviews read from the stand-in: the reviews it makes on the first read,
// who may read them, and every way a stored row turns into an entry (score, day, sections and
// their order, labels, fallbacks, the commentary that only repeats its details, applied marks),
// down to replies about another photo and details nested far beyond the codec's limit.
#include "pelorin/cloud/CloudReviewEntry.hpp"

#include "fixtures/Await.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Reviews.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::CloudReviewEntry;

// "id|label|text", with "|applied" for a suggestion taken over.
std::vector<std::string> sectionsOf(const CloudReviewEntry& entry) {
  // Flattened to strings, so that one comparison covers order, ids, labels, texts and marks, and a
  // mismatch prints legibly.
  std::vector<std::string> sections;
  for (const auto& section : entry.sections) {
    sections.push_back(section.id + "|" + section.label + "|" + section.text +
                       (section.applied ? "|applied" : ""));
  }
  return sections;
}

class CloudReviewEntryTest : public accounttest::AccountServiceTest {
public:
  // seeded() reaches the store through `harness_`, not through this parameter, so that member must
  // be set before the base class calls here.
  void prepareService(support::StandinHarness& harness) override {
    bob_ = harness->accounts().createUser("bob@example.com", "Bob", "bob words");
    photo_ = seeded(anna_.id, standin::Visibility::Private, 1);
    bobsPublic_ = seeded(bob_.id, standin::Visibility::Public, 2);
    bobsPrivate_ = seeded(bob_.id, standin::Visibility::Private, 3);
  }

  std::string seeded(const std::string& owner, standin::Visibility visibility, int picture) {
    standin::PhotoSeed seed;
    seed.visibility = visibility;
    seed.jpeg = standin::makeDemoPhoto(picture, 60, 40, 1);
    return standin::seedPhoto((*harness_)->store(), owner, seed).photoId;
  }

  std::vector<CloudReviewEntry> fetch(const std::string& photo) {
    // UTC is fixed so that the expected days do not depend on the machine's time zone.
    return fixtures::await(CloudReviewEntry::fetch(account(), photo, {}, QTimeZone::utc()));
  }

  // Gives the failure as text the tests can compare: service refusals start with their status,
  // such as "404 照片不存在", client-side ones are the bare message, and a reply that cannot be decoded
  // is "(undecodable)".
  std::string failureOf(const std::string& photo) {
    return accounttest::failureOf(
        CloudReviewEntry::fetch(account(), photo, {}, QTimeZone::utc()));
  }

  // The one entry of a stored row.
  CloudReviewEntry entryOf(const standin::ReviewRow& row) {
    // Replaces whatever rows the photo had, so a test may call this repeatedly and still find
    // exactly one entry.
    standin::storeReviews(standin().store(), photo_, {photo_, {row}});
    const auto entries = fetch(photo_);
    // ASSERT_EQ cannot be used in a function that returns a value, so the next line covers the
    // empty case to keep front() valid.
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? CloudReviewEntry{} : entries.front();
  }

  standin::ReviewRow row() const {
    standin::ReviewRow row;
    row.id = "r1";
    row.photoId = photo_;
    // Late enough in the UTC day that a zone eight hours ahead is already on the next one; the
    // date test depends on it.
    row.createdAt = "2024-05-01T16:30:00.000Z";
    row.assistantName = "助手";
    return row;
  }

  standin::User bob_;
  std::string photo_;
  std::string bobsPublic_;
  std::string bobsPrivate_;
};

TEST_F(CloudReviewEntryTest, TheServiceMakesTwoReviewsOnTheFirstReadAndKeepsThem) {
  signedIn();
  const auto entries = fetch(photo_);
  ASSERT_EQ(entries.size(), 2u);
  const auto& light = entries[0];
  EXPECT_EQ(light.assistant, "光影评片助手");
  EXPECT_EQ(light.date, "2025.06.15");
  ASSERT_TRUE(light.score);
  // Only the scale is checked, since the rating is the service's own choice.
  EXPECT_TRUE(light.score->ends_with(" / 10")) << *light.score;
  // Its commentary only joins its three notes, so it is left out.
  std::vector<std::string> ids;
  for (const auto& section : light.sections) {
    ids.push_back(section.id);
  }
  EXPECT_EQ(ids,
            (std::vector<std::string>{"title", "description", "composition", "color", "lighting",
                                      "highlights", "improvements", "technicalAdvice"}));
  const auto& hue = entries[1];
  EXPECT_EQ(hue.assistant, "色彩顾问");
  ASSERT_TRUE(hue.score);
  EXPECT_TRUE(hue.score->ends_with(" / 5")) << *hue.score;
  ASSERT_EQ(hue.sections.size(), 3u);
  EXPECT_EQ(hue.sections[0].label, "点评");
  EXPECT_EQ(hue.sections[1].label, "色彩");
  EXPECT_EQ(hue.sections[2].label, "氛围");

  // Two days later, reviews made anew would carry another date; equal entries show that the first
  // ones were kept.
  harness_->clock().advance(std::chrono::hours(48));
  EXPECT_EQ(fetch(photo_), entries);
  const auto sent = standin().journal().entriesFor("/api/photos/" + photo_ + "/ai-review");
  // Two reads, two requests: the client does not answer the second from memory.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].header("Accept"), "application/json");
}

TEST_F(CloudReviewEntryTest, OnlyTheOwnersSignedInReadReviewsOfTheirPhotos) {
  // Signed out, the read fails with the client's own message, the same one that malformed ids get
  // below.
  EXPECT_EQ(failureOf(photo_), "无法读取这张照片的评片");
  signedIn();
  for (const char* bad : {"a/b", "", "x y", "ph.1"}) {
    EXPECT_EQ(failureOf(bad), "无法读取这张照片的评片") << bad;
  }
  // Must come before the reads of Bob's photos, which do reach the service; up to here no review
  // request may have been sent.
  for (const auto& entry : standin().journal().entries()) {
    EXPECT_EQ(entry.target.find("ai-review"), std::string::npos) << entry.target;
  }
  EXPECT_EQ(failureOf(bobsPublic_), "403 只有照片的管理者能查看评片");
  // A private photo of someone else answers exactly like an id that does not exist, so its
  // existence is not given away. The public one may admit it exists and gives 403.
  EXPECT_EQ(failureOf(bobsPrivate_), "404 照片不存在");
  EXPECT_EQ(failureOf("nothing"), "404 照片不存在");
}

TEST_F(CloudReviewEntryTest, ASessionThatEndsDuringTheReadCancelsIt) {
  signedIn();
  // `hold` keeps the answer back, so the session is sure to end while the read is still waiting.
  const std::size_t rule = standin().hostile().add(
      standin::parseHostileRule("method=GET path=/api/photos/*/ai-review hold"));
  auto running = CloudReviewEntry::fetch(account(), photo_);
  // Polled with a zero wait because client and test share this thread: blocking in waitHeld()
  // would keep the event loop from sending the request.
  ASSERT_TRUE(support::waitUntil(
      [&] { return standin().hostile().waitHeld(rule, 1, std::chrono::milliseconds(0)); }));
  fixtures::await(account().clearSession(false));
  standin().hostile().clear();
  try {
    fixtures::await(std::move(running));
    ADD_FAILURE() << "not cancelled";
  } catch (const ostrel::Cancelled&) {
  }
}

TEST_F(CloudReviewEntryTest, TheScoreUsesTheTemplatesScaleOrTen) {
  signedIn();
  struct Case {
    std::optional<std::int64_t> rating;
    std::optional<std::string> templateConfig;
    std::optional<std::string> score;
  };
  // A whole `ratingMax` at the right place is the scale, even when the rating exceeds it, as in "8
  // / 5". Zero or less removes the scale and leaves "8". Where none can be read (broken JSON, 5.5,
  // wrong level, an array around it) ten applies. Without a rating there is no score, whatever the
  // template says.
  const std::vector<Case> cases = {
      {8, std::nullopt, "8 / 10"},
      {8, R"({"display":{"ratingMax":5}})", "8 / 5"},
      {8, R"({"display":{"ratingMax":0}})", "8"},
      {8, R"({"display":{"ratingMax":-3}})", "8"},
      {8, R"({"display":{}})", "8 / 10"},
      {std::nullopt, R"({"display":{"ratingMax":5}})", std::nullopt},
      {8, "{not json", "8 / 10"},
      {8, R"({"display":{"ratingMax":5.5}})", "8 / 10"},
      {8, R"({"ratingMax":5})", "8 / 10"},
      {8, R"([{"display":{"ratingMax":5}}])", "8 / 10"},
      {-2, std::nullopt, "-2 / 10"},
  };
  for (const auto& c : cases) {
    auto stored = row();
    stored.rating = c.rating;
    stored.assistantName = "评分";
    stored.templateConfig = c.templateConfig;
    const auto entry = entryOf(stored);
    EXPECT_EQ(entry.score, c.score) << c.templateConfig.value_or("(none)");
    EXPECT_EQ(entry.id, "r1");
    EXPECT_EQ(entry.assistant, "评分");
  }
}

TEST_F(CloudReviewEntryTest, SectionsComeInTheirOrderWithTheirFallbacks) {
  signedIn();
  auto stored = row();
  // Blank counts as absent, so the title comes from the details, trimmed to "细节标题". The
  // description below has text of its own, which wins over "不用".
  stored.title = "  \n";
  stored.description = " 自己的描述 ";
  stored.technicalAdvice = "";
  // In a list, items are trimmed, blank ones dropped and the rest joined by line breaks: "  雾 ",
  // "" and "光" give "雾\n光". A number, a list with a number in it, or an object yields no section,
  // and `mood` needs a template to appear.
  stored.fullResponse =
      R"({"title":" 细节标题 ","description":"不用","highlights":["  雾 ","","光"],)"
      R"("improvements":"  ","composition":5,"color":["色",1],"lighting":{"a":"b"},)"
      R"("technicalAdvice":"用三脚架","mood":"静"})";
  EXPECT_EQ(
      sectionsOf(entryOf(stored)),
      (std::vector<std::string>{"title|建议标题|细节标题", "description|建议描述|自己的描述",
                                "highlights|亮点|雾\n光", "technicalAdvice|拍摄技法|用三脚架"}));
  // A template that does not parse adds nothing, whatever the details hold.
  stored.templateConfig = R"({"display":{"sections":[{"field":"mood"}]}})";
  // The template's entry has no `label`, so `mood` still gets no section and the count stays at
  // the four above.
  EXPECT_EQ(sectionsOf(entryOf(stored)).size(), 4u);

  auto empty = row();
  empty.title = " ";
  empty.fullResponse = R"({"title":""})";
  EXPECT_TRUE(entryOf(empty).sections.empty());
  // Details have to be an object; a list that merely contains the word "title" gives nothing.
  empty.fullResponse = R"(["title"])";
  EXPECT_TRUE(entryOf(empty).sections.empty());
}

TEST_F(CloudReviewEntryTest, ACommentaryThatOnlyRepeatsItsDetailsIsLeftOut) {
  signedIn();
  auto stored = row();
  stored.fullResponse =
      R"({"composition":" 三分法 ","lighting":"侧光","commentary":"细节里的点评"})";
  // Exactly what the details produce when each trimmed text follows its label in 【】 and the parts
  // are joined by a blank line.
  stored.commentary = "【构图】三分法\n\n【光影】侧光";
  EXPECT_EQ(sectionsOf(entryOf(stored)),
            (std::vector<std::string>{"composition|构图|三分法", "lighting|光影|侧光"}));
  // A single space after 】 makes it differ from that joined text. The comparison is exact, so the
  // commentary stays, placed ahead of the details.
  stored.commentary = "【构图】三分法\n\n【光影】 侧光";
  EXPECT_EQ(sectionsOf(entryOf(stored)),
            (std::vector<std::string>{"commentary|点评|【构图】三分法\n\n【光影】 侧光",
                                      "composition|构图|三分法", "lighting|光影|侧光"}));
  // A blank commentary falls back to the one in the details, which is not a repetition and
  // therefore shows.
  stored.commentary = "  ";
  EXPECT_EQ(sectionsOf(entryOf(stored)).front(), "commentary|点评|细节里的点评");
  // Without any of the three details there is nothing to repeat.
  auto bare = row();
  bare.commentary = "";
  bare.fullResponse = R"({"commentary":""})";
  EXPECT_TRUE(entryOf(bare).sections.empty());
}

TEST_F(CloudReviewEntryTest, ATemplateAddsFurtherKeysOnlyOnceAndMarksApply) {
  signedIn();
  auto stored = row();
  stored.title = "标题";
  // Equals the joined details (`composition` is "A"), so it is left out. The template also names
  // `commentary`, but must not bring it back through the text in the details.
  stored.commentary = "【构图】A";
  stored.templateConfig =
      R"({"display":{"ratingMax":5,"sections":[{"field":"composition","label":"另一个构图"},)"
      R"({"field":"commentary","label":"再评"},{"field":"mood","label":"氛围"},)"
      R"({"field":"empty","label":"空"},{"field":"mood","label":"又一个氛围"}]}})";
  stored.fullResponse =
      R"({"composition":"A","mood":" 静谧 ","commentary":"细节点评","empty":" "})";
  // "nothing" matches no section and is passed over. `mood` shows that marks reach sections added
  // by the template too, where the first of two labels for one field wins.
  stored.appliedFields = std::vector<std::string>{"title", "mood", "nothing"};
  EXPECT_EQ(sectionsOf(entryOf(stored)),
            (std::vector<std::string>{"title|建议标题|标题|applied", "composition|构图|A",
                                      "mood|氛围|静谧|applied"}));
}

TEST_F(CloudReviewEntryTest, TheDayIsLabelledWhenTheTimeReads) {
  signedIn();
  auto stored = row();
  EXPECT_EQ(entryOf(stored).date, "2024.05.01");
  // Without the `T` and the zone the time is not read; the entry still arrives, only without a
  // day.
  stored.createdAt = "2024-05-01 16:30";
  EXPECT_EQ(entryOf(stored).date, std::nullopt);
  // entryOf() last stored the row with the unreadable time, so a good one has to replace it first.
  standin::storeReviews(standin().store(), photo_, {photo_, {row()}});
  // 16:30 UTC plus 8 × 3600 seconds is 00:30 on 2 May, so the label follows the reader's zone and
  // not the stored text.
  EXPECT_EQ(fixtures::await(CloudReviewEntry::fetch(account(), photo_, {}, QTimeZone(8 * 3600)))
                .front()
                .date,
            "2024.05.02");
}

TEST_F(CloudReviewEntryTest, EveryReviewMustBeOfThisPhoto) {
  signedIn();
  auto& store = standin().store();
  // A stored empty list is an answer in itself: the two reviews of a first read are not made in
  // its place.
  standin::storeReviews(store, photo_, {photo_, {}});
  EXPECT_TRUE(fetch(photo_).empty());
  // The reply's own photo id is checked even when it holds no reviews.
  standin::storeReviews(store, photo_, {"other", {}});
  EXPECT_EQ(failureOf(photo_), "评片与当前照片不符");
  auto foreign = row();
  foreign.id = "r2";
  foreign.photoId = "other";
  // One foreign row rejects the whole reply; the matching row beside it is not returned.
  standin::storeReviews(store, photo_, {photo_, {row(), foreign}});
  EXPECT_EQ(failureOf(photo_), "评片与当前照片不符");
  // A row the reply cannot hold fails the decoding.
  auto rated = row();
  standin().hostile().add(
      standin::parseHostileRule("method=GET path=/api/photos/*/ai-review retype=aiReviews.rating"));
  // row() leaves the rating out, so one is set here for the rule to retype.
  rated.rating = 3;
  standin::storeReviews(store, photo_, {photo_, {rated}});
  EXPECT_EQ(failureOf(photo_), "(undecodable)");
}

TEST_F(CloudReviewEntryTest, DetailsNestedFarTooDeepAreIgnored) {
  signedIn();
  auto stored = row();
  stored.title = "标题";
  // The brackets balance, so depth is the only problem. A parser that recursed once per level
  // without a limit could exhaust the stack here.
  stored.fullResponse = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_EQ(sectionsOf(entryOf(stored)), (std::vector<std::string>{"title|建议标题|标题"}));
  // Now the depth sits under a known key: the details are dropped, while the title from its own
  // column survives.
  stored.fullResponse =
      R"({"composition":)" + std::string(100'000, '[') + "\"深\"" + std::string(100'000, ']') + "}";
  stored.templateConfig =
      R"({"display":{"sections":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}}";
  stored.rating = 4;
  const auto entry = entryOf(stored);
  EXPECT_EQ(sectionsOf(entry), (std::vector<std::string>{"title|建议标题|标题"}));
  // The template is nested too deep as well and is ignored like a broken one, so the scale falls
  // back to ten and the rating is kept.
  EXPECT_EQ(entry.score, "4 / 10");
}

} // namespace
