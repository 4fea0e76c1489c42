// The cloud's value model: vetting image addresses, reading card and media records, choosing
// images, building photos and cards, and the one date reader and label of the cloud pages.
#include "ostrel/base/Json.hpp"
#include "pelorin/cloud/CardResponse.hpp"
#include "pelorin/cloud/FeedCard.hpp"
#include "pelorin/cloud/FeedImage.hpp"
#include "pelorin/cloud/FeedPhoto.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "pelorin/kit/NumberText.hpp"

#include <QSet>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using pelorin::CardResponse;
using pelorin::FeedCard;
using pelorin::FeedImage;
using pelorin::FeedPhoto;
using pelorin::PhotoFields;

const pelorin::ServiceHosts& hosts() {
  // A function-local static is built once, on first use, and its initialization is thread-safe.
  // That allows the thread test to call this from its workers.
  static const pelorin::ServiceHosts pinned(QStringLiteral("https://api.pelorin.test"),
                                            QStringLiteral("img1.pelorin.test"),
                                            QStringLiteral("img2.pelorin.test"));
  return pinned;
}

const QTimeZone& utcPlus8() {
  // A fixed offset of 28800 seconds rather than a named zone, so the expected days depend neither
  // on the machine's zone database nor on daylight saving.
  static const QTimeZone zone(8 * 3600);
  return zone;
}

// A record read from its JSON text, with the document that its texts view.
template <class T> struct Decoded {
  // The initializer for the record reads from the document, which works because the document is
  // declared, and therefore built, first.
  explicit Decoded(std::string_view json) : document(json), record(T::read(document.root())) {}

  // Must stay above the record: members are constructed in the order of declaration and destroyed
  // in reverse, so the texts a record views exist for as long as it does.
  ostrel::JsonDocument document;
  T record;
};

template <class T> Decoded<T> decoded(std::string_view json) {
  // The result is constructed directly in the caller's object, with no move in between, so the
  // record's views keep pointing into the right document.
  return Decoded<T>(json);
}

// An image as "url", followed by " api=<path>" and " token" when it has them.
std::string describe(const std::optional<FeedImage>& image) {
  if (!image) {
    return "none";
  }
  std::string text = image->address().toStdString();
  if (image->apiPath()) {
    text += " api=" + image->apiPath()->toStdString();
  }
  // The private path marks an image that is fetched with the token. When present it has to be the
  // same as the API path, which is checked here for each image any test describes.
  if (image->privatePath()) {
    EXPECT_EQ(image->privatePath(), image->apiPath());
    text += " token";
  }
  return text;
}

// Every field of a card that is present, one "name: value" per line; "refused" for no card.
std::string describe(const std::optional<FeedCard>& card) {
  if (!card) {
    return "refused";
  }
  std::string text = "id: " + card->id() + "\ntitle: " + card->title();
  // Fields without a value leave no line, so an expected text also states by omission what a card
  // must not have.
  const auto add = [&text](const char* name, const std::optional<std::string>& value) {
    if (value) {
      text += std::string("\n") + name + ": " + *value;
    }
  };
  add("caption", card->caption());
  // An empty byline is left out like a missing field, since the card gives a plain string here and
  // not an optional.
  add("byline", card->byline().empty() ? std::nullopt : std::optional(card->byline()));
  // A count of 0 is still a value and prints as "count: 0". Only a card without a count, such as a
  // photo, has no line.
  add("count", card->count() ? std::optional(std::to_string(*card->count())) : std::nullopt);
  add("visibility", card->visibility());
  add("current", card->currentRevisionID());
  add("published", card->publishedRevisionID());
  add("organization", card->organizationID());
  add("cover", card->cover() ? std::optional(describe(card->cover())) : std::nullopt);
  // The ratio is printed for each card, with six decimals, so a default of 1.42 shows as 1.420000.
  add("ratio", pelorin::NumberText::fixed(card->aspectRatio(), 6));
  add("link", card->publicURL() ? std::optional(card->publicURL()->toString().toStdString())
                                : std::nullopt);
  add("memoryPath",
      card->memoryPath() ? std::optional(card->memoryPath()->toStdString()) : std::nullopt);
  if (card->photo()) {
    // The small image comes first, then the large one, separated by a slash.
    add("photo", card->photo()->id() + " " + describe(card->photo()->preview()) + " / " +
                     describe(card->photo()->detail()));
  }
  add("private", card->privateFeed() ? std::optional<std::string>("yes") : std::nullopt);
  return text;
}

std::optional<FeedCard> built(std::string_view json, bool privateFeed, bool cloudPhoto) {
  // The decoded record is a temporary that lives until the end of this expression, long enough for
  // the builder to read the texts it views. The zone is fixed to UTC+8, so bylines come out the
  // same on any machine.
  return FeedCard::build(decoded<CardResponse>(json).record, privateFeed, cloudPhoto, hosts(),
                         utcPlus8());
}

// MARK: Vetting

struct VettingCase {
  const char* text;
  // Only has an effect for images on the service host, where it adds the token. An address on an
  // image host comes out the same either way.
  bool privateFeed;
  // describe() of the result.
  const char* expected;
};

