// The public square over real TLS: recent order paged by cursor until the cursor is null, one
// random order per seed, seen cards left out without moving a page, public memories with their
// public photos only; every bad query refused with its Chinese text, and an address over 4096
// bytes with 414. Search words arrive exactly as the user typed them once the stand-in decodes
// the client's encoding.
#include "FeedFixture.hpp"
#include "standin/api/QueryParams.hpp"
#include "standin/base/Encoding.hpp"

#include <gmock/gmock.h>
#include <set>

namespace {

using feeds::ids;
using feeds::text;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

constexpr std::string_view square = "/api/public/photos?enablePexels=false&";

// Copies the text whole, so a character of several bytes stays intact: 201 times "雾" is 603 bytes,
// or 1809 once percent-encoded, which is still far below the 414 limit.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

class FeedApiTest : public feeds::FeedTest {
protected:
  // Every page of the recent square at `limit` a page, following the cursors.
  std::vector<rapidjson::Document> recentPages(int limit) {
    std::vector<rapidjson::Document> pages;
    std::string cursor;
    // The first request carries no cursor; after it, an empty string means the feed has ended. The
    // cap of ten pages ends the loop if the cursors never do.
    do {
      std::string path = std::string(square) + "sort=recent&seed=s&limit=" + std::to_string(limit);
      if (!cursor.empty()) {
        path += "&cursor=" + cursor;
      }
      pages.push_back(ok(path, nullptr));
      // Refers into the page just stored, so the cursor is copied out before the next push_back
      // can move the pages.
      const auto& next = pages.back()["pagination"]["nextCursor"];
      cursor = next.IsString() ? next.GetString() : "";
    } while (!cursor.empty() && pages.size() < 10);
    return pages;
  }

  // The ids of every page of the random square for `seed`, three a page.
  std::vector<std::string> randomOrder(const std::string& seed) {
    std::vector<std::string> order;
    // Eight cards at three a page take three requests, of 3, 3 and 2 cards. Page ten is the last
    // one asked for, so a hasMore that stays true cannot hang the test.
    for (int page = 1;; ++page) {
      const auto body = ok(std::string(square) + "sort=random&limit=3&seed=" + seed +
                               "&page=" + std::to_string(page),
                           nullptr);
      EXPECT_TRUE(body["pagination"]["nextCursor"].IsNull());
      const auto found = ids(body["photos"]);
      order.insert(order.end(), found.begin(), found.end());
      if (!body["pagination"]["hasMore"].GetBool() || page == 10) {
        return order;
      }
    }
  }
};

TEST_F(FeedApiTest, RecentSquarePagesByCursorUntilTheCursorIsNull) {
  const auto pages = recentPages(3);
  // Eight cards make pages of 3, 3 and 2. An ASSERT, because pages[0] and pages[1] are indexed
  // further down.
  ASSERT_EQ(pages.size(), 3u);
  std::vector<std::string> order;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& pagination = pages[i]["pagination"];
    EXPECT_EQ(pagination["hasMore"].GetBool(), i < 2);
    if (i < 2) {
      // These characters need no percent-encoding, so recentPages can append the cursor to the
      // address as it is.
      EXPECT_THAT(std::string(pagination["nextCursor"].GetString()),
                  MatchesRegex("[A-Za-z0-9_-]+"));
    } else {
      EXPECT_TRUE(pagination["nextCursor"].IsNull());
    }
    const auto found = ids(pages[i]["photos"]);
    order.insert(order.end(), found.begin(), found.end());
  }
  // Newest publication first; the public memory counts from its making. The memory of
  // unpublished photos only and the private one are not the square's.
  EXPECT_THAT(order, ElementsAre(p(6), p(5), p(4), "memory-pm", p(3), p(2), p(1), p(0)));

  const auto& photo = pages[0]["photos"][0];
  EXPECT_EQ(text(photo, "type"), "photo");
  EXPECT_EQ(text(photo, "title"), "广场 6");
  EXPECT_EQ(text(photo, "url"), address(published_[6], std::nullopt, standin::MediaScope::Public));
  EXPECT_EQ(text(photo, "listUrl"),
            address(published_[6], standin::Variant::List, standin::MediaScope::Public));
  EXPECT_EQ(text(photo, "publishedAt"), standin::formatTimestamp(feeds::firstPublication + 6 * feeds::hour));
  EXPECT_EQ(text(photo["user"], "name"), "安娜");
  EXPECT_EQ(text(photo["user"], "username"), "anna");
  EXPECT_FALSE(photo.HasMember("visibility"));

