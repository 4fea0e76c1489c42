// The records of the upload queue file: their JSON form, the validity rule of a loaded batch,
// the skip rule and the file's name.
#include "pelorin/upload/UploadState.hpp"

#include "UploadHarness.hpp"
#include "ostrel/base/Uuid.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

using pelorin::UploadBatch;
using pelorin::UploadLinks;
using pelorin::UploadState;

// A photo record in its own JSON form, for documents written by hand.
std::string photoJson(std::size_t n) {
  return ostrel::toJson(uploadtest::photo(n));
}

// The owner and the empty links are fixed here, so a row built with this passes or fails by the
// batch's members alone. The caller supplies the members without a leading or trailing comma.
std::string batchJson(const std::string& members) {
  return R"({"owner":"u1","batch":{)" + members + R"(},"links":{}})";
}

// What a document decodes to, in short: "fails", or the owner, the batch's keys that are
// present and the links.
std::string decoded(const std::string& text) {
  // Declared before the try block because the summary below still needs it once decoding has
  // succeeded.
  UploadState state;
  try {
    state = UploadState::decode(text);
  } catch (const ostrel::JsonError&) {
    // Only a JSON error counts as a refusal. An exception of another type leaves this function and
    // fails the test instead of passing for the expected "fails".
    return "fails";
  }
  std::string out = "owner " + state.owner;
  if (const auto& batch = state.batch) {
    // The title is written even when empty, so a row with "title":"" expects "title= ids=0" with
    // nothing between the two.
    out += " batch photos=" + std::to_string(batch->photos.size()) + " title=" + batch->title +
           " ids=" + std::to_string(batch->ids.size());
    out += batch->destination ? " destination=" + batch->destination->id : "";
    out += batch->session ? " session=" + *batch->session : "";
    // The plus sign marks a transferred upload: {"transferred":true} gives " pending+", false
    // gives " pending". The inner std::string is needed because two conditional literals cannot be
    // joined with +.
    out += batch->pending ? " pending" + std::string(batch->pending->transferred ? "+" : "") : "";
    out += batch->memoryAttempted ? " attempted" : "";
  }
  for (const auto& [key, link] : state.links.map()) {
    // The revision follows an @ only when it is present, so "K=p" and "K=p@r" tell a missing
    // revision from a given one. The digest is not shown, though a link without one must fail.
    out += " link " + key + "=" + link.photoID + (link.revision ? "@" + *link.revision : "");
  }
  return out;
}

// Pins which keys a queue file must have. Making an optional key required, or the reverse, changes
// which stored documents still load, and a row here fails.
TEST(UploadStateTest, DocumentsDecodeByTheirRequiredAndOptionalKeys) {
  const std::string photos = "\"photos\":[" + photoJson(0) + "," + photoJson(1) + "]";
  // The four required members besides photos. The failing rows spell them out again with one left
  // out or of the wrong type, so each such row has a single cause.
  const std::string rest = R"("title":"","ids":[],"clientID":"C","memoryAttempted":false)";
  const std::string pending =
      R"("pending":{"photoID":"P","objectKey":"k","token":"t","digest":"d","transferred":true})";
  // A null batch reads like an absent one, but a null owner or title fails. The rows drop
  // memoryAttempted, clientID, ids, title and photos in turn, then give wrong types, then nested
  // records that lack a key: a destination without a title, a pending with just its photoID, a
  // photo with just an id, and a link without a digest. An absent link revision is accepted, a
  // numeric one is not.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"({"owner":"u1","links":{}})", "owner u1"},
      {R"({"owner":"u1","batch":null,"links":{}})", "owner u1"},
      {R"({"links":{}})", "fails"},
      {R"({"owner":"u1"})", "fails"},
      {R"({"owner":null,"links":{}})", "fails"},
      {R"({"owner":7,"links":{}})", "fails"},
      {R"({"owner":"u1","links":[]})", "fails"},
      {"not json", "fails"},
      {batchJson(photos + "," + rest), "owner u1 batch photos=2 title= ids=0"},
      {batchJson(photos + "," + rest + R"(,"destination":{"id":"m1","title":"夏天"},)" +
                 R"("session":"S",)" + pending),
       "owner u1 batch photos=2 title= ids=0 destination=m1 session=S pending+"},
      {batchJson(photos + R"(,"title":"","ids":[],"clientID":"C")"), "fails"},
      {batchJson(photos + R"(,"title":"","ids":[],"memoryAttempted":true)"), "fails"},
      {batchJson(photos + R"(,"title":"","clientID":"C","memoryAttempted":true)"), "fails"},
      {batchJson(photos + R"(,"ids":[],"clientID":"C","memoryAttempted":true)"), "fails"},
      {batchJson(rest), "fails"},
      {batchJson(photos + R"(,"title":"","ids":[],"clientID":"C","memoryAttempted":"no")"),
       "fails"},
      {batchJson(photos + R"(,"title":"","ids":[1],"clientID":"C","memoryAttempted":false)"),
       "fails"},
      {batchJson(photos + R"(,"title":null,"ids":[],"clientID":"C","memoryAttempted":false)"),
       "fails"},
      {batchJson(photos + "," + rest + R"(,"destination":{"id":"m1"})"), "fails"},
      {batchJson(photos + "," + rest + R"(,"pending":{"photoID":"P"})"), "fails"},
      {batchJson(R"("photos":[{"id":"x"}],)" + rest), "fails"},
      {R"({"owner":"u1","links":{"K":{"photoID":"p","digest":"d"}}})", "owner u1 link K=p"},
      {R"({"owner":"u1","links":{"K":{"photoID":"p","revision":"r","digest":"d"}}})",
       "owner u1 link K=p@r"},
      {R"({"owner":"u1","links":{"K":{"photoID":"p"}}})", "fails"},
      {R"({"owner":"u1","links":{"K":{"photoID":"p","revision":3,"digest":"d"}}})", "fails"},
  };
  for (const auto& [text, expected] : cases) {
    // The document is printed on a mismatch because the rows have no names.
    EXPECT_EQ(decoded(text), expected) << text;
  }
}

