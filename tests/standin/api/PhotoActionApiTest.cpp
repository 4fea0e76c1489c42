// What a user does with one photo, over real TLS: each endpoint's statuses by right and input,
// publishing turning the pictures public on the image hosts and withdrawing turning them back,
// ratings and comments kept as sent, and originals served in their own format.
#include "standin/base/Json.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/Organizations.hpp"
#include "support/StandinHarness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace {

using ::testing::HasSubstr;

// Four users stand in different relations to one private photo: anna owns it, ben and cleo see it
// through an organization's memory as viewer and admin, and dan has no access. A second photo of
// anna's is published, so dan can see it without having further rights. The tests act through
// send, which picks the user's token, and errorOf reads the message from a refusal. Pictures on
// the image host are fetched without a token, which shows what publishing opens to everyone.
class PhotoActionApiTest : public support::RunningStandinTest {
protected:
  void prepare(support::StandinHarness& harness) override {
    anna_ = harness.addUser("anna@example.com", "correct horse");
    ben_ = harness.addUser("ben@example.com", "correct horse");
    cleo_ = harness.addUser("cleo@example.com", "correct horse");
    dan_ = harness.addUser("dan@example.com", "correct horse");
    auto& store = harness->store();
    store.write([&](standin::Database& database) {
      support::addOrganization(database, "o1", "晨光");
      // The two roles part at the revisions, which cleo as ADMIN may list and ben as VIEWER may
      // not. Neither role may publish anna's photo.
      support::addMembership(database, "m1", "o1", ben_.id, "VIEWER");
      support::addMembership(database, "m2", "o1", cleo_.id, "ADMIN");
    });
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 64, 48, 1);
    private_ = standin::seedPhoto(store, anna_.id, seed);
    // The same seed is used again, so the second photo differs from the first only in being public
    // and published.
    seed.visibility = standin::Visibility::Public;
    seed.published = true;
    public_ = standin::seedPhoto(store, anna_.id, seed);
    standin::MemoryRecord outing;
    outing.userId = anna_.id;
    // The memory belongs to o1 and holds the private photo, which is how ben and cleo come to see
    // it. Dan has no membership and gets 404.
    outing.organizationId = "o1";
    outing.title = "社团外拍";
    outing.photoIds = {private_.photoId};
    standin::seedMemory(store, outing);
    for (const auto* user : {&anna_, &ben_, &cleo_, &dan_}) {
      tokens_[user->id] = QByteArray::fromStdString(harness->accounts().issueToken(user->id));
    }
  }

  // Makes a new probe for each request. An empty body means a request with reading headers and no
  // content; any other is sent with the writing headers.
  support::ProbeReply send(const standin::User& user, const QByteArray& method,
                           const std::string& path, const std::string& body = {}) {
    auto probe = harness_->probe();
    const QString address = harness_->api(QString::fromStdString(path));
    // A user who was not given a token in prepare would get an empty one here, as the map adds
    // missing keys.
    const QByteArray token = tokens_[user.id];
    return body.empty() ? probe.send(method, address, support::jsonHeaders(token))
                        : probe.send(method, address, support::writeHeaders(token),
                                     QByteArray::fromStdString(body));
  }

  // Gives an empty string when there is no JSON object or no "error" in it. Successful rows can
  // therefore expect "", even where the reply is a picture.
  static std::string errorOf(const support::ProbeReply& reply) {
    const auto document = standin::parseJsonObject(reply.body.toStdString());
    return document ? standin::stringMember(*document, "error").value_or("") : "";
  }

  standin::User anna_, ben_, cleo_, dan_;
  std::map<std::string, QByteArray> tokens_;
  standin::SeededPhoto private_, public_;
};