  // pm was made 3.5 hours after P0's publication, between P3 at 3 hours and P4 at 4, so it is the
  // fourth card and opens the second page.
  const auto& memory = pages[1]["photos"][0];
  EXPECT_EQ(text(memory, "type"), "memory");
  EXPECT_EQ(memory["photoCount"].GetInt(), 2);
  EXPECT_FALSE(memory.HasMember("visibility"));
  // The cover first; the unpublished photo is nobody's business.
  const auto& previews = memory["previewPhotos"];
  ASSERT_EQ(previews.Size(), 2u);
  EXPECT_THAT(ids(previews), ElementsAre(p(2), p(1)));
  EXPECT_EQ(text(previews[0], "thumbnailUrl"),
            address(published_[2], standin::Variant::Thumbnail, standin::MediaScope::Public));

  // The same page asked for by number instead of by cursor.
  EXPECT_THAT(ids(ok(std::string(square) + "sort=recent&seed=s&limit=3&page=2", nullptr)["photos"]),
              ElementsAre("memory-pm", p(3), p(2)));
}

TEST_F(FeedApiTest, SeenCardsAreLeftOutWithoutMovingThePage) {
  const auto plain = ok(std::string(square) + "sort=recent&seed=s&limit=3", nullptr);
  // The full page is P6, P5, P4. Without P5 it shrinks to two cards and nothing is pulled forward
  // to fill the gap, so the cursor equals the plain one. memory-pm belongs to the next page and
  // the last id matches no card.
  const auto seen = ok(std::string(square) + "sort=recent&seed=s&limit=3&seen=" + p(5) +
                           ",memory-pm,someone-else_1",
                       nullptr);
  EXPECT_THAT(ids(seen["photos"]), ElementsAre(p(6), p(4)));
  EXPECT_TRUE(seen["pagination"]["hasMore"].GetBool());
  EXPECT_STREQ(seen["pagination"]["nextCursor"].GetString(),
               plain["pagination"]["nextCursor"].GetString());
  const auto random = ok(std::string(square) + "sort=random&seed=s&limit=20&seen=memory-pm", nullptr);
  EXPECT_EQ(random["photos"].Size(), 7u);
}

TEST_F(FeedApiTest, RandomSquareHasOneOrderPerSeed) {
  const auto alpha = randomOrder("alpha");
  EXPECT_EQ(randomOrder("alpha"), alpha);
  const std::vector<std::string> recent = {p(6), p(5), p(4), "memory-pm", p(3), p(2), p(1), p(0)};
  // The sets show that no card is missing or foreign; the size check after them catches a card
  // given twice, which a set would hide.
  EXPECT_EQ(std::set<std::string>(alpha.begin(), alpha.end()),
            std::set<std::string>(recent.begin(), recent.end()));
  EXPECT_EQ(alpha.size(), recent.size());
  // Other seeds, other orders of the same cards (three alike by chance: one in 10^13).
  bool differs = false;
  // Eight cards have 40320 orders, and that cubed is about 6.6 × 10^13. One order unlike alpha's
  // is enough, since a single seed may match it by chance.
  for (const char* seed : {"beta", "gamma", "delta"}) {
    const auto order = randomOrder(seed);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()),
              std::set<std::string>(recent.begin(), recent.end()));
    differs = differs || order != alpha;
  }
  EXPECT_TRUE(differs);
}