TEST(CloudCardTest, VettingKeepsOnlyPicturePathsOnTheServiceHostAndTheImageHosts) {
  // There are three kinds of result: a service address with its API path, a plain image-host
  // address, and "none". Refusing dot segments matters on the service host because
  // "/api/files/%2e%2e/files/x.jpg" could otherwise resolve to an address that looks allowed.
  // There even "a..b.jpg" is refused, while a single "/./" is merely resolved away, and an image
  // host accepts "c..d.jpg".
  const VettingCase cases[] = {
      // Relative texts land on the service host; the path and query are fetched through the
      // service client, with the token only in a private feed.
      {"/api/files/abc.jpg", true,
       "https://api.pelorin.test/api/files/abc.jpg api=/api/files/abc.jpg token"},
      {"/api/files/abc.jpg", false,
       "https://api.pelorin.test/api/files/abc.jpg api=/api/files/abc.jpg"},
      {"/api/files/abc.jpg?w=1", false,
       "https://api.pelorin.test/api/files/abc.jpg?w=1 api=/api/files/abc.jpg?w=1"},
      {"/api/files/x/./y.jpg?w=1", false,
       "https://api.pelorin.test/api/files/x/y.jpg?w=1 api=/api/files/x/y.jpg?w=1"},
      {"api/files/abc.jpg", false,
       "https://api.pelorin.test/api/files/abc.jpg api=/api/files/abc.jpg"},
      {"https://api.pelorin.test/api/photo-revisions/r1/file?variant=list", true,
       "https://api.pelorin.test/api/photo-revisions/r1/file?variant=list "
       "api=/api/photo-revisions/r1/file?variant=list token"},
      {"/api/photo-revisions/r1/file", false,
       "https://api.pelorin.test/api/photo-revisions/r1/file api=/api/photo-revisions/r1/file"},
      // Image hosts give plain addresses, whatever their path.
      {"https://img1.pelorin.test/revisions/r1/list.jpg", true,
       "https://img1.pelorin.test/revisions/r1/list.jpg"},
      {"https://img2.pelorin.test/m/abc?w=400", false, "https://img2.pelorin.test/m/abc?w=400"},
      {"https://img1.pelorin.test/照片.jpg", false,
       "https://img1.pelorin.test/%E7%85%A7%E7%89%87.jpg"},
      // Dot segments on an image host are resolved away, as any client would.
      {"https://img1.pelorin.test/a/./b.jpg", false, "https://img1.pelorin.test/a/b.jpg"},
      {"https://img2.pelorin.test/a/../b.jpg?w=1", false, "https://img2.pelorin.test/b.jpg?w=1"},
      {"https://img1.pelorin.test/a/..", false, "https://img1.pelorin.test/"},
      {"https://img1.pelorin.test/a/.b/c..d.jpg", false, "https://img1.pelorin.test/a/.b/c..d.jpg"},
      // Refused before parsing.
      {"", false, "none"},
      {"//img1.pelorin.test/x.jpg", false, "none"},
      {"/api/files\\x.jpg", false, "none"},
      {"https://img1.pelorin.test\\x.jpg", false, "none"},
      // Other service paths.
      {"/api/photo-revisions/r1/x/file", false, "none"},
      {"/api/photo-revisions//file", false, "none"},
      {"/api/photo-revisions/r1/file2", false, "none"},
      {"/api/photo-revisions/r1%2Fx/file", false, "none"},
      {"/api/files", false, "none"},
      {"/m/abc", false, "none"},
      {"https://api.pelorin.test", false, "none"},
      {"?w=1", false, "none"},
      // Dot segments, which resolving would remove (even percent-encoded ones) before the path
      // is checked.
      {"/api/files/../x", false, "none"},
      {"/api/files/a/../b.jpg", false, "none"},
      {"/api/files/%2e%2e/files/x.jpg", false, "none"},
      {"/api/files/.%2E/files/x.jpg", false, "none"},
      {"a/../../photo-revisions/r1/file", false, "none"},
      {"/api/files/a%2F..%2Fb.jpg", false, "none"},
      {"/api/files/a..b.jpg", false, "none"},
      // Scheme, user, password and port: Qt reports no user for "@host" and no port for "host:".
      {"https://@img1.pelorin.test/x.jpg", false, "none"},
      {"https://user:pw@img1.pelorin.test/x.jpg", false, "none"},
      {"https://img1.pelorin.test:443/x.jpg", false, "none"},
      {"https://img1.pelorin.test:/x.jpg", false, "none"},
      {"https://api.pelorin.test:/api/files/x.jpg", false, "none"},
      {"https://:443/x.jpg", false, "none"},
      {"http://img1.pelorin.test/x.jpg", false, "none"},
      {"http:", false, "none"},
      {"https:img1.pelorin.test/x.jpg", false, "none"},
      {"HTTPS://img1.pelorin.test/x.jpg", false, "none"},
      {"ftp://img1.pelorin.test/x.jpg", false, "none"},
      {"https:///x.jpg", false, "none"},
      // Hosts compare as written: Qt lower-cases them and keeps a trailing dot.
      {"https://IMG1.pelorin.test/x.jpg", false, "none"},
      {"https://img1.pelorin.test./x.jpg", false, "none"},
      {"https://img1.pelorin.test.evil.test/x.jpg", false, "none"},
      {"https://evil.test/api/files/x.jpg", false, "none"},
      {"https://img1%2Epelorin.test/x.jpg", false, "none"},
      // Texts Qt would only take leniently.
      {" /api/files/x.jpg", false, "none"},
      {"/api/files/a b.jpg", false, "none"},
      {"/api/files/x.jpg\n", false, "none"},
      {"/api/files/%zz.jpg", false, "none"},
  };
  for (const VettingCase& vetting : cases) {
    EXPECT_EQ(describe(FeedImage::vetted(vetting.text, vetting.privateFeed, hosts())),
              vetting.expected)
        << vetting.text;
  }
}