TEST_F(PhotoActionApiTest, EachEndpointAnswersByRightAndInput) {
  const std::string p = "/api/photos/" + private_.photoId;
  const std::string q = "/api/photos/" + public_.photoId;
  // expectedPublishedRevisionId is what the caller believes is published now; null stands for
  // nothing, which is true of the private photo.
  const std::string publishBody =
      R"({"revisionId":")" + private_.revisionId + R"(","expectedPublishedRevisionId":null})";
  // The rows run in order on the same photos, and none of them publishes or withdraws
  // successfully, so the rights stay as seeded. A null expectedPublishedRevisionId is valid, but
  // leaving it out is a 400. A well-formed request that names an outdated or unknown revision is a
  // 409. Dan gets 404 for the private photo, but 403 for the original of the public one, which he
  // can see.
  const struct {
    const standin::User* user;
    const char* method;
    std::string path;
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {&anna_, "GET", p, "", 200, ""},
      {&ben_, "GET", p, "", 200, ""},
      {&dan_, "GET", p, "", 404, "照片不存在"},
      {&dan_, "GET", q, "", 200, ""},
      {&anna_, "GET", "/api/photos/nothing", "", 404, "照片不存在"},
      {&ben_, "POST", p + "/publish", publishBody, 403, "只有照片的主人可以发布"},
      {&cleo_, "POST", p + "/publish", publishBody, 403, "只有照片的主人可以发布"},
      {&dan_, "POST", p + "/publish", publishBody, 404, "照片不存在"},
      {&anna_, "POST", p + "/publish", R"({"revisionId":")" + private_.revisionId + "\"}", 400,
       "请求参数无效"},
      {&anna_, "POST", p + "/publish", R"({"revisionId":1,"expectedPublishedRevisionId":null})",
       400, "请求参数无效"},
      {&anna_, "POST", p + "/publish",
       R"({"revisionId":")" + private_.revisionId + R"(","expectedPublishedRevisionId":"x"})", 409,
       "照片版本已更新"},
      {&anna_, "POST", p + "/publish", R"({"revisionId":"x","expectedPublishedRevisionId":null})",
       409, "照片版本已更新"},
      {&anna_, "POST", q + "/publish",
       R"({"revisionId":")" + public_.revisionId + R"(","expectedPublishedRevisionId":")" +
           public_.revisionId + "\"}",
       409, "照片版本已更新"},
      {&anna_, "PATCH", p, R"({"visibility":"PUBLIC"})", 400, "只能将照片设为私密"},
      {&ben_, "PATCH", p, R"({"visibility":"PRIVATE"})", 403, "只有照片的主人可以撤回"},
      {&dan_, "PATCH", p, R"({"visibility":"PRIVATE"})", 404, "照片不存在"},
      {&anna_, "PUT", p + "/my-rating", R"({"rating":9})", 400, "评分无效"},
      {&anna_, "PUT", p + "/my-rating", R"({"rating":0})", 400, "评分无效"},
      {&anna_, "PUT", p + "/my-rating", R"({"rating":2.5})", 400, "评分无效"},
      {&anna_, "PUT", p + "/my-rating", R"({"rating":"3"})", 400, "评分无效"},
      {&anna_, "PUT", p + "/my-rating", "{}", 400, "评分无效"},
      {&ben_, "PUT", p + "/my-rating", R"({"rating":5})", 200, ""},
      {&dan_, "GET", p + "/my-rating", "", 404, "照片不存在"},
      {&dan_, "PUT", q + "/my-rating", R"({"rating":null})", 200, ""},
      {&anna_, "POST", p + "/comments", R"({"content":" \u3000\n"})", 400, "评论不能为空"},
      {&anna_, "POST", p + "/comments", R"({"content":")" + std::string(1001, 'a') + "\"}", 400,
       "评论不能超过 1000 字"},
      {&anna_, "POST", p + "/comments",
       "{\"content\":\"" +
           [] {
             std::string text;
             // 1000 characters of three bytes each in UTF-8 are accepted, while 1001 single-byte
             // letters were refused above: the limit counts characters, not bytes.
             for (int i = 0; i < 1000; ++i) {
               text += "字";
             }
             return text;
           }() +
           "\"}",
       201, ""},
      {&dan_, "GET", p + "/comments", "", 404, "照片不存在"},
      {&ben_, "GET", p + "/revisions", "", 403, "无权查看照片版本"},
      {&cleo_, "GET", p + "/revisions", "", 200, ""},
      {&anna_, "GET", p + "/revisions?cursor=%21%21", "", 400, "页码无效"},
      {&anna_, "GET", p + "/download?variant=list", "", 400, "不支持的图片规格"},
      {&anna_, "GET", p + "/download", "", 400, "不支持的图片规格"},
      {&ben_, "GET", p + "/download?variant=original", "", 200, ""},
      {&dan_, "GET", q + "/download?variant=original", "", 403, "无权下载原图"},
      {&dan_, "GET", p + "/download?variant=original", "", 404, "照片不存在"},
  };
  for (const auto& row : cases) {
    // The status and the message are both compared, since several refusals share a status and
    // differ only in their text.
    const auto reply = send(*row.user, row.method, row.path, row.body);
    EXPECT_EQ(reply.status, row.status) << row.method << " " << row.path << " " << row.body;
    EXPECT_EQ(errorOf(reply), row.error) << row.method << " " << row.path;
  }
}

