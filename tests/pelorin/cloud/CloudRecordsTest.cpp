// The records of the cloud actions as the service's answers decode into them: optional keys
// missing or null, required ones missing or mistyped failing the whole answer, and the names of
// revisions.
#include "pelorin/cloud/CloudRecords.hpp"

#include "ostrel/base/Json.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::CloudRevision;
using pelorin::MemoryLink;
using pelorin::PhotoComment;
using pelorin::RevisionPage;

// `extra` stands for a key the record does not know, which must not disturb decoding. The flags
// differ among themselves so that a mixed-up pair can show.
const std::string fullLink =
    R"({"id":"l1","url":"https://pelorin.test/s/l1","isExpired":false,"isRevoked":true,)"
    R"("isQuotaExceeded":false,"expiresAt":"2025-06-22T12:00:00.000Z","password":true,)"
    R"("requireAuth":false,"photoId":"p1","accessCount":3,"extra":[1]})";

// `fullLink` with `key`'s value replaced by `value`, or the key left out when `value` is empty.
std::string linkWith(const std::string& key, const std::string& value) {
  // The link is parsed and written again key by key, so a replacement cannot hit the same text
  // elsewhere in the JSON.
  ostrel::JsonDocument document(fullLink);
  std::string out = "{";
  document.root().asObject().forEach([&](std::string_view name, ostrel::JsonValue item) {
    // `value` goes in as raw JSON: `3.5` becomes a number, while a string has to bring its own
    // quotes, as in `"\"3\""`.
    std::string text = name == key ? value : [&] {
      ostrel::JsonWriter writer;
      if (item.isString()) {
        writer.string(item.asStringView());
      } else if (item.isBool()) {
        writer.boolean(item.asBool());
      } else if (item.isNumber()) {
        writer.integer(item.asInt64());
      } else {
        // Whatever is not a string, boolean or number is written as `[1]`, which is right for
        // `extra` alone. A null, an object or another array added to `fullLink` would need its own
        // branch.
        return std::string("[1]");
      }
      return writer.take();
    }();
    if (!text.empty()) {
      // The comma depends on what has been written, not on the position of the key. With `id` left
      // out, `out` is still "{" when `url` arrives, so no comma precedes it.
      out += (out.size() > 1 ? "," : "") + ("\"" + std::string(name) + "\":") + text;
    }
  });
  return out + "}";
}

TEST(CloudRecordsTest, ALinkReadsEveryKey) {
  const auto link = ostrel::fromJson<MemoryLink>(fullLink);
  EXPECT_EQ(link.id, "l1");
  EXPECT_EQ(link.url, "https://pelorin.test/s/l1");
  EXPECT_FALSE(link.isExpired);
  EXPECT_TRUE(link.isRevoked);
  EXPECT_FALSE(link.isQuotaExceeded);
  EXPECT_EQ(link.expiresAt, "2025-06-22T12:00:00.000Z");
  EXPECT_TRUE(link.password);
  EXPECT_FALSE(link.requireAuth);
  EXPECT_EQ(link.photoId, "p1");
  EXPECT_EQ(link.accessCount, 3);
}

TEST(CloudRecordsTest, ALinksOptionalKeysMayBeNullOrMissing) {
  for (const char* key : {"expiresAt", "photoId"}) {
    for (const char* value : {"null", ""}) {
      const auto link = ostrel::fromJson<MemoryLink>(linkWith(key, value));
      // The std::string makes this a comparison of text; two `const char*` would be compared by
      // address.
      EXPECT_FALSE(key == std::string("expiresAt") ? link.expiresAt.has_value()
                                                   : link.photoId.has_value())
          << key << " " << value;
    }
  }
}

TEST(CloudRecordsTest, ALinkMissingOrMistypingARequiredKeyFailsTheWholeList) {
  // An empty value leaves the key out. Nothing is converted: "3" in quotes is no count, and 0 or 1
  // is no boolean. `expiresAt` may be missing, but once present as a number it fails like a
  // required key.
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"accessCount", ""},
               {"accessCount", "3.5"},
               {"accessCount", "null"},
               {"accessCount", "\"3\""},
               {"password", ""},
               {"password", "\"yes\""},
               {"id", ""},
               {"url", "null"},
               {"isExpired", "0"},
               {"isRevoked", ""},
               {"isQuotaExceeded", ""},
               {"requireAuth", "1"},
               {"expiresAt", "5"}};
  for (const auto& row : cases) {
    // The intact link comes first, so a decoder that merely skipped bad items would return one
    // link and fail the test.
    const std::string list = "[" + fullLink + "," + linkWith(row.key, row.value) + "]";
    EXPECT_THROW(ostrel::fromJson<std::vector<MemoryLink>>(list), ostrel::JsonError)
        << row.key << " " << row.value;
  }
  // The counterpart to the rows above: the same list form decodes when both links are intact, even
  // with the same id twice.
  EXPECT_EQ(ostrel::fromJson<std::vector<MemoryLink>>("[" + fullLink + "," + fullLink + "]").size(),
            2u);
}

