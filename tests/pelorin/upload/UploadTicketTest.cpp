// The upload's contract without a network: the ticket check rule by rule (and the address traps
// of Qt's URL parsing), the transfer request, recording a ticket, the completion and memory
// answers, the upload name, the bodies and the quota summary.
#include "UploadHarness.hpp"
#include "ostrel/base/Json.hpp"
#include "pelorin/account/ServiceSettings.hpp"
#include "pelorin/upload/UploadTicket.hpp"

#include <gtest/gtest.h>

namespace {

using pelorin::UploadTicket;

// These constants build on each other and are initialised from top to bottom, so photoID must stay
// above key, and key and query above storageAddress.
const std::string owner = "user-7";
const std::string photoID = "0f8c3a52-8d7e-4b8a-9a57-3c2d1e0f9a10";
// The key names both the user and the photo, and the check holds it against the owner passed in
// and the ticket's own photo id.
const std::string key = "private/uploads/users/user-7/photos/" + photoID + "/original.jpg";
const std::string query = "?expires=1&signature=ab";
const std::string storageAddress = "https://uploads.storage.example.com/" + key + query;

// Two exact image hosts and one suffix. The suffix starts with a dot, so
// uploads.storage.example.com matches while storage.example.com alone does not.
pelorin::ServiceSettings settings() {
  pelorin::ServiceSettings settings;
  settings.imageHost1 = "img1.example.com";
  settings.imageHost2 = "img2.example.com";
  settings.storageHostSuffix = ".storage.example.com";
  return settings;
}

// Passes the check as it stands and has no fallback address. Each row starts from a new one, so a
// refusal comes from that row's change.
UploadTicket goodTicket() {
  UploadTicket ticket;
  ticket.success = true;
  ticket.upload.objectKey = key;
  ticket.upload.uploadUrl = storageAddress;
  ticket.photo.photoId = photoID;
  ticket.session.id = "session-1";
  ticket.resumeToken = "resume-1";
  return ticket;
}

// "" when the ticket passes, else the message.
std::string checked(const UploadTicket& ticket) {
  try {
    // The check runs inside request, before a request is returned, so the result can be dropped
    // here. The size of 1000 bytes plays no part in the rules tested.
    ticket.request(owner, settings(), 1000);
    return "";
  } catch (const ostrel::OstrelError& error) {
    return error.message;
  }
}

// A plain function pointer takes only lambdas without captures. They can still use key, query and
// photoID, which live at namespace scope. A row that leaves passes out expects a refusal.
struct Row {
  const char* name;
  void (*change)(UploadTicket&);
  bool passes = false;
};

// Leaves the object key as it was, so the address alone is at odds with the rules.
void address(UploadTicket& ticket, const std::string& text) {
  ticket.upload.uploadUrl = text;
}

// Changes the key and the address together. If the address kept the old path, the path rule would
// refuse the ticket too, and the row would no longer test the key rule by itself.
void keyed(UploadTicket& ticket, const std::string& objectKey) {
  ticket.upload.objectKey = objectKey;
  ticket.upload.uploadUrl = "https://uploads.storage.example.com/" + objectKey + query;
}

// Refusals share one message, so a row shows that a ticket is refused but not by which rule. That
// is why each numbered row has to break a single rule.
const Row rows[] = {
    {"as given", [](UploadTicket&) {}, true},
    // The rules, each failing alone, in their order.
    {"1 not granted", [](UploadTicket& t) { t.success = false; }},
    {"2 empty photo id", [](UploadTicket& t) { t.photo.photoId.clear(); }},
    {"2 empty session id", [](UploadTicket& t) { t.session.id.clear(); }},
    {"2 empty resume token", [](UploadTicket& t) { t.resumeToken.clear(); }},
    {"3 photo id not UUID text",
     [](UploadTicket& t) {
       // The key carries the same "photo-1", so id and key still agree and the form of the id is
       // the one thing left to refuse.
       t.photo.photoId = "photo-1";
       keyed(t, "private/uploads/users/user-7/photos/photo-1/original.jpg");
     }},
    {"4 another user",
     [](UploadTicket& t) { keyed(t, "private/uploads/users/user-8/photos/" + photoID + "/original.jpg"); }},
    {"5 another photo before the file name",
     [](UploadTicket& t) {
       // The ticket's own photo id is still in the key, one segment too early. Finding the id
       // somewhere in the key is therefore not enough: it must stand directly before the file
       // name.
       keyed(t, "private/uploads/users/user-7/photos/" + photoID +
                    "/1f8c3a52-8d7e-4b8a-9a57-3c2d1e0f9a10/original.jpg");
     }},
    {"6 a .. segment",
     [](UploadTicket& t) {
       // The start names the right user and the end the right photo, so checks of the two ends
       // alone would accept this key.
       keyed(t, "private/uploads/users/user-7/photos/x/../" + photoID + "/original.jpg");
     }},
    {"7 no address", [](UploadTicket& t) { t.upload.uploadUrl.reset(); }},
    {"8 not an address", [](UploadTicket& t) { address(t, "https://uploads.storage.example.com/a b" + query); }},
    {"9 http", [](UploadTicket& t) { address(t, "http://uploads.storage.example.com/" + key + query); }},
    {"10 a port", [](UploadTicket& t) { address(t, "https://uploads.storage.example.com:8443/" + key + query); }},
    {"11 another path", [](UploadTicket& t) { address(t, "https://uploads.storage.example.com/" + key + "x" + query); }},
    {"12 no query", [](UploadTicket& t) { address(t, "https://uploads.storage.example.com/" + key); }},
    {"13 a foreign host", [](UploadTicket& t) { address(t, "https://evil.example.com/" + key + query); }},
    // Qt's parsing would let these through.
    {"HTTPS", [](UploadTicket& t) { address(t, "HTTPS://uploads.storage.example.com/" + key + query); }},
    {"IMG1", [](UploadTicket& t) { address(t, "https://IMG1.example.com/" + key + query); }},
    {":443", [](UploadTicket& t) { address(t, "https://img1.example.com:443/" + key + query); }},
    {"empty port", [](UploadTicket& t) { address(t, "https://img1.example.com:/" + key + query); }},
    {"user", [](UploadTicket& t) { address(t, "https://u@img1.example.com/" + key + query); }},
    {"user and password", [](UploadTicket& t) { address(t, "https://u:p@img1.example.com/" + key + query); }},
    {"%2e%2e",
     [](UploadTicket& t) {
       // Decoded and resolved, x/%2e%2e/ cancels out and leaves exactly the path of the key. The
       // check must therefore look at the path before it is normalised.
       address(t, "https://img1.example.com/private/uploads/users/user-7/photos/x/%2e%2e/" + photoID +
                      "/original.jpg" + query);
     }},
    {"trailing dot", [](UploadTicket& t) { address(t, "https://img1.example.com./" + key + query); }},
    {"the suffix alone", [](UploadTicket& t) { address(t, "https://storage.example.com/" + key + query); }},
    {"%2F in the key",
     [](UploadTicket& t) {
       // Here the escape stands for a slash, so the decoded path equals the key and the address is
       // accepted, unlike the encoded dots above.
       address(t, "https://img2.example.com/private%2Fuploads/users/user-7/photos/" + photoID +
                      "/original.jpg" + query);
     },
     true},
    {"a bare ?", [](UploadTicket& t) { address(t, "https://img1.example.com/" + key + "?"); }, true},
    {"an image host", [](UploadTicket& t) { address(t, "https://img1.example.com/" + key + query); }, true},
    {"fallback only",
     [](UploadTicket& t) {
       // The address is copied before it is reset. In the other order the fallback would be empty
       // too and the ticket would have no address at all.
       t.upload.fallbackUploadUrl = t.upload.uploadUrl;
       t.upload.uploadUrl.reset();
     },
     true},
    {"a bad address before a good fallback",
     [](UploadTicket& t) {
       // The good address moves to the fallback before address overwrites it. The ticket must
       // still be refused: the fallback stands in for a missing address, not for a bad one.
       t.upload.fallbackUploadUrl = t.upload.uploadUrl;
       address(t, "http://uploads.storage.example.com/" + key + query);
     }},
};

TEST(UploadTicketTest, EveryRuleOfTheCheck) {
  for (const Row& row : rows) {
    UploadTicket ticket = goodTicket();
    row.change(ticket);
    // The row's name is printed because the message is the same for each refusal.
    EXPECT_EQ(checked(ticket), row.passes ? "" : "上传地址或账号不匹配") << row.name;
  }
}

TEST(UploadTicketTest, TheTransferRequestCarriesOnlyItsType) {
  UploadTicket ticket = goodTicket();
  // A valid fallback on another host, so the address comparison below also shows that the main
  // address wins when both are present.
  ticket.upload.fallbackUploadUrl = "https://img1.example.com/" + key + query;
  const pelorin::ServiceRequest small = ticket.request(owner, settings(), 1000);
  EXPECT_EQ(small.method, "PUT");
  // Compared fully encoded, so the signed query has to come through parsing unchanged.
  EXPECT_EQ(small.url.toString(QUrl::FullyEncoded).toStdString(), storageAddress);
  // Comparing the whole collection, and not looking up one name, makes the test fail when any
  // further header is added to the transfer. decltype takes the collection's type from the request
  // itself.
  const decltype(small.headers) only{{"Content-Type", "image/jpeg"}};
  EXPECT_EQ(small.headers, only);
  EXPECT_FALSE(small.body.has_value());
  // Even 1,000 bytes get at least three minutes.
  EXPECT_GE(small.limits.deadline, std::chrono::seconds(180));
  const pelorin::ServiceRequest large = ticket.request(owner, settings(), 104'857'600);
  // 104,857,600 bytes is 100 MiB. Over ten more minutes for it means that the deadline allows for
  // an average speed below about 175,000 bytes per second.
  EXPECT_GT(large.limits.deadline, small.limits.deadline + std::chrono::minutes(10));
  EXPECT_EQ(pelorin::transferSettings(settings()).transferTimeout, std::chrono::seconds(180));
}

TEST(UploadTicketTest, DecodingTakesNullForAbsentAndNeedsEveryRequiredKey) {
  // Has a null address and an unknown key, and both must be tolerated: the null reads as absent
  // and "extra" is ignored.
  const auto ticket = UploadTicket::decode(
      R"({"success":true,"upload":{"objectKey":"k","uploadUrl":null,"fallbackUploadUrl":"f"},)"
      R"("photo":{"photoId":"p"},"session":{"id":"s"},"resumeToken":"t","extra":1})");
  EXPECT_FALSE(ticket.upload.uploadUrl);
  EXPECT_EQ(ticket.upload.fallbackUploadUrl, "f");
  // Complete except for resumeToken, so that key's absence is what throws.
  EXPECT_THROW(UploadTicket::decode(R"({"success":true,"upload":{"objectKey":"k"},)"
                                    R"("photo":{"photoId":"p"},"session":{"id":"s"}})"),
               ostrel::JsonError);
  // Nothing is missing this time. The text "yes" must not be taken for a true value.
  EXPECT_THROW(UploadTicket::decode(R"({"success":"yes","upload":{"objectKey":"k"},)"
                                    R"("photo":{"photoId":"p"},"session":{"id":"s"},"resumeToken":"t"})"),
               ostrel::JsonError);
}

TEST(UploadTicketTest, RecordingContinuesOnlyTheSameUpload) {
  const UploadTicket ticket = goodTicket();
  // A batch without a pending upload takes over the ticket's session, photo id, key and token,
  // together with the digest given by the caller, and starts as not transferred.
  const pelorin::UploadBatch fresh = ticket.recordedIn(uploadtest::batch(2), "d1");
  EXPECT_EQ(fresh.session, "session-1");
  EXPECT_EQ(fresh.pending, (pelorin::UploadBatch::Pending{photoID, key, "resume-1", "d1", false}));

  pelorin::UploadBatch renewing = fresh;
  // Key and session still match, so this is a renewal: the old token gives way to the ticket's
  // "resume-1".
  renewing.pending->token = "old";
  renewing.pending->transferred = true;
  EXPECT_EQ(ticket.recordedIn(renewing, "d1").pending->token, "resume-1");

  struct Case {
    const char* name;
    void (*change)(pelorin::UploadBatch&);
  };
  // Each change breaks the match in one place. A pending upload whose batch has lost its session
  // is refused as well, and not treated as a new one.
  const Case cases[] = {
      {"another key", [](pelorin::UploadBatch& b) { b.pending->objectKey += "x"; }},
      {"another session", [](pelorin::UploadBatch& b) { b.session = "session-2"; }},
      {"no session", [](pelorin::UploadBatch& b) { b.session.reset(); }},
  };
  for (const Case& entry : cases) {
    pelorin::UploadBatch batch = fresh;
    entry.change(batch);
    try {
      ticket.recordedIn(batch, "d1");
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without throwing, so
      // the remaining cases still run.
      ADD_FAILURE() << entry.name;
    } catch (const ostrel::OstrelError& error) {
      EXPECT_EQ(error.message, "上传任务不匹配") << entry.name;
    }
  }
}

TEST(UploadTicketTest, TheRevisionOfAnOriginalsAddress) {
  // The revision is the segment between photo-revisions and a closing "original" or "file".
  // Doubled slashes count as one and a query is ignored. A path that stops at the revision, or has
  // photos in place of photo-revisions, gives no value, and neither does an empty text.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/api/photo-revisions/R/original", "R"},
      {"/api/photo-revisions/R/file", "R"},
      {"/api/photo-revisions/R/file?variant=original", "R"},
      {"//api//photo-revisions//R//original", "R"},
      {"/api/photo-revisions/R", std::nullopt},
      {"/x/photo-revisions/R/original/y", std::nullopt},
      {"/api/photos/R/original", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, revision] : cases) {
    EXPECT_EQ(pelorin::revisionOfOriginal(text), revision) << text;
  }
}