TEST(UploadStateTest, AStateReadsBackEqualAndLeavesAbsentValuesOut) {
  UploadState state;
  state.owner = "用户 1";
  // Three photos with one done, so photos and ids are both non-empty and of different lengths when
  // they are written and read back.
  state.batch = uploadtest::batch(3, 1);
  state.batch->title = "海边";
  state.batch->session = "S1";
  state.batch->pending = uploadtest::pending();
  // One link has no revision and the next comes from the harness, so the round trip covers the
  // bare form beside the usual one.
  state.links[ostrel::Uuid::random().text()] = {"p1", std::nullopt, std::string(64, 'c')};
  state.links[ostrel::Uuid::random().text()] = uploadtest::link(2);

  const std::string text = state.encode();
  // The non-ASCII owner and title must also survive this, not just the structure.
  EXPECT_EQ(UploadState::decode(text), state);
  // The written form reads straight, and the general reader agrees.
  UploadState scanned;
  // A true result means the scanning reader handled the whole text itself. Comparing all three
  // readers with the same state keeps them from drifting apart.
  EXPECT_TRUE(ostrel::scanJson(text, scanned));
  EXPECT_EQ(scanned, state);
  EXPECT_EQ(ostrel::fromJson<UploadState>(text), state);
  // The destination was never set, so its key must be missing altogether. Writing it as null would
  // still decode to the same state, and the equality checks above would not notice.
  EXPECT_EQ(text.find("\"destination\""), std::string::npos);
  UploadState plain{"u1", std::nullopt, {{"K", {"p1", std::nullopt, "d"}}}};
  EXPECT_EQ(UploadState::decode(plain.encode()), plain);
  // The exact text fixes key order and spacing, and shows that an absent batch and an absent
  // revision leave no key behind.
  EXPECT_EQ(plain.encode(), R"({"owner":"u1","links":{"K":{"photoID":"p1","digest":"d"}}})");
  // The photos are the catalog's own records, spliced in as written once.
  EXPECT_NE(text.find(state.batch->photos.encoded()), std::string::npos);
  // Ties the stored text to the ordinary encoding of the same list. If the two differed, the
  // spliced photos would not match what a plain conversion writes.
  EXPECT_EQ(state.batch->photos.encoded(), ostrel::toJson(state.batch->photos.list()));

  // A record that cannot be written fails the document, every time it is asked.
  std::vector<ostrel::Photo> photos = uploadtest::photos(2);
  // JSON has no number form for NaN, which makes this record impossible to write while the first
  // one stays good.
  photos[1].recipe.exposure = std::numeric_limits<double>::quiet_NaN();
  state.batch->photos = pelorin::UploadPhotos(std::move(photos));
  EXPECT_THROW(state.encode(), ostrel::JsonError);
  // The second call guards against a failed first attempt leaving a partial or empty text behind
  // that a later save would take as finished.
  EXPECT_THROW(state.encode(), ostrel::JsonError);
}