TEST(CloudRecordsTest, ARevisionPageReadsItsRevisionsAndCursor) {
  const auto page = ostrel::fromJson<RevisionPage>(
      R"({"revisions":[{"id":"r2","operation":"EDIT","processingStatus":"READY",)"
      R"("createdAt":"2025-06-15T12:00:00.000Z","asset":{"width":4000,"height":3000,)"
      R"("fileSize":123456}},{"id":"r1","operation":"UPLOAD","processingStatus":"FAILED",)"
      R"("createdAt":"2025-06-14T12:00:00.000Z","asset":{"fileSize":0,"width":null}}],)"
      R"("nextCursor":"abc_-1"})");
  ASSERT_EQ(page.revisions.size(), 2u);
  EXPECT_EQ(page.revisions[0].id, "r2");
  EXPECT_EQ(page.revisions[0].processingStatus, "READY");
  EXPECT_EQ(page.revisions[0].createdAt, "2025-06-15T12:00:00.000Z");
  EXPECT_EQ(page.revisions[0].asset.width, 4000);
  EXPECT_EQ(page.revisions[0].asset.height, 3000);
  EXPECT_EQ(page.revisions[0].asset.fileSize, 123456);
  // A null width and a missing height read alike, as no value, while the size of 0 beside them is
  // accepted as a real number.
  EXPECT_FALSE(page.revisions[1].asset.width);
  EXPECT_FALSE(page.revisions[1].asset.height);
  EXPECT_EQ(page.nextCursor, "abc_-1");

  // The last page may leave the cursor out or send null; both have to read as the end of the list.
  for (const char* last : {R"({"revisions":[]})", R"({"revisions":[],"nextCursor":null})"}) {
    const auto end = ostrel::fromJson<RevisionPage>(last);
    EXPECT_TRUE(end.revisions.empty());
    EXPECT_FALSE(end.nextCursor) << last;
  }
}

TEST(CloudRecordsTest, ARevisionWithoutAFileSizeFailsThePage) {
  // The size is absent, then fractional, then the asset itself is null. Unlike width and height,
  // it has no "unknown" state, so one such revision costs the whole page.
  for (const char* asset : {R"({"width":1,"height":1})", R"({"fileSize":1.5})", "null"}) {
    const std::string page =
        R"({"revisions":[{"id":"r1","operation":"EDIT","processingStatus":"READY",)"
        R"("createdAt":"t","asset":)" +
        std::string(asset) + "}]}";
    EXPECT_THROW(ostrel::fromJson<RevisionPage>(page), ostrel::JsonError) << asset;
  }
  // A missing list is an error and must not pass for an empty page, which would look like a photo
  // without revisions.
  EXPECT_THROW(ostrel::fromJson<RevisionPage>(R"({"nextCursor":"a"})"), ostrel::JsonError);
}

TEST(CloudRecordsTest, ARevisionIsNamedByItsExactOperation) {
  // Matching is exact in case and length: "edit" and "EDIT " with its trailing space get the
  // general title, as does an operation the table does not know. LEGACY and UPLOAD share one
  // title.
  const struct {
    const char* operation;
    const char* title;
  } cases[] = {{"EDIT", "编辑"},   {"REPLACE", "替换"},   {"LEGACY", "原图"},
               {"UPLOAD", "原图"}, {"edit", "照片版本"},  {"Edit", "照片版本"},
               {"", "照片版本"},   {"EDIT ", "照片版本"}, {"RESTORE", "照片版本"}};
  for (const auto& row : cases) {
    CloudRevision revision;
    revision.operation = row.operation;
    EXPECT_EQ(revision.title(), row.title) << row.operation;
  }
}

TEST(CloudRecordsTest, ACommentsAuthorMayBeEmptyButNotMissing) {
  const auto named = ostrel::fromJson<PhotoComment>(
      R"({"id":"c1","content":" 好 ","user":{"name":"Anna","username":"anna"}})");
  EXPECT_EQ(named.id, "c1");
  // The spaces around the text survive; decoding does not trim.
  EXPECT_EQ(named.content, " 好 ");
  EXPECT_EQ(named.user.name, "Anna");
  EXPECT_EQ(named.user.username, "anna");

  const auto anonymous =
      ostrel::fromJson<PhotoComment>(R"({"id":"c2","content":"","user":{"name":null}})");
  EXPECT_FALSE(anonymous.user.name);
  EXPECT_FALSE(anonymous.user.username);
  // A null user counts as a missing one. The two rows with `"user":{}` fail for the `content` or
  // `id` they lack, and the last for a name that is a number.
  for (const char* broken :
       {R"({"id":"c3","content":"x"})", R"({"id":"c3","content":"x","user":null})",
        R"({"id":"c3","user":{}})", R"({"content":"x","user":{}})",
        R"({"id":"c3","content":"x","user":{"name":7}})"}) {
    EXPECT_THROW(ostrel::fromJson<PhotoComment>(broken), ostrel::JsonError) << broken;
  }
}

} // namespace