std::string completion(const std::string& json, const std::string& pending = "P") {
  try {
    // "(none)" stands for an upload that is confirmed but names no revision, which keeps it apart
    // from the error message of an unconfirmed one.
    return ostrel::fromJson<pelorin::UploadCompleted>(json).confirmedRevision(pending).value_or(
        "(none)");
  } catch (const ostrel::OstrelError& error) {
    return error.message;
  }
}

TEST(UploadTicketTest, CompletionAndMemoryAnswers) {
  EXPECT_EQ(completion(R"({"success":true,"photoId":"P","data":{"originalUrl":"/api/photo-revisions/R/original"}})"), "R");
  EXPECT_EQ(completion(R"({"success":true,"photoId":"P"})"), "(none)");
  // Absent data, null data and data without an address all still confirm the upload. The revision
  // is optional, while success and a matching photo id are not.
  EXPECT_EQ(completion(R"({"success":true,"photoId":"P","data":null})"), "(none)");
  EXPECT_EQ(completion(R"({"success":true,"photoId":"P","data":{}})"), "(none)");
  EXPECT_EQ(completion(R"({"success":false,"photoId":"P"})"), "未能确认上传结果");
  // The answer reports success, but for photo Q while P is pending, so it confirms nothing.
  EXPECT_EQ(completion(R"({"success":true,"photoId":"Q"})"), "未能确认上传结果");
  // Depends on completion letting a JsonError through: an unreadable answer is a different failure
  // from one that reads well and refuses.
  EXPECT_THROW(completion(R"({"success":true})"), ostrel::JsonError);

  // Works like completion: refusals come back as their message, and JSON errors pass through to
  // the caller.
  const auto created = [](const std::string& json) {
    try {
      return ostrel::fromJson<pelorin::MemoryCreated>(json).confirmedId();
    } catch (const ostrel::OstrelError& error) {
      return error.message;
    }
  };
  EXPECT_EQ(created(R"({"success":true,"memory":{"id":"M","title":"t"}})"), "M");
  EXPECT_EQ(created(R"({"success":false,"memory":{"id":"M"}})"), "未能确认回忆状态");
  // An empty id is refused even with success set, since it could not identify the memory.
  EXPECT_EQ(created(R"({"success":true,"memory":{"id":""}})"), "未能确认回忆状态");
  EXPECT_THROW(created(R"({"success":true})"), ostrel::JsonError);
}