TEST_F(FeedApiTest, APublicMemoryShowsItsPublishedPhotosToEveryone) {
  const auto body = ok("/api/public/memories/pm", nullptr);
  const auto& memory = body["memory"];
  EXPECT_EQ(text(memory, "id"), "pm");
  EXPECT_EQ(text(memory, "title"), "回忆 pm");
  // The photos keep the memory's own order here, P1 before P2; the previews on its card put the
  // cover P2 first.
  EXPECT_THAT(ids(memory["photos"]), ElementsAre(p(1), p(2)));
  EXPECT_EQ(text(memory["photos"][0], "detailUrl"),
            address(published_[1], standin::Variant::Detail, standin::MediaScope::Public));
  // A private memory, an organization's shared one and an id that was never seeded get the same
  // answer, so the reply does not reveal whether a hidden memory exists.
  for (const char* hidden : {"priv", "outing", "nothing"}) {
    const auto answer = get(std::string("/api/public/memories/") + hidden, nullptr);
    EXPECT_EQ(answer.status, 404) << hidden;
    EXPECT_EQ(text(answer.body, "error"), "回忆不存在");
  }
}

TEST_F(FeedApiTest, EachBadQueryIsRefusedWithItsChineseText) {
  std::string hundredAndOne = "id";
  for (int i = 1; i <= 100; ++i) {
    hundredAndOne += ",id";
    hundredAndOne += std::to_string(i);
  }
  const std::string recent = std::string(square) + "sort=recent&seed=s&";
  // Several rows depend on decoding. "%2B5" arrives as "+5", refused although 5 is in range;
  // "%20%E3%80%80+" is nothing but blanks, one of them the ideographic space; "%FF" and "%E4" are
  // not whole UTF-8. The two cursors built with base64url decode well, and it is their content
  // that is refused.
  const struct {
    std::string path;
    bool signedIn;
    std::string error;
  } cases[] = {
      {recent + "limit=0", false, "每页数量应在 1 至 50 之间"},
      {recent + "limit=51", false, "每页数量应在 1 至 50 之间"},
      {recent + "limit=%2B5", false, "每页数量应在 1 至 50 之间"},
      {recent + "page=0", false, "页码无效"},
      {recent + "page=x", false, "页码无效"},
      {std::string(square) + "sort=popular&seed=s", false, "不支持的排序方式"},
      {std::string(square) + "sort=random", false, "随机排序的种子无效"},
      {std::string(square) + "sort=random&seed=" + std::string(201, 's'), false,
       "随机排序的种子无效"},
      {"/api/public/photos?sort=recent&seed=s", false, "广场不提供外部图库的照片"},
      {"/api/public/photos?sort=recent&seed=s&enablePexels=true", false,
       "广场不提供外部图库的照片"},
      {recent + "cursor=%3D%3D%3D", false, "分页游标无效"},
      {recent + "cursor=" + standin::base64url("no place"), false, "分页游标无效"},
      {recent + "cursor=" + standin::base64url("12:a/b"), false, "分页游标无效"},
      {recent + "seen=a%2Fb", false, "已看过的照片列表无效"},
      {recent + "seen=a,,b", false, "已看过的照片列表无效"},
      {recent + "seen=", false, "已看过的照片列表无效"},
      {recent + "seen=" + hundredAndOne, false, "已看过的照片列表无效"},
      {recent + "limit=1&limit=2", false, "请求参数无效"},
      {recent + "q=%FF", false, "请求参数无效"},
      {"/api/memories?limit=101", true, "每页数量应在 1 至 100 之间"},
      {"/api/memories?offset=-1", true, "偏移量无效"},
      {"/api/memories/pm?organizationId=%E4", true, "请求参数无效"},
      {"/api/photos?visibility=FRIENDS", true, "不支持的可见范围"},
      {"/api/photos?visibility=", true, "不支持的可见范围"},
      {"/api/photos?personalOnly=yes", true, "personalOnly 只能是 true 或 false"},
      {"/api/photos?q=" + feeds::encoded(repeated("雾", 201)), true, "搜索内容不能超过 200 个字"},
      {"/api/photos?page=1000001", true, "页码无效"},
      {"/api/photos/semantic-search?q=%20%E3%80%80+", true, "请输入搜索内容"},
      {"/api/photos/semantic-search", true, "请输入搜索内容"},
  };
  for (const auto& c : cases) {
    const auto answer = get(c.path, c.signedIn ? &anna_ : nullptr);
    EXPECT_EQ(answer.status, 400) << c.path << " " << answer.text;
    EXPECT_EQ(text(answer.body, "error"), c.error) << c.path;
  }
  // Not bad input: a missing token on a private listing, a search of 200 characters.
  EXPECT_EQ(get("/api/memories", nullptr).status, 401);
  // 200 characters are 600 bytes of UTF-8, so the limit counts characters and not bytes.
  EXPECT_EQ(get("/api/photos?q=" + feeds::encoded(repeated("雾", 200)), &anna_).status, 200);
}