TEST(UploadStateTest, LinksKeepKeyOrderAndCopiesStayApart) {
  // Keys of every kind: UUIDs, the empty key, bytes above 0x7F, keys sharing a first byte, and
  // keys on either side of the digits' ranges in the first and second byte.
  UploadLinks::Map expected;
  // Five hundred random ids spread over many leading digits, so many parts of the container hold
  // entries at once. The expected map is filled alongside as the plain model to compare with.
  for (int i = 0; i < 500; ++i) {
    expected[ostrel::Uuid::random().text()] = uploadtest::link(static_cast<std::size_t>(i));
  }
  // In byte order "/" comes just before "0", ":" just after "9", "@" just before "A" and "G" just
  // after "F". A range test that is off by one, or a signed comparison of the bytes of "é", would
  // put such a key in the wrong place.
  for (const char* key : {"", "A", "AB", "é", "z", "\x01", "/", "0", "0/", "00", "0G", "9F", "9Z",
                          ":", ":0", "@F", "F", "FF", "FZ", "G", "G0", "GF", "a0", "f"}) {
    expected[key] = {"p", "r", "d"};
  }
  const UploadLinks links(expected);
  EXPECT_EQ(links.size(), expected.size());
  EXPECT_EQ(links, expected);
  // Equal text demands the same order as well as the same entries, which the equality check above
  // need not show.
  EXPECT_EQ(ostrel::toJson(links), ostrel::toJson(expected));
  EXPECT_EQ(UploadState::decode(UploadState{"u", std::nullopt, links}.encode()).links, links);

  UploadLinks copy = links;
  copy.insert_or_assign("AB", uploadtest::link(9));
  // Indexing with an unknown key creates an empty link first. Together with the replaced "AB" that
  // makes one new entry, hence the size of expected.size() + 1 below.
  copy["new"].photoID = "p2";
  // This must come before expected is edited further down, since up to there it still describes
  // the original links.
  EXPECT_EQ(links, expected); // the original is untouched
  EXPECT_EQ(links.at("AB").photoID, "p");
  EXPECT_EQ(copy.at("AB"), uploadtest::link(9));
  EXPECT_EQ(copy.size(), expected.size() + 1);
  EXPECT_FALSE(links.contains("new"));
  // A missing key gives a null pointer from find but an exception from at, so callers have to pick
  // the one that suits an unknown key.
  EXPECT_EQ(links.find("missing"), nullptr);
  EXPECT_THROW((void)links.at("missing"), std::out_of_range);
  expected["AB"] = uploadtest::link(9);
  expected["new"] = {"p2", std::nullopt, ""};
  EXPECT_EQ(copy, expected);
  EXPECT_EQ(ostrel::toJson(copy), ostrel::toJson(expected));
  EXPECT_NE(copy, links);
  // A part held by one value alone changes in place, and its text is made again.
  copy.insert_or_assign("AB", uploadtest::link(10));
  // The copy has been turned into text just above, so a text kept from then would still show link
  // 9 here and fail the next comparison.
  expected["AB"] = uploadtest::link(10);
  EXPECT_EQ(ostrel::toJson(copy), ostrel::toJson(expected));
  EXPECT_EQ(links.at("AB").photoID, "p");

  // A link that cannot be written fails the document.
  copy.insert_or_assign("bad", {"\xff", std::nullopt, "d"});
  // The byte 0xFF occurs in no valid UTF-8, so the photo id has no JSON string form.
  EXPECT_THROW((void)ostrel::toJson(copy), ostrel::JsonError);
  // Clearing also drops the entry that could not be written, so the empty value must encode again.
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(ostrel::toJson(copy), "{}");
}