TEST(UploadTicketTest, UploadNames) {
  // Just the last extension is replaced, so a.tar.gz becomes a.tar.jpg, and a name without one
  // gains .jpg. The long name is cut to 251 characters, which with the four of ".jpg" makes 255.
  const std::pair<std::string, std::string> cases[] = {
      {"/照片/IMG_0412.CR3", "IMG_0412.jpg"},
      {"/a/a.tar.gz", "a.tar.jpg"},
      {"/a/README", "README.jpg"},
      {"/a/海边.jpeg", "海边.jpg"},
      {"/a/" + std::string(300, 'x') + ".tif", std::string(251, 'x') + ".jpg"},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(pelorin::uploadName(path), name) << path;
  }
  // Cut between characters, never inside one.
  std::string wide;
  for (int i = 0; i < 300; ++i) {
    wide += "海";
  }
  // Each character takes three bytes in UTF-8, so the result has 251 × 3 + 4 = 757 bytes. The
  // limit counts characters, not bytes.
  EXPECT_EQ(pelorin::uploadName("/a/" + wide + ".png").size(), 251 * 3 + 4);
}

// Reduces a body to its keys in the order they are stored, so the comparisons below fail on a
// changed order as well as on a missing or added key.
std::vector<std::string> keysOf(const pelorin::JsonBody::Object& body) {
  std::vector<std::string> keys;
  for (const auto& member : body) {
    keys.push_back(member.first);
  }
  return keys;
}