TEST_F(PhotoActionApiTest, PublishingOpensThePicturesAndWithdrawingClosesThem) {
  const std::string p = "/api/photos/" + private_.photoId;
  // The address is built from the revision and stays the same throughout, so each change in its
  // answer comes from publishing or withdrawing.
  const QString hosted =
      harness_->image(1, QString::fromStdString("/revisions/" + private_.revisionId + "/list.jpg"));
  // Without a token the private picture looks as if it did not exist.
  EXPECT_EQ(harness_->probe().get(hosted).status, 404);
  const auto published =
      send(anna_, "POST", p + "/publish",
           R"({"revisionId":")" + private_.revisionId + R"(","expectedPublishedRevisionId":null})");
  ASSERT_EQ(published.status, 200) << published.body.toStdString();
  EXPECT_EQ(published.body.toStdString(),
            R"({"success":true,"publishedRevisionId":")" + private_.revisionId + "\"}");
  // Dan could not open this photo before; publishing is enough to show it to him.
  EXPECT_THAT(send(dan_, "GET", p).body.toStdString(), HasSubstr(R"("visibility":"PUBLIC")"));
  EXPECT_EQ(harness_->probe().get(hosted).status, 200);

  // The second round withdraws a photo that is already private and must get the same answer, so
  // the request can be repeated.
  for (int i = 0; i < 2; ++i) {
    const auto withdrawn = send(anna_, "PATCH", p, R"({"visibility":"PRIVATE"})");
    EXPECT_EQ(withdrawn.status, 200);
    EXPECT_EQ(withdrawn.body.toStdString(), R"({"success":true,"photo":{"id":")" +
                                                private_.photoId + R"(","visibility":"PRIVATE"}})");
  }
  EXPECT_EQ(send(dan_, "GET", p).status, 404);
  // Withdrawing also clears the published revision, so the photo can be published again with null
  // as the expected one.
  EXPECT_THAT(send(anna_, "GET", p).body.toStdString(),
              ::testing::Not(HasSubstr("publishedRevisionId")));
  // An address someone already knows stops working too.
  EXPECT_EQ(harness_->probe().get(hosted).status, 404);
}

TEST_F(PhotoActionApiTest, RatingsAndCommentsAreEachUsersOwnAndKeptAsSent) {
  const std::string p = "/api/photos/" + private_.photoId;
  EXPECT_EQ(send(anna_, "PUT", p + "/my-rating", R"({"rating":4})").body, R"({"myRating":4})");
  // Ben sees the photo but not anna's 4: the endpoint gives only the caller's own rating.
  EXPECT_EQ(send(ben_, "GET", p + "/my-rating").body, R"({"myRating":null})");
  EXPECT_EQ(send(anna_, "GET", p + "/my-rating").body, R"({"myRating":4})");
  // Null is a valid value that removes the rating, unlike a body without "rating", which is
  // refused.
  EXPECT_EQ(send(anna_, "PUT", p + "/my-rating", R"({"rating":null})").body,
            R"({"myRating":null})");
  EXPECT_EQ(send(anna_, "GET", p + "/my-rating").body, R"({"myRating":null})");

  EXPECT_EQ(send(anna_, "POST", p + "/comments", R"({"content":"  第一 "})").status, 201);
  // One millisecond is enough to make the second comment the newer one, as times are kept in
  // milliseconds.
  harness_->clock().advance(std::chrono::milliseconds(1));
  EXPECT_EQ(send(ben_, "POST", p + "/comments", R"({"content":"第二"})").status, 201);
  const std::string listed = send(cleo_, "GET", p + "/comments").body.toStdString();
  const auto second = listed.find("第二");
  const auto first = listed.find("  第一 ");
  // Both finds are checked first because npos is the largest value: with the first comment
  // missing, the comparison below would still hold.
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  // The newer comment comes earlier in the text, so the list runs newest first. The search for the
  // older one included its outer spaces, so those were kept.
  EXPECT_LT(second, first);
  // The time of the first comment, made before the clock moved.
  EXPECT_THAT(listed, HasSubstr(R"("createdAt":"2025-06-15T12:00:00.000Z")"));
}

TEST_F(PhotoActionApiTest, AnOriginalInAnotherFormatKeepsItsBytesAndType) {
  standin::PhotoSeed seed;
  seed.jpeg = standin::makeDemoPhoto(2, 64, 48, 1);
  // The bytes begin like a PNG but hold no picture, so anything that tried to decode or convert
  // them could not give them back unchanged.
  seed.other = standin::OtherOriginal{"\x89PNG\r\n\x1A\n not really", "image/png", "png"};
  const auto photo = standin::seedPhoto((*harness_)->store(), anna_.id, seed);
  const auto original =
      send(anna_, "GET", "/api/photos/" + photo.photoId + "/download?variant=original");
  EXPECT_EQ(original.status, 200);
  // The type comes from what was stored with the original, not from the JPEG seeded beside it.
  EXPECT_EQ(original.header("Content-Type"), "image/png");
  EXPECT_EQ(original.body.toStdString(), seed.other->bytes);
  // Its pictures come from the JPEG rendition.
  auto probe = harness_->probe();
  const auto thumbnail = probe.get(
      harness_->api(QString::fromStdString("/api/files/" + photo.photoId + "/thumbnail.jpg")),
      support::imageHeaders(tokens_[anna_.id]));
  EXPECT_EQ(thumbnail.status, 200);
  // A JPEG file starts with these three bytes, so the thumbnail cannot be the other original
  // passed through.
  EXPECT_TRUE(thumbnail.body.startsWith("\xFF\xD8\xFF"));
}

} // namespace