// Most addresses are read without Qt; an accepted one is still exactly Qt's own reading.
TEST(CloudCardTest, AnAcceptedAddressIsQtsAbsoluteReadingOfTheText) {
  // The rows mix plain addresses with ones that need care: an empty query behind "?", dot segments
  // inside a query, which are not path segments and stay as they are, names with leading or
  // trailing dots, and percent escapes.
  for (const char* text : {
           "/api/files/abc.jpg",
           "/api/files/a~b_c-d.jpg?w=1&h=2&x==&y?z",
           "/api/files/x?",
           "/api/files/x?a=/./b/../c",
           "/api/photo-revisions/R-1_a/file?variant=list",
           "https://api.pelorin.test/api/files/a=b&c/~x.jpg",
           "https://img1.pelorin.test/",
           "https://img1.pelorin.test/a=b&c/~x/y.jpg?q=/a/./b",
           "https://img2.pelorin.test/a..b/.c/c./x",
           "https://img2.pelorin.test/a/./b/../c.jpg",
           "api/files/abc.jpg",
           "https://img1.pelorin.test/%41%7e.jpg",
           "https://img1.pelorin.test/a'b(c)!*,;:@.jpg",
       }) {
    const std::optional<FeedImage> image = FeedImage::vetted(text, false, hosts());
    ASSERT_TRUE(image) << text;
    // The expected value is computed by Qt itself, strictly parsed and resolved against the
    // service's base, so a shortcut in the reading that differs in a single character shows up
    // here.
    const QUrl qt = hosts().base().resolved(QUrl(QString::fromUtf8(text), QUrl::StrictMode));
    EXPECT_EQ(image->address(), qt.toEncoded(QUrl::FullyEncoded)) << text;
    EXPECT_EQ(image->url(), qt) << text;
  }
}

TEST(CloudCardTest, TheHostsGivenAreTheOnesAllowed) {
  // Hosts unlike those of the other tests. The last check below then shows that the usual image
  // host is refused here, so the allowed hosts come from this object and not from a fixed list.
  const pelorin::ServiceHosts own(QStringLiteral("https://cloud.example.org"),
                                  QStringLiteral("a.cdn.example.org"),
                                  QStringLiteral("b.cdn.example.org"));
  EXPECT_EQ(describe(FeedImage::vetted("/api/files/x.jpg", false, own)),
            "https://cloud.example.org/api/files/x.jpg api=/api/files/x.jpg");
  EXPECT_EQ(describe(FeedImage::vetted("https://b.cdn.example.org/x.jpg", false, own)),
            "https://b.cdn.example.org/x.jpg");
  EXPECT_EQ(describe(FeedImage::vetted("https://img1.pelorin.test/x.jpg", false, own)), "none");
}

TEST(CloudCardTest, ImagesAreEqualAndHashedOverAllThreeFields) {
  const auto vet = [](const char* text, bool privateFeed) {
    return *FeedImage::vetted(text, privateFeed, hosts());
  };
  // Three readings of one address: without the token, with it, and written out in full. The first
  // and third must be equal, because a relative text is resolved before it is stored, and the
  // second must differ from both.
  const FeedImage open = vet("/api/files/a.jpg", false);
  const FeedImage token = vet("/api/files/a.jpg", true);
  const FeedImage absolute = vet("https://api.pelorin.test/api/files/a.jpg", false);
  EXPECT_EQ(open, absolute);
  EXPECT_NE(open, token);
  // Four images go in and three remain, as the full address repeats the first. The same set is
  // built again as a QSet, since that uses qHash() and not std::hash.
  const std::unordered_set<FeedImage> standard{open, token, absolute,
                                               vet("https://img1.pelorin.test/a.jpg", true)};
  const QSet<FeedImage> qt{open, token, absolute, vet("https://img1.pelorin.test/a.jpg", true)};
  EXPECT_EQ(standard.size(), 3u);
  EXPECT_EQ(qt.size(), 3);
  EXPECT_EQ(std::hash<FeedImage>()(open), std::hash<FeedImage>()(absolute));
  // Equal images must also hash alike under a seed other than 0, because Qt's containers pass one.
  EXPECT_EQ(qHash(open, 7), qHash(absolute, 7));
}

// MARK: Media records

