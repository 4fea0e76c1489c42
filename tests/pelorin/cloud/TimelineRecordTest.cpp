// The timeline's values: an event turned into an item (its scope, card, collage tiles, place,
// automatic mark, date and group) and two item lists merged newest first without repeats.
#include "pelorin/cloud/TimelineRecord.hpp"

#include "ostrel/base/Json.hpp"
#include "pelorin/account/CloudFailure.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/cloud/TimelineAPI.hpp"

#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using pelorin::TimelineAPI;
using pelorin::TimelineItem;
using pelorin::TimelineOrganization;

// Fixed hosts keep expected addresses, such as the full one used as a tile's id below, independent
// of the build's settings. The static local keeps the returned reference valid.
const pelorin::ServiceHosts& hosts() {
  static const pelorin::ServiceHosts pinned(QStringLiteral("https://api.pelorin.test"),
                                            QStringLiteral("img1.pelorin.test"),
                                            QStringLiteral("img2.pelorin.test"));
  return pinned;
}

const TimelineOrganization club{"o1", "晨光摄影社"};

// The item of an event given as the members of its JSON object (after its "id"), or "refused: "
// and the failure's message.
struct Built {
  // There are three outcomes: an item; no item and no message, when the record makes no card; and
  // no item with a message, when the scope is refused.
  std::optional<TimelineItem> item;
  std::string failure;
};

// Only CloudFailure is turned into a value. A JsonError passes through and fails the calling test.
// UTC is passed so that nothing depends on the machine's time zone.
Built built(const std::string& members,
            const std::optional<TimelineOrganization>& organization = std::nullopt) {
  const std::string json = "{" + members + "}";
  const ostrel::JsonDocument document(json);
  try {
    return {pelorin::TimelineRecord::read(document.root())
                .item(organization, hosts(), QTimeZone::utc()),
            {}};
  } catch (const pelorin::CloudFailure& failure) {
    return {std::nullopt, failure.message};
  }
}

// Adds the id "m1" itself, so callers give only the members under test. When no item comes out, it
// records a test failure and returns a bare "m1" item, which lets the caller's remaining checks
// run.
TimelineItem itemOf(const std::string& members,
                    const std::optional<TimelineOrganization>& organization = std::nullopt) {
  Built result = built(R"("id":"m1")" + (members.empty() ? "" : "," + members), organization);
  EXPECT_TRUE(result.item) << members << " " << result.failure;
  return result.item ? std::move(*result.item) : built(R"("id":"m1")").item.value();
}

// "p7" (not `"p" + std::to_string(7)`, on which GCC 12 warns of a memcpy overlap it imagines).
std::string numbered(std::string prefix, int number) {
  prefix += std::to_string(number);
  return prefix;
}

// A preview photo with an address on the service host.
std::string photo(const std::string& id) {
  return R"({"id":")" + id + R"(","url":"/api/files/)" + id + R"(.jpg"})";
}

// Gives the member without a comma before or after it, so a caller that adds another member must
// start it with one, as the cover test does.
std::string previews(const std::vector<std::string>& photos) {
  std::string list;
  for (const auto& one : photos) {
    list += (list.empty() ? "" : ",") + one;
  }
  return R"("previewPhotos":[)" + list + "]";
}

std::vector<std::string> tileIds(const TimelineItem& item) {
  std::vector<std::string> ids;
  for (const auto& tile : item.tiles()) {
    ids.push_back(tile.id);
  }
  return ids;
}