// What the client's HTTP stack would mend before sending, read directly.
TEST(QueryParamsTest, FormsAreReadWholeOrNotAtAll) {
  // A "+" reads as a space while "%2B" stays a plus, the empty piece between two "&" is skipped,
  // and a key without "=" has an empty value. An absent key gives nullopt instead.
  const auto read = standin::QueryParams::parse("q=a+b%2B%25&empty=&flag&&x=%E6%99%A8");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text("q"), "a b+%");
  EXPECT_EQ(read->text("empty"), "");
  EXPECT_EQ(read->text("flag"), "");
  EXPECT_EQ(read->text("x"), "晨");
  EXPECT_EQ(read->text("missing"), std::nullopt);
  // One bad piece refuses the whole form: an escape cut short or not hexadecimal, in a key as well
  // as in a value, an overlong UTF-8 sequence, or a key given twice.
  for (const char* malformed : {"q=%ZZ", "q=%4", "q=%", "%ZZ=1", "q=%C0%AF", "q=1&q=1"}) {
    EXPECT_FALSE(standin::QueryParams::parse(malformed)) << malformed;
  }
}

TEST_F(FeedApiTest, AnAddressOverFourKilobytesIs414) {
  const std::string base = "https://" + (*harness_)->config().hosts.service;
  const std::string start = std::string(square) + "sort=recent&seed=s&pad=";
  for (const std::size_t length : {std::size_t{4096}, std::size_t{4097}, std::size_t{6000}}) {
    // The limit covers scheme and host too, so the padding fills what base and start leave of the
    // length. Together these must stay below 4096, or the unsigned subtraction wraps around.
    const std::string path = start + std::string(length - base.size() - start.size(), 'x');
    const auto answer = get(path, nullptr);
    EXPECT_EQ(answer.status, length > 4096 ? 414 : 200) << length;
    if (length > 4096) {
      EXPECT_EQ(text(answer.body, "error"), "请求地址过长");
    }
  }
  // Refused requests are journalled too, hence three entries. A target lacks scheme and host, so
  // base is added back to reach 4096.
  const auto entries = (*harness_)->journal().entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].target.size() + base.size(), 4096u);
  EXPECT_EQ(entries[1].status, 414);
}

TEST_F(FeedApiTest, SearchWordsArriveExactlyAsTyped) {
  const std::vector<std::string> typed = {"100%41", "a?b", "a b", "a&b", "a=b",
                                          "a#b",    "a+b", "晨雾", "Ünter"};
  for (const auto& words : typed) {
    photo(anna_, "题 " + words, feeds::firstPublication - 3 * feeds::day, false);
  }
  // What a wrong decoding would find instead.
  photo(anna_, "题 100A", feeds::firstPublication - 3 * feeds::day, false);
  for (const auto& words : typed) {
    const std::string path = "/api/photos?q=" + feeds::encoded(words);
    const auto body = ok(path, &anna_);
    // Exactly one hit shows that no two words are confused: decoding "100%2541" twice would find
    // the 100A photo, and turning the plus of "a%2Bb" into a space would find "a b".
    ASSERT_EQ(body["photos"].Size(), 1u) << words;
    EXPECT_EQ(text(body["photos"][0], "title"), "题 " + words);
    EXPECT_EQ((*harness_)->journal().entries().back().target, path);
  }
  // A bare "+" is a space, as in every form; case is ignored beyond ASCII too.
  const auto plus = ok("/api/photos?q=a+b", &anna_);
  ASSERT_EQ(plus["photos"].Size(), 1u);
  EXPECT_EQ(text(plus["photos"][0], "title"), "题 a b");
  const auto folded = ok("/api/photos?q=" + feeds::encoded("üNTER"), &anna_);
  ASSERT_EQ(folded["photos"].Size(), 1u);
  EXPECT_EQ(text(folded["photos"][0], "title"), "题 Ünter");
}

} // namespace