TEST(CloudCardTest, TheRatioIsTheClampedSizeOrTheDefault) {
  // The ratio is kept between 1/3 and 4: 9000 by 1000 would be 9 and becomes 4, and 1 by 1000
  // becomes 1/3. If either side is missing, zero, negative or no number, the default 1.42 applies,
  // even for -4000 by -1000, whose quotient would be a valid 4.
  const std::pair<const char*, double> cases[] = {
      {R"({"width": 4000, "height": 1000})", 4.0},
      {R"({"width": 9000, "height": 1000})", 4.0},
      {R"({"width": 100, "height": 1000})", 1.0 / 3.0},
      {R"({"width": 1, "height": 1000})", 1.0 / 3.0},
      {R"({"width": 3000, "height": 2000})", 1.5},
      {R"({"width": 4032.5, "height": 3024.0})", 4032.5 / 3024.0},
      {R"({"width": 4000, "height": 0})", 1.42},
      {R"({"width": -4000, "height": -1000})", 1.42},
      {R"({"width": 4000, "height": -1000})", 1.42},
      {R"({"width": 4000})", 1.42},
      {R"({})", 1.42},
      {R"({"width": null, "height": 1000})", 1.42},
      // A size of another type never fails the record.
      {R"({"width": "4000", "height": 1000})", 1.42},
      {R"({"width": 4000, "height": true})", 1.42},
      {R"({"width": [4000], "height": {"px": 1000}})", 1.42},
  };
  for (const auto& [json, ratio] : cases) {
    // An exact comparison of doubles is right here, since the expected values come from the same
    // single division or are the constants themselves.
    EXPECT_EQ(decoded<PhotoFields>(json).record.aspectRatio, ratio) << json;
  }
  // A width of the wrong type costs only the ratio; the other fields of the record are still read.
  EXPECT_EQ(decoded<PhotoFields>(R"({"url": "/api/files/a.jpg", "width": "4000"})").record.url,
            "/api/files/a.jpg");
  // The leniency is for the size alone. An address that is not a string fails the record.
  EXPECT_THROW(decoded<PhotoFields>(R"({"url": 5, "width": 4000, "height": 1000})"),
               ostrel::JsonError);
}

TEST(CloudCardTest, CandidatesAreTriedInTheirOrderAndRefusedOnesSkipped) {
  // Keys in the order each size tries them.
  const std::array<const char*, 5> large{"detailUrl", "url", "originalUrl", "listUrl",
                                         "thumbnailUrl"};
  // For a small picture the list image leads, and the detail and original images come last.
  const std::array<const char*, 5> small{"listUrl", "thumbnailUrl", "url", "detailUrl",
                                         "originalUrl"};
  for (const bool isLarge : {true, false}) {
    const auto& order = isLarge ? large : small;
    // The first `refused` candidates fail vetting; the next one is chosen.
    for (std::size_t refused = 0; refused <= order.size(); ++refused) {
      std::string json = "{";
      for (std::size_t i = 0; i < order.size(); ++i) {
        json.append(i ? ",\"" : "\"").append(order[i]).append("\": ");
        // The scheme decides which candidates fail, as plain http is refused. With large images
        // and refused == 2, detailUrl and url get http and originalUrl is the expected choice. The
        // key is used as the file name, so the chosen address tells which one it was.
        json.append(i < refused ? "\"http://" : "\"https://")
            .append("img1.pelorin.test/")
            .append(order[i])
            .append("\"");
      }
      json += "}";
      const std::optional<FeedImage> chosen =
          decoded<PhotoFields>(json).record.image(false, isLarge, hosts());
      EXPECT_EQ(describe(chosen), refused < order.size()
                                      ? "https://img1.pelorin.test/" + std::string(order[refused])
                                      : "none")
          << json;
    }
  }
}

TEST(CloudCardTest, APhotoNeedsASmallImageAndFallsBackForItsLargeOneAndItsId) {
  // Read as for a private feed, so images on the service host carry the token.
  const auto photo = [](std::string_view json) {
    return FeedPhoto::make(decoded<PhotoFields>(json).record, true, hosts());
  };
  // With only a detail address given, the small image is found by going down the list of
  // candidates, and both sizes end up as the same picture.
  const std::optional<FeedPhoto> detailOnly =
      photo(R"({"id": "p1", "detailUrl": "/api/photo-revisions/r1/file?variant=detail"})");
  ASSERT_TRUE(detailOnly);
  EXPECT_EQ(detailOnly->id(), "p1");
  EXPECT_EQ(detailOnly->preview(), detailOnly->detail());
  EXPECT_EQ(describe(detailOnly->preview()),
            "https://api.pelorin.test/api/photo-revisions/r1/file?variant=detail "
            "api=/api/photo-revisions/r1/file?variant=detail token");

  const std::optional<FeedPhoto> both = photo(R"({"listUrl": "https://img2.pelorin.test/l.jpg",
      "detailUrl": "https://img1.pelorin.test/d.jpg", "width": 1000, "height": 3000})");
  ASSERT_TRUE(both);
  // A record without an id takes the address of its small image as one.
  EXPECT_EQ(both->id(), "https://img2.pelorin.test/l.jpg");
  EXPECT_EQ(describe(both->preview()), "https://img2.pelorin.test/l.jpg");
  EXPECT_EQ(describe(both->detail()), "https://img1.pelorin.test/d.jpg");
  // 1000 by 3000 is exactly the lower limit of the ratio.
  EXPECT_EQ(both->aspectRatio(), 1.0 / 3.0);

  // Each candidate fails for a reason of its own, a foreign host and a service path that is not a
  // picture's. An id alone does not make a photo.
  EXPECT_FALSE(photo(R"({"id": "p2", "url": "https://evil.test/a.jpg", "listUrl": "/m/x"})"));
  EXPECT_FALSE(photo(R"({"id": "p3"})"));
}

TEST(CloudCardTest, AMemoryPhotoListElementWithoutAUsableImageFailsItsDecoding) {
  const ostrel::JsonDocument list(R"([
    {"id": "p1", "thumbnailUrl": "/api/files/p1.jpg", "width": 3000, "height": 2000},
    {"id": "p2", "url": "https://img9.pelorin.test/p2.jpg"},
    {"id": 3, "url": "/api/files/p3.jpg"}
  ])");
  const ostrel::JsonArray elements = list.root().asArray();
  // There is no argument for the feed here: photos read from a memory's list are private, and so
  // the image has the token.
  const FeedPhoto first = FeedPhoto::fromJson(elements[0], hosts());
  EXPECT_EQ(describe(first.preview()), "https://api.pelorin.test/api/files/p1.jpg "
                                       "api=/api/files/p1.jpg token");
  EXPECT_EQ(first.aspectRatio(), 1.5);
  // Written out with try and catch because the message matters as well as the type. The added
  // failure catches the case where nothing is thrown.
  try {
    FeedPhoto::fromJson(elements[1], hosts());
    ADD_FAILURE() << "a photo without a usable image was read";
  } catch (const ostrel::JsonError& error) {
    EXPECT_EQ(error.message, "照片地址无效");
  }
  // The address of this one is fine, but its id is a number.
  EXPECT_THROW(FeedPhoto::fromJson(elements[2], hosts()), ostrel::JsonError);
}