TEST(UploadTicketTest, BodiesInTheServicesKeyOrder) {
  using Keys = std::vector<std::string>;
  // Without a session the key is left out, not sent as null. With one, as in the next check, it
  // comes last.
  EXPECT_EQ(keysOf(pelorin::UploadBodies::init("a.jpg", 5, "c", std::nullopt)),
            (Keys{"fileName", "fileSize", "mimeType", "clientUploadId"}));
  EXPECT_EQ(keysOf(pelorin::UploadBodies::init("a.jpg", 5, "c", "s")),
            (Keys{"fileName", "fileSize", "mimeType", "clientUploadId", "uploadSessionId"}));
  EXPECT_EQ(keysOf(pelorin::UploadBodies::renew("t", "c")), (Keys{"resumeToken", "clientUploadId"}));
  EXPECT_EQ(keysOf(pelorin::UploadBodies::complete(uploadtest::pending(true), "s", "c", "a.jpg")),
            (Keys{"photoId", "objectKey", "uploadSessionId", "clientUploadId", "fileName", "mimeType"}));
  const auto memory = pelorin::UploadBodies::memory("海边", {"p1", "p2"});
  EXPECT_EQ(keysOf(memory), (Keys{"title", "visibility", "photoIds", "coverPhotoId"}));
  // The last member is coverPhotoId, so this shows that the first photo of the list becomes the
  // cover.
  EXPECT_EQ(memory.back().second, pelorin::JsonBody("p1"));
}

TEST(UploadTicketTest, QuotaSummaries) {
  // Each pair is the space used and the limit. A limit of zero or below leaves the second half
  // out, while a limit of 1 already shows it. Units are decimal: 1,500,000 bytes read as 1.5 MB
  // and 10,000,000,000 as 10 GB.
  const std::pair<pelorin::UploadQuota, std::string> cases[] = {
      {{0, 0}, "云空间已用 0 字节"},
      {{1'500'000, 0}, "云空间已用 1.5 MB"},
      {{1'500'000, -1}, "云空间已用 1.5 MB"},
      {{1'500'000, 1}, "云空间已用 1.5 MB / 1 字节"},
      {{1'500'000, 10'000'000'000}, "云空间已用 1.5 MB / 10 GB"},
  };
  for (const auto& [quota, text] : cases) {
    EXPECT_EQ(quota.summary(), text);
  }
}

} // namespace