TEST(UploadStateTest, TheFileIsNamedByTheDigestOfTheUserId) {
  // The literal digest matters because it becomes the file name: with another digest the same user
  // would lead to another path, and the queue already on disk would not be found.
  EXPECT_EQ(pelorin::digest("user-1"),
            "c6c289e49e9c05b2145860387b73bcb18df43fb09a1e4a4a9713c76c88bb541b");
  // The id's own characters do not appear in the path, just hexadecimal digits between the
  // directory and the .json ending.
  EXPECT_EQ(pelorin::queueFile("/data/Uploads", "用户"),
            "/data/Uploads/0d0e1a86b3aa787709b00329fcd32b5baf036c87067c8d6c27a466675cb6b355.json");
  EXPECT_EQ(pelorin::queueFile("/a", "user-1"), pelorin::queueFile("/a", "user-1"));
}

// Cloud ids are checked as text on every save; the check must take exactly the texts that read
// as an id: every byte value at every place of a good id, and wrong lengths.
TEST(UploadStateTest, UuidTextIsWhatReadsAsAnId) {
  // Mixes upper and lower case and has 36 characters, so the loops below try 36 × 256 = 9,216
  // texts.
  const std::string good = "0f1E2d3C-4b5A-6978-8a9B-cAdBeCfD0e1F";
  ASSERT_TRUE(pelorin::isUuidText(good));
  for (std::size_t place = 0; place < good.size(); ++place) {
    // The counter is an int because it has to reach 256 for the loop to end, which an 8-bit type
    // cannot hold.
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = good;
      text[place] = static_cast<char>(byte);
      // Uuid::parse supplies the expected answer, so the check follows the reader and not a second
      // copy of the rule. ASSERT stops at the first difference, which the printed place and byte
      // identify.
      ASSERT_EQ(pelorin::isUuidText(text), ostrel::Uuid::parse(text).has_value())
          << place << " " << byte;
    }
  }
  // Lengths 0, 35, 37 and 37. The last ends in a NUL byte that std::string counts, so a check that
  // stopped at the terminator would take it for the good id.
  for (const std::string& text : {std::string(), good.substr(1), good + "0", good + '\0'}) {
    EXPECT_FALSE(pelorin::isUuidText(text)) << text;
  }
}