// MARK: Card records

TEST(CloudCardTest, AKeyOfTheWrongTypeFailsTheWholeRecord) {
  // Numbers are strict as well: 1.5 is no photo count and 87.5 no percentage. The check reaches
  // into nested objects and preview photos, and a root that is not an object fails too.
  for (const char* json : {
           R"({"id": 5})",
           R"({"id": "c1", "type": 1})",
           R"({"id": "c1", "title": ["x"]})",
           R"({"id": "c1", "user": "user1"})",
           R"({"id": "c1", "user": {"name": 1}})",
           R"({"id": "c1", "photoCount": 1.5})",
           R"({"id": "c1", "photoCount": "3"})",
           R"({"id": "c1", "similarityPercent": 87.5})",
           R"({"id": "c1", "previewPhotos": {}})",
           R"({"id": "c1", "previewPhotos": [{"url": 3}]})",
           R"({"id": "c1", "isAutoGenerated": "yes"})",
           R"({"id": "c1", "allPhotoIds": [1]})",
           R"({"id": "c1", "timeStart": 1714552200})",
           R"({"id": "c1", "listUrl": false})",
           R"(["c1"])",
       }) {
    EXPECT_THROW(decoded<CardResponse>(json), ostrel::JsonError) << json;
  }
  // A null is treated like an absent key, unknown keys are passed over, and a width of the wrong
  // type is still tolerated inside a card record.
  const auto decodedNulls = decoded<CardResponse>(
      R"({"id": "c1", "title": null, "user": null, "previewPhotos": null, "width": "wide",
          "url": null, "unknown": {"nested": [1, 2]}})");
  const CardResponse& nulls = decodedNulls.record;
  EXPECT_EQ(nulls.card.id, "c1");
  // The card part and the media part are read from the same object, so both have the id.
  EXPECT_EQ(nulls.media.id, "c1");
  EXPECT_FALSE(nulls.card.title || nulls.card.user || nulls.card.previewPhotos || nulls.media.url);
}

struct CardCase {
  const char* name;
  const char* json;
  // Together with the next flag this selects the kind of card: false and false for the square,
  // true and false for the user's memories, true and true for cloud photos.
  bool privateFeed;
  bool cloudPhoto;
  // describe() of the card.
  const char* expected;
};