TEST(TimelineRecordTest, TheScopeIsCheckedBeforeAnythingElse) {
  const std::string changed = "时间线范围已变化，请刷新";
  struct Case {
    std::string members;
    std::optional<TimelineOrganization> organization;
    std::string failure;
  };
  // An organization id in the event must equal the requested one exactly, so "O1" is refused for
  // "o1". A null id counts as personal: it passes without an organization and is refused with one.
  const std::vector<Case> cases = {
      {R"("id":"m1","organizationId":"")", std::nullopt, changed},
      {R"("id":"m1","organizationId":"o1")", std::nullopt, changed},
      // Even a record that makes no card fails first.
      {R"("organizationId":"o1")", std::nullopt, changed},
      {R"("id":"m1")", club, changed},
      {R"("id":"m1","organizationId":null)", club, changed},
      {R"("id":"m1","organizationId":"o2")", club, changed},
      {R"("id":"m1","organizationId":"O1")", club, changed},
      {R"("id":"m1","organizationId":null)", std::nullopt, ""},
      {R"("id":"m1","organizationId":"o1")", club, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(built(c.members, c.organization).failure, c.failure) << c.members;
  }
  // The name comes from the organization passed in, since the event carries only its id.
  EXPECT_EQ(itemOf(R"("organizationId":"o1")", club).organization(), "晨光摄影社");
  EXPECT_EQ(itemOf("").organization(), std::nullopt);
}

TEST(TimelineRecordTest, TheCardIsAPrivateMemoryOrThereIsNoItem) {
  const TimelineItem item = itemOf(R"("title":" 山间 ","photoCount":3)");
  EXPECT_EQ(item.id(), "m1");
  EXPECT_TRUE(item.card().isMemory());
  EXPECT_TRUE(item.card().privateFeed());
  EXPECT_EQ(item.card().title(), "山间");
  EXPECT_EQ(item.card().memoryPath(), QStringLiteral("/api/memories/m1"));
  // Without a usable id there is no item and also no failure, which is how a page can drop one bad
  // event and keep the others.
  EXPECT_FALSE(built(R"("title":"no id")").item);
  EXPECT_FALSE(built(R"("id":"m.1")").item);
  EXPECT_EQ(built(R"("id":"m.1")").failure, "");
}

TEST(TimelineRecordTest, TheCoverLeadsTheTilesAndOthersKeepTheirOrder) {
  // The previews are sent in the order p1 to p4. Cover p3 moves to the front and the rest close up
  // behind it, while cover p9 is not among them and so changes nothing and adds no tile.
  const std::string four = previews({photo("p1"), photo("p2"), photo("p3"), photo("p4")});
  EXPECT_EQ(tileIds(itemOf(four + R"(,"coverPhotoId":"p3")")),
            (std::vector<std::string>{"p3", "p1", "p2", "p4"}));
  EXPECT_EQ(tileIds(itemOf(four + R"(,"coverPhotoId":"p9")")),
            (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(tileIds(itemOf(four)), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
}

TEST(TimelineRecordTest, TilesNeedAnAddressAndAnIdOfTheirOwn) {
  // The second p1 is dropped as a repeat, p2 for its plain http address and p3 for a path that is
  // not accepted. The photo without an id stays and takes its full address as its id.
  const TimelineItem item = itemOf(previews({
      photo("p1"),
      R"({"id":"p1","url":"/api/files/again.jpg"})",
      R"({"url":"/api/files/anonymous.jpg","width":400,"height":100})",
      R"({"id":"","url":"/api/files/empty.jpg"})",
      R"({"id":"p2","url":"http://api.pelorin.test/api/files/p2.jpg"})",
      R"({"id":"p3","url":"/m/p3"})",
      photo("p4"),
  }));
  EXPECT_EQ(tileIds(item), (std::vector<std::string>{
                               "p1", "https://api.pelorin.test/api/files/anonymous.jpg", "p4"}));
  // Width 400 over height 100 gives 4.0; a photo sent without a size gets the default ratio.
  EXPECT_EQ(item.tiles()[1].aspectRatio, 4.0);
  EXPECT_EQ(item.tiles()[0].aspectRatio, pelorin::PhotoFields::defaultRatio);
}

TEST(TimelineRecordTest, AListSizeThatIsTheFullPictureGivesWayToTheThumbnail) {
  struct Case {
    std::string photo;
    std::string drawn;
  };
  // The list size is drawn unless it is the same address as "url" and a thumbnail exists to
  // replace it. In the last case "/bad" is no usable address, so the choice falls through to the
  // original.
  const std::vector<Case> cases = {
      {R"({"id":"p","url":"/api/files/u","listUrl":"/api/files/u","thumbnailUrl":"/api/files/t"})",
       "/api/files/t"},
      {R"({"id":"p","url":"/api/files/u","listUrl":"/api/files/l","thumbnailUrl":"/api/files/t"})",
       "/api/files/l"},
      {R"({"id":"p","url":"/api/files/u","listUrl":"/api/files/u"})", "/api/files/u"},
      {R"({"id":"p","detailUrl":"/api/files/d","originalUrl":"/api/files/o"})", "/api/files/d"},
      {R"({"id":"p","listUrl":"/bad","originalUrl":"/api/files/o"})", "/api/files/o"},
  };
  for (const auto& c : cases) {
    const TimelineItem item = itemOf(previews({c.photo}));
    ASSERT_EQ(item.tiles().size(), 1u) << c.photo;
    EXPECT_EQ(item.tiles()[0].image.apiPath(), QString::fromStdString(c.drawn)) << c.photo;
    EXPECT_TRUE(item.tiles()[0].image.privatePath()) << c.photo;
  }
}

TEST(TimelineRecordTest, TwentyFivePhotosMakeTheFirstTwentyTiles) {
  std::vector<std::string> photos;
  std::vector<std::string> expected;
  // Photos p0 to p24 are sent and p0 to p19 expected, so the limit keeps the front of the list in
  // its order.
  for (int i = 0; i < 25; ++i) {
    photos.push_back(photo(numbered("p", i)));
    if (i < 20) {
      expected.push_back(numbered("p", i));
    }
  }
  EXPECT_EQ(tileIds(itemOf(previews(photos))), expected);
}

TEST(TimelineRecordTest, ThePlaceIsCityAndCountryElseTheAddressAsSent) {
  // City and country are trimmed and joined, and either one alone is enough to keep the address
  // out. The address is used only when both are blank, and then keeps its spaces. A plain "city"
  // is not read.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("mainCity":"  杭州 ","mainCountry":"中国")", "杭州 · 中国"},
      {R"("mainCity":"  ","mainAddress":" 西湖 边 ")", " 西湖 边 "},
      {R"("mainCity":"  ")", ""},
      {R"("mainCountry":"中国","mainAddress":"x")", "中国"},
      {R"("mainCity":"\n大理\t","mainCountry":" ")", "大理"},
      {R"("city":"上海")", ""},
  };
  for (const auto& [members, location] : cases) {
    EXPECT_EQ(itemOf(members).location(), location) << members;
  }
}

TEST(TimelineRecordTest, OnlyGroupsTheServiceMadeAreAutomaticAndCarryTheirPhotos) {
  const std::string group = R"("allPhotoIds":["p3","p1","p2","p1"])";
  struct Case {
    std::string flags;
    bool automatic;
  };
  // The flags are ranked. A true "userCustomized" settles it as not automatic; then
  // "systemDayAlbum" decides when it is present, even when false; only without it does
  // "isAutoGenerated" count.
  const std::vector<Case> cases = {
      {R"("userCustomized":true,"isAutoGenerated":true,"systemDayAlbum":true)", false},
      {R"("systemDayAlbum":false,"isAutoGenerated":true)", false},
      {R"("systemDayAlbum":true,"isAutoGenerated":false)", true},
      {R"("isAutoGenerated":true)", true},
      {R"("userCustomized":false,"isAutoGenerated":true)", true},
      {R"("userCustomized":false)", false},
      {R"("isAutoGenerated":null)", false},
  };
  for (const auto& c : cases) {
    const TimelineItem item = itemOf(c.flags + "," + group);
    EXPECT_EQ(item.automatic(), c.automatic) << c.flags;
    // Sorting makes two groups with the same photos equal whatever order they were sent in, which
    // merging relies on. Repeats stay: p3, p1, p2, p1 becomes p1, p1, p2, p3.
    const std::vector<std::string> sorted{"p1", "p1", "p2", "p3"};
    EXPECT_EQ(item.groupPhotoIDs(), c.automatic ? sorted : std::vector<std::string>()) << c.flags;
  }
  EXPECT_TRUE(itemOf(R"("isAutoGenerated":true)").groupPhotoIDs().empty());
  // By bytes: upper case before lower case, "é" after every ASCII letter.
  EXPECT_EQ(
      itemOf(R"("isAutoGenerated":true,"allPhotoIds":["é","b","B","a-","a"])").groupPhotoIDs(),
      (std::vector<std::string>{"B", "a", "a-", "b", "é"}));
}

TEST(TimelineRecordTest, OnlyTheStartTimeDatesAnItem) {
  EXPECT_EQ(itemOf(R"("timeStart":"2024-05-01T08:30:00.000Z")").date(),
            pelorin::FeedCard::parseDate("2024-05-01T08:30:00Z"));
  // The start time has a space for the "T" and no zone, so it gives no date. The valid "takenAt"
  // beside it is not used instead.
  EXPECT_EQ(itemOf(R"("timeStart":"2024-05-01 08:30","takenAt":"2024-05-01T08:30:00Z")").date(),
            std::nullopt);
  EXPECT_EQ(itemOf(R"("takenAt":"2024-05-01T08:30:00Z")").date(), std::nullopt);
}

TEST(TimelineRecordTest, OrganizationsAreListedByIdAndEqualOverBoth) {
  const ostrel::JsonDocument document(R"({"id":"o1","name":"社","role":"OWNER"})");
  const TimelineOrganization read = TimelineOrganization::read(document.root());
  EXPECT_EQ(read, (TimelineOrganization{"o1", "社"}));
  EXPECT_NE(read, (TimelineOrganization{"o1", "另一个"}));
  // Four scopes go in and the last repeats the third, so three remain. The set needs the hash and
  // the equality of a scope to agree over both the personal flag and the organization.
  std::unordered_set<pelorin::TimelineScope> scopes{
      {true, std::nullopt}, {false, read}, {true, read}, {true, read}};
  EXPECT_EQ(scopes.size(), 3u);
  for (const char* bad :
       {R"({"id":"o1"})", R"({"id":1,"name":"n"})", R"({"id":"o","name":null})"}) {
    const ostrel::JsonDocument wrong(bad);
    EXPECT_THROW(TimelineOrganization::read(wrong.root()), ostrel::JsonError) << bad;
  }
}

// An item of card `id`, dated by its "timeStart" when given, an automatic group when `group`
// names photos.
TimelineItem dated(const std::string& id, const std::string& timeStart,
                   const std::string& group = {}) {
  std::string members = R"("id":")" + id + R"(")";
  if (!timeStart.empty()) {
    members += R"(,"timeStart":")" + timeStart + R"(")";
  }
  if (!group.empty()) {
    members += R"(,"systemDayAlbum":true,"allPhotoIds":[)" + group + "]";
  }
  // Built without an organization, so these are personal items. value() throws when the members
  // make no item, which stops a test with bad input at once.
  return built(members).item.value();
}

std::vector<std::string> idsOf(const std::vector<TimelineItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) {
    ids.push_back(item.id());
  }
  return ids;
}

TEST(TimelineRecordTest, MergingDropsRepeatsAndSortsNewestFirstWithTheUndatedLast) {
  const auto a = dated("m1", "2024-05-01T00:00:00Z");
  const auto b = dated("m2", "");
  const auto c = dated("m1", "2024-06-01T00:00:00Z");
  const auto d = dated("m3", "2024-05-01T00:00:00Z");
  // Both a and c have the id m1; a is kept because its list comes first, although c is newer. It
  // then ties with m3 on the date, and the tie keeps the order of the input.
  const auto merged = TimelineAPI::merge({a, b}, {c, d});
  EXPECT_EQ(idsOf(merged), (std::vector<std::string>{"m1", "m3", "m2"}));
  // Compares the whole item, since the ids alone would not show which of the two m1 items was
  // kept.
  EXPECT_EQ(merged[0], a);

  // Undated items keep their order among themselves, the first list's before the second's.
  EXPECT_EQ(idsOf(TimelineAPI::merge({dated("u1", ""), dated("n1", "2020-01-01T00:00:00Z")},
                                     {dated("u2", ""), dated("n2", "2021-01-01T00:00:00Z")})),
            (std::vector<std::string>{"n2", "n1", "u1", "u2"}));
  EXPECT_TRUE(TimelineAPI::merge({}, {}).empty());
}

TEST(TimelineRecordTest, AGroupSeenBeforeIsDroppedButEmptyGroupsNeverAre) {
  // Sent as p2, p1 here and as p1, p2 in g2, the two groups are equal once sorted, so g2 is
  // dropped although it is newer. The group of g3 has p3 as well, so it counts as another group.
  const auto first = dated("g1", "2024-05-01T00:00:00Z", R"("p2","p1")");
  const auto same = dated("g2", "2024-07-01T00:00:00Z", R"("p1","p2")");
  const auto other = dated("g3", "2024-04-01T00:00:00Z", R"("p1","p2","p3")");
  EXPECT_EQ(idsOf(TimelineAPI::merge({first}, {same, other})),
            (std::vector<std::string>{"g1", "g3"}));
  // The group's first item wins even within one list; a skipped item's id stays free.
  const auto again = dated("g2", "2024-03-01T00:00:00Z");
  EXPECT_EQ(idsOf(TimelineAPI::merge({first, same}, {again})),
            (std::vector<std::string>{"g1", "g2"}));
  // Neither item has group photos. If two empty groups counted as equal, e2 would be lost as a
  // repeat of e1.
  EXPECT_EQ(idsOf(TimelineAPI::merge({dated("e1", "")}, {dated("e2", "")})),
            (std::vector<std::string>{"e1", "e2"}));
}

TEST(TimelineRecordTest, HeldItemsAndAPageMergeTheSameInEitherOrder) {
  std::vector<TimelineItem> held;
  std::vector<TimelineItem> page;
  std::vector<std::string> expected;
  for (int i = 0; i < 30; ++i) {
    // The days count down from 30 for m0 to 1 for m29, so the expected order is simply that of the
    // ids. Days below 10 need the prefix with a zero to form a valid date.
    const int day = 30 - i;
    std::string date = numbered(day < 10 ? "2024-05-0" : "2024-05-", day);
    date += "T00:00:00Z";
    expected.push_back(numbered("m", i));
    (i < 20 ? held : page).push_back(dated(expected.back(), date));
  }
  EXPECT_EQ(idsOf(TimelineAPI::merge(held, page)), expected);
  // Swapping the lists changes nothing because no two items share an id or a date; with repeats or
  // ties the first list would win.
  EXPECT_EQ(idsOf(TimelineAPI::merge(page, held)), expected);
  // An older copy of m0 arrives with the page, but the held one comes first and is kept. Had the
  // copy won, m0 would have moved from the front to the end.
  page.push_back(dated("m0", "2020-01-01T00:00:00Z"));
  EXPECT_EQ(idsOf(TimelineAPI::merge(held, page)), expected);
}

} // namespace