TEST(UploadStateTest, ValidBatchesPassEveryRuleInOrder) {
  // Builds a new valid batch for each row, with three photos and one done, and applies one change.
  // Rows cannot affect each other, and a false result comes from the change.
  const auto with = [](auto change) {
    UploadBatch batch = uploadtest::batch(3, 1);
    change(batch);
    return batch;
  };
  // The limit with a destination is inclusive: 1,000 photos pass and 1,001 fail.
  const auto withDestination = [](std::size_t photos) {
    UploadBatch batch = uploadtest::batch(photos);
    batch.destination = UploadBatch::Destination{"memory_1", "夏天"};
    return batch;
  };
  // Sets the session too, because a pending upload without one is invalid. Rows that test a single
  // pending field call this first and then spoil that field.
  const auto pending = [](UploadBatch& batch) {
    batch.session = "S";
    batch.pending = uploadtest::pending();
  };
  // A set memoryAttempted needs three things together: every photo done, a title and no
  // destination. The rows break each in turn. For pending, the token and digest must be non-empty
  // while the object key may be empty.
  const struct {
    const char* name;
    UploadBatch batch;
    bool valid;
  } cases[] = {
      {"plain", with([](UploadBatch&) {}), true},
      {"no photos", with([](UploadBatch& b) { b.photos = {}, b.ids.clear(); }), false},
      {"a photo twice", with([](UploadBatch& b) {
         std::vector<ostrel::Photo> list = b.photos.list();
         // The list is copied, edited and put back as a new UploadPhotos. Photos 0 and 2 now share
         // an id while the count stays at three, so the duplicate is the sole reason to refuse.
         list[2].id = list[0].id;
         b.photos = pelorin::UploadPhotos(list);
       }),
       false},
      {"more ids than photos",
       with([](UploadBatch& b) { b.ids.resize(4, uploadtest::cloudID(0)); }), false},
      {"an id not UUID text", with([](UploadBatch& b) { b.ids[0] = "photo-1"; }), false},
      {"upper-case ids",
       with([](UploadBatch& b) { b.ids[0] = "C0FFEE00-0000-4000-8000-000000000001"; }), true},
      {"attempted with a photo to do",
       with([](UploadBatch& b) { b.title = "t", b.memoryAttempted = true; }), false},
      {"attempted when done", with([](UploadBatch& b) {
         // Three ids for three photos means that nothing is left to upload.
         b.ids = {uploadtest::cloudID(0), uploadtest::cloudID(1), uploadtest::cloudID(2)};
         b.title = "t", b.memoryAttempted = true;
       }),
       true},
      {"attempted without a title", with([](UploadBatch& b) {
         b.ids = {uploadtest::cloudID(0), uploadtest::cloudID(1), uploadtest::cloudID(2)};
         b.memoryAttempted = true;
       }),
       false},
      {"attempted with a destination", with([](UploadBatch& b) {
         b.ids = {uploadtest::cloudID(0), uploadtest::cloudID(1), uploadtest::cloudID(2)};
         b.title = "t", b.memoryAttempted = true;
         b.destination = UploadBatch::Destination{"m", ""};
       }),
       false},
      {"destination", withDestination(1000), true},
      {"destination with 1,001 photos", withDestination(1001), false},
      {"destination id a/b", with([](UploadBatch& b) {
         b.destination = UploadBatch::Destination{"a/b", ""};
       }),
       false},
      {"destination with a title", with([](UploadBatch& b) {
         b.destination = UploadBatch::Destination{"m", ""};
         b.title = "t";
       }),
       false},
      {"pending", with(pending), true},
      {"pending with an empty object key",
       with([&](UploadBatch& b) { pending(b), b.pending->objectKey.clear(); }), true},
      {"pending when every photo is done", with([&](UploadBatch& b) {
         pending(b);
         // With three ids for three photos there is no current photo that the pending upload could
         // belong to.
         b.ids = {uploadtest::cloudID(0), uploadtest::cloudID(1), uploadtest::cloudID(2)};
       }),
       false},
      {"pending without a session", with([&](UploadBatch& b) { pending(b), b.session.reset(); }),
       false},
      {"pending with an empty session", with([&](UploadBatch& b) { pending(b), b.session = ""; }),
       false},
      {"pending photo id not UUID text",
       with([&](UploadBatch& b) { pending(b), b.pending->photoID = "p1"; }), false},
      {"pending without a token",
       with([&](UploadBatch& b) { pending(b), b.pending->token.clear(); }), false},
      {"pending without a digest",
       with([&](UploadBatch& b) { pending(b), b.pending->digest.clear(); }), false},
      {"nothing else is looked at", with([](UploadBatch& b) {
         // An empty client id, a different but well-formed cloud id and an extreme exposure all
         // leave the batch valid. Tightening valid() on any of them would refuse batches that load
         // today.
         b.clientID = "";
         b.ids[0] = uploadtest::cloudID(7);
         std::vector<ostrel::Photo> list = b.photos.list();
         list[1].recipe.exposure = 99;
         b.photos = pelorin::UploadPhotos(list);
       }),
       true},
  };
  for (const auto& [name, batch, valid] : cases) {
    EXPECT_EQ(batch.valid(), valid) << name;
  }
}

TEST(UploadStateTest, OnlyAnUntransferredCurrentPhotoOfSeveralMayBeSkipped) {
  // Leaving out the last argument means no pending upload at all, which differs from passing
  // false: a pending upload whose bytes have not been transferred.
  const auto make = [](std::size_t photos, std::size_t done,
                       std::optional<bool> transferred = std::nullopt) {
    UploadBatch batch = uploadtest::batch(photos, done);
    if (transferred) {
      batch.session = "S";
      batch.pending = uploadtest::pending(*transferred);
    }
    return batch;
  };
  // The current photo is the index after the done ones: 0 done gives 0, 1 of 3 gives 1, and 3 of 3
  // gives none. A lone photo cannot be skipped, and a batch without photos would not be valid.
  // Once transferred, the photo stays current but can no longer be skipped.
  const struct {
    const char* name;
    UploadBatch batch;
    bool canSkip;
    std::optional<std::size_t> current;
  } cases[] = {
      {"two photos, none done", make(2, 0), true, 0},
      {"one photo", make(1, 0), false, 0},
      {"all done", make(3, 3), false, std::nullopt},
      {"transferred, not confirmed", make(3, 1, true), false, 1},
      {"pending, not transferred", make(3, 1, false), true, 1},
  };
  for (const auto& [name, batch, canSkip, current] : cases) {
    EXPECT_EQ(batch.canSkip(), canSkip) << name;
    EXPECT_EQ(batch.current(), current) << name;
  }
}

} // namespace