TEST(CloudCardTest, TheBuilderFollowsEveryRuleOfACard) {
  // In the square a record without a type is a photo, whereas in the private feed without the
  // cloud flag it is a memory. Square cards leave out visibility, revisions and organization even
  // when the record has them. An id that cannot go into an address costs a square photo just its
  // link, but it refuses a memory, which needs the id for its path. A photo count beats the number
  // of previews, and without it the previews are counted.
  const CardCase cases[] = {
      {"a square photo without a type", R"({"id": "p1", "title": "晨雾",
         "listUrl": "https://img1.pelorin.test/revisions/r1/list.jpg",
         "detailUrl": "https://img2.pelorin.test/revisions/r1/detail.jpg",
         "width": 3000, "height": 2000, "visibility": "PUBLIC", "currentRevisionId": "r1"})",
       false, false,
       "id: p1\ntitle: 晨雾\ncover: https://img1.pelorin.test/revisions/r1/list.jpg\n"
       "ratio: 1.500000\nlink: https://api.pelorin.test/p/p1\n"
       "photo: p1 https://img1.pelorin.test/revisions/r1/list.jpg / "
       "https://img2.pelorin.test/revisions/r1/detail.jpg"},
      {"a square record of another type", R"({"id": "a1", "type": "album",
         "url": "https://img1.pelorin.test/a.jpg"})",
       false, false, "refused"},
      {"a square photo without a usable image", R"({"id": "p1", "type": "photo",
         "url": "https://img1.pelorin.test:8443/a.jpg"})",
       false, false, "refused"},
      {"a square memory named memory-{id}", R"({"id": "memory-7f3", "type": "memory",
         "title": "  西湖\n", "visibility": "PUBLIC", "organizationId": "org 1",
         "previewPhotos": [
           {"id": "p1", "thumbnailUrl": "/api/files/p1.jpg", "width": 1000, "height": 1000},
           {"id": "p2", "thumbnailUrl": "/api/files/p2.jpg"},
           {"id": "p3", "thumbnailUrl": "/api/files/p3.jpg"}]})",
       false, false,
       "id: memory-7f3\ntitle: 西湖\ncount: 3\n"
       "cover: https://api.pelorin.test/api/files/p1.jpg api=/api/files/p1.jpg\n"
       "ratio: 1.420000\nlink: https://api.pelorin.test/m/7f3\n"
       "memoryPath: /api/public/memories/7f3"},
      {"a square photo whose id cannot go into a link", R"({"id": "p 1",
         "url": "https://img1.pelorin.test/a.jpg"})",
       false, false,
       "id: p 1\ntitle: 照片\ncover: https://img1.pelorin.test/a.jpg\nratio: 1.420000\n"
       "photo: p 1 https://img1.pelorin.test/a.jpg / https://img1.pelorin.test/a.jpg"},
      {"a private memory of an organization", R"({"id": "m1", "title": "团建",
         "organizationId": "org_1", "photoCount": 12, "visibility": "SHARED",
         "previewPhotos": [{"listUrl": "/api/photo-revisions/r1/file?variant=list"}]})",
       true, false,
       "id: m1\ntitle: 团建\ncount: 12\nvisibility: SHARED\norganization: org_1\n"
       "cover: https://api.pelorin.test/api/photo-revisions/r1/file?variant=list "
       "api=/api/photo-revisions/r1/file?variant=list token\nratio: 1.420000\n"
       "memoryPath: /api/memories/m1?organizationId=org_1\nprivate: yes"},
      {"an organization that cannot go into a query", R"({"id": "m1",
         "organizationId": "org 1"})",
       true, false, "refused"},
      {"a memory id with a slash", R"({"id": "a/b"})", true, false, "refused"},
      {"a memory id with a dot", R"({"id": "memory-a.b", "type": "memory"})", false, false,
       "refused"},
      {"a memory without count or previews, keeping its photo",
       R"({"id": "m2", "url": "/api/files/m2.jpg", "width": 2000, "height": 1000})", true, false,
       "id: m2\ntitle: 回忆\ncount: 0\n"
       "cover: https://api.pelorin.test/api/files/m2.jpg api=/api/files/m2.jpg token\n"
       "ratio: 2.000000\nmemoryPath: /api/memories/m2\n"
       "photo: m2 https://api.pelorin.test/api/files/m2.jpg api=/api/files/m2.jpg token / "
       "https://api.pelorin.test/api/files/m2.jpg api=/api/files/m2.jpg token\nprivate: yes"},
      {"a cover only from the first preview photo", R"({"id": "m3", "title": "旧照",
         "previewPhotos": [{"listUrl": "https://evil.test/a.jpg"},
                           {"listUrl": "https://img1.pelorin.test/b.jpg"}]})",
       true, false,
       "id: m3\ntitle: 旧照\ncount: 2\nratio: 1.420000\nmemoryPath: /api/memories/m3\n"
       "private: yes"},
      {"a cloud photo with its revisions", R"({"id": "p9", "filename": "IMG_0001.jpg",
         "visibility": "PRIVATE", "currentRevisionId": "r2", "publishedRevisionId": "r1",
         "organizationId": "org_1", "similarityPercent": 87,
         "thumbnailUrl": "/api/photo-revisions/r2/file?variant=thumbnail"})",
       true, true,
       "id: p9\ntitle: IMG_0001.jpg\nbyline: 匹配 87%\nvisibility: PRIVATE\ncurrent: r2\n"
       "published: r1\ncover: https://api.pelorin.test/api/photo-revisions/r2/file?variant="
       "thumbnail api=/api/photo-revisions/r2/file?variant=thumbnail token\nratio: 1.420000\n"
       "photo: p9 https://api.pelorin.test/api/photo-revisions/r2/file?variant=thumbnail "
       "api=/api/photo-revisions/r2/file?variant=thumbnail token / "
       "https://api.pelorin.test/api/photo-revisions/r2/file?variant=thumbnail "
       "api=/api/photo-revisions/r2/file?variant=thumbnail token\nprivate: yes"},
      {"a cloud photo without an image", R"({"id": "p9"})", true, true, "refused"},
      {"no id", R"({"type": "photo", "url": "https://img1.pelorin.test/a.jpg"})", false, false,
       "refused"},
      {"an empty id", R"({"id": "", "url": "https://img1.pelorin.test/a.jpg"})", false, false,
       "refused"},
  };
  for (const CardCase& card : cases) {
    // A prefix "memory-" is cut from the id for the link and the path, while the card keeps the
    // full id: "memory-7f3" gives "/m/7f3". A cover may come from the first preview, but its size
    // is not used for the ratio, which stays at 1.42. If that first preview is refused, the second
    // is not tried.
    EXPECT_EQ(describe(built(card.json, card.privateFeed, card.cloudPhoto)), card.expected)
        << card.name;
  }
}

// Here the title and the byline are compared on their own; the other fields of a card are left to
// the table above.
struct BylineCase {
  const char* name;
  const char* json;
  const char* title;
  const char* byline;
};

TEST(CloudCardTest, TitlesAndBylinesInUtcPlus8) {
  // The parts of a byline come in a fixed order: user, city, day, match. The main city beats the
  // city and timeStart beats takenAt. An untitled photo uses the author's name as its title, and
  // the name is then not repeated in the byline. A field that is present but unusable, such as a
  // blank title or an unreadable start time, blocks the fallback behind it.
  const BylineCase cases[] = {
      {"every part", R"({"id": "p1", "title": "湖边", "user": {"name": "user1"},
         "mainCity": "杭州", "city": "西湖区", "timeStart": "2024-05-01T08:30:00Z",
         "similarityPercent": 87})",
       "湖边", "user1 · 杭州 · 2024.05.01 · 匹配 87%"},
      {"an untitled photo takes its author's name", R"({"id": "p1",
         "user": {"name": "user1"}, "mainCity": "杭州"})",
       "user1", "杭州"},
      {"the username when the name is empty", R"({"id": "p1", "title": "湖边",
         "user": {"name": "", "username": "u2"}, "city": "苏州"})",
       "湖边", "u2 · 苏州"},
      {"an untitled photo without a user", R"({"id": "p1"})", "照片", ""},
      {"a blank title does not fall back to the filename", R"({"id": "p1", "title": " \n\t",
         "filename": "IMG_1.jpg"})",
       "照片", ""},
      {"an ideographic space is trimmed", R"({"id": "p1", "title": "\u3000夜景\u3000"})", "夜景",
       ""},
      {"the filename without a title", R"({"id": "p1", "filename": " IMG_1.jpg "})", "IMG_1.jpg",
       ""},
      {"a time start at 16:30 UTC is the next day", R"({"id": "p1", "title": "t",
         "timeStart": "2024-05-01T16:30:00.000Z"})",
       "t", "2024.05.02"},
      {"the capture time without a time start", R"({"id": "p1", "title": "t",
         "takenAt": "2023-12-31T23:59:59+0800"})",
       "t", "2023.12.31"},
      {"an unreadable time start does not fall back", R"({"id": "p1", "title": "t",
         "timeStart": "2024-05-01 08:30:00", "takenAt": "2023-01-01T00:00:00Z"})",
       "t", ""},
      {"a time without a zone", R"({"id": "p1", "title": "t",
         "timeStart": "2024-05-01T08:30:00"})",
       "t", ""},
      {"a negative match", R"({"id": "p1", "title": "t", "similarityPercent": -3})", "t",
       "匹配 -3%"},
  };
  for (const BylineCase& card : cases) {
    // The record as a photo of the square, given an image.
    std::string json = card.json;
    // The address is inserted just before the closing brace, so each row's text must end with that
    // brace and already hold at least one key. Without an image no photo card would be built.
    json.insert(json.size() - 1, R"(, "url": "https://img1.pelorin.test/a.jpg")");
    const std::optional<FeedCard> photo = built(json, false, false);
    ASSERT_TRUE(photo) << card.name;
    EXPECT_EQ(photo->title(), card.title) << card.name;
    EXPECT_EQ(photo->byline(), card.byline) << card.name;
  }
  // A memory differs from a photo here: untitled, it gets the general title, and the author's name
  // stays in the byline.
  const std::optional<FeedCard> memory =
      built(R"({"id": "m1", "user": {"name": "user1"}})", true, false);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->title(), "回忆");
  EXPECT_EQ(memory->byline(), "user1");
}

// MARK: Memory replies

TEST(CloudCardTest, AMemoryReplyBuildsAPrivateMemoryOrNothing) {
  // The reply is taken as raw text and builds a private memory without being told so, which is why
  // the path is the private one and the cover has the token. The cover comes from the record's own
  // list image, as there are no preview photos.
  const std::optional<FeedCard> memory = FeedCard::fromMemoryData(
      R"({"id": "m7", "title": "毕业旅行", "visibility": "PRIVATE", "photoCount": 2,
          "mainCity": "大理", "coverPhotoId": "p1", "allPhotoIds": ["p1", "p2"],
          "listUrl": "/api/photo-revisions/r1/file?variant=list", "width": 3000,
          "height": 4000})",
      hosts());
  ASSERT_TRUE(memory);
  EXPECT_TRUE(memory->isMemory());
  EXPECT_TRUE(memory->privateFeed());
  // The given photo count agrees with the two listed ids, so it does not show which of them would
  // win.
  EXPECT_EQ(memory->count(), 2);
  EXPECT_EQ(memory->memoryPath(), QStringLiteral("/api/memories/m7"));
  EXPECT_EQ(describe(memory->cover()),
            "https://api.pelorin.test/api/photo-revisions/r1/file?variant=list "
            "api=/api/photo-revisions/r1/file?variant=list token");
  // 3000 by 4000 lies inside the limits and stays as it is.
  EXPECT_EQ(memory->aspectRatio(), 0.75);
  // No exception leaves this function: broken JSON, a root that is no object, a wrong type, an id
  // with a dot, a missing id and a byte that is not UTF-8 all give an empty result.
  for (const char* body : {"", "{", "[]", "null", R"({"id": "m7", "title": 3})", R"({"id": "m.7"})",
                           R"({"title": "x"})", "{\"id\": \"m\xFF\"}"}) {
    EXPECT_FALSE(FeedCard::fromMemoryData(body, hosts())) << body;
  }
}

// MARK: Dates

TEST(CloudCardTest, OnlyServiceTimestampsAreDates) {
  // All the whole-second rows are the same instant: 08:30 UTC is 16:30 at +8 and 03:30 at -5. An
  // offset may be written with or without the colon. The quarter second is exact in binary, so it
  // can be compared directly.
  const std::pair<const char*, double> read[] = {
      {"2024-05-01T08:30:00Z", 1714552200},     {"2024-05-01T08:30:00.250Z", 1714552200.25},
      {"2024-05-01T16:30:00+0800", 1714552200}, {"2024-05-01T16:30:00+08:00", 1714552200},
      {"2024-05-01T03:30:00-0500", 1714552200},
  };
  for (const auto& [text, unix] : read) {
    EXPECT_EQ(FeedCard::parseDate(text), ostrel::Date::fromUnix(unix)) << text;
  }
  // The refused texts are each close to the accepted form: no zone, no seconds, a space in place
  // of the T, a day that does not exist, a dot without digits, a trailing space.
  for (const char* text : {"", "2024-05-01", "2024-05-01 08:30:00Z", "2024-05-01T08:30:00",
                           "2024-05-01T08:30Z", "2024-02-30T08:30:00Z", "20240501T083000Z",
                           "2024-05-01T08:30:00.Z", "2024-05-01T08:30:00Z "}) {
    EXPECT_FALSE(FeedCard::parseDate(text)) << text;
  }
}

TEST(CloudCardTest, TheLabelIsTheDayInTheGivenZone) {
  const auto label = [](const char* text, const QTimeZone& zone) {
    // The date is dereferenced without a check, so this takes only texts that parseDate() accepts.
    return FeedCard::dateLabel(*FeedCard::parseDate(text), zone);
  };
  const QTimeZone utc(0);
  // 16:30 UTC is 00:30 on the next day at +8, so one instant has two labels, depending on the
  // zone.
  EXPECT_EQ(label("2024-05-01T16:30:00.000Z", utcPlus8()), "2024.05.02");
  EXPECT_EQ(label("2024-05-01T16:30:00.000Z", utc), "2024.05.01");
  // A millisecond before midnight at +8 is still the old day, and the row below, at exactly 16:00
  // UTC, is the new one.
  EXPECT_EQ(label("2024-05-01T15:59:59.999Z", utcPlus8()), "2024.05.01");
  EXPECT_EQ(label("2024-05-01T16:00:00Z", QTimeZone("Asia/Shanghai")), "2024.05.02");
  EXPECT_EQ(label("2024-01-01T02:00:00Z", QTimeZone(-5 * 3600)), "2023.12.31");
  // The year is padded to four digits.
  EXPECT_EQ(label("0099-03-04T12:00:00Z", utc), "0099.03.04");
}

// The whole program runs once more with TZ=Asia/Shanghai (see tests/CMakeLists.txt).
TEST(CloudCardTest, WithoutAZoneTheSystemZoneLabelsTheDay) {
  // The comparison is between the default and the system zone passed explicitly, so it holds on a
  // machine in any zone and needs no fixed days.
  const QTimeZone system = QTimeZone::systemTimeZone();
  for (const char* text : {"2024-05-01T16:30:00.000Z", "2024-05-01T15:59:59Z",
                           "2024-12-31T23:30:00Z", "2024-07-01T00:00:00Z"}) {
    const ostrel::Date date = *FeedCard::parseDate(text);
    EXPECT_EQ(FeedCard::dateLabel(date), FeedCard::dateLabel(date, system)) << text;
  }
}

TEST(CloudCardTest, InShanghaiADayBeginsAt1600Utc) {
  // The fixed days below are right only in this zone, so in a run with another TZ the test is
  // skipped rather than failed.
  if (qgetenv("TZ") != "Asia/Shanghai") {
    GTEST_SKIP() << "runs with TZ=Asia/Shanghai";
  }
  EXPECT_EQ(FeedCard::dateLabel(*FeedCard::parseDate("2024-05-01T16:30:00.000Z")), "2024.05.02");
  // No zone is passed, so the byline has to use the system's. The decoded record is a temporary
  // again and is gone after this statement; the card is read afterwards.
  const std::optional<FeedCard> card =
      FeedCard::build(decoded<CardResponse>(R"({"id": "p1", "title": "t", "user": {"name": "user1"},
          "mainCity": "杭州", "timeStart": "2024-05-01T16:30:00Z", "similarityPercent": 87,
          "url": "https://img1.pelorin.test/a.jpg"})")
                          .record,
                      false, false, hosts());
  ASSERT_TRUE(card);
  EXPECT_EQ(card->byline(), "user1 · 杭州 · 2024.05.02 · 匹配 87%");
}

// MARK: Threads

// The large image is read by Qt (a dot segment), the date labelled in the system's zone.
TEST(CloudCardTest, CardsBuiltOnOtherThreadsEqualTheOnesBuiltHere) {
  // Named and kept in this function because the threads share the record and the texts it views
  // until they are joined.
  const auto decodedRecord = decoded<CardResponse>(
      R"({"id": "p1", "title": "t", "timeStart": "2024-05-01T16:30:00Z",
          "listUrl": "/api/files/p1.jpg", "detailUrl": "https://img2.pelorin.test/a/./p1.jpg"})");
  const CardResponse& record = decodedRecord.record;
  // Built before the threads start, as the card they are compared with.
  const std::optional<FeedCard> here = FeedCard::build(record, true, true, hosts());
  ASSERT_TRUE(here);
  // Sized before the threads start and not changed later. Each thread writes only to its own
  // element, so no lock is needed.
  std::vector<std::optional<FeedCard>> there(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < there.size(); ++i) {
    // The index is captured by value, because the loop goes on counting while the threads run. The
    // rest is shared by reference.
    threads.emplace_back([&, i] {
      // Building the same card 50 times keeps the threads busy together for longer, which gives
      // shared state a chance to clash. Only the last card of each thread is kept.
      for (int round = 0; round < 50; ++round) {
        there[i] = FeedCard::build(record, true, true, hosts());
      }
    });
  }
  // The threads must be joined before the results are read, and before the vectors go out of
  // scope: destroying a thread that is still joinable ends the program.
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::optional<FeedCard>& card : there) {
    EXPECT_EQ(card, here);
  }
}

} // namespace
