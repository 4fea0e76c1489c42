/*
 * Serves the requests on a single photo: showing, publishing, withdrawing, rating, commenting,
 * listing revisions and downloading. A handler first checks its body or query, if it uses one, so
 * that bad input is answered before the database is touched. It then enters one store.read or
 * store.write call, where refusedPhoto decides whether the user may go on, and only after that
 * reads or changes the photo. Keeping the check and the work in the same call means a handler acts
 * on the photo it has just checked. The JSON reply is built inside that call as well, except in
 * the download, which fetches the file's bytes after the database read has ended.
 */
#include "standin/api/PhotoActionApi.hpp"

#include "standin/api/KeysetCursor.hpp"
#include "standin/api/QueryParams.hpp"
#include "standin/auth/CloudAccess.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Json.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Objects.hpp"
#include "standin/store/Pictures.hpp"
#include "standin/store/Reactions.hpp"

#include <algorithm>
#include <limits>

namespace standin {

namespace {

constexpr std::string_view notFound = "照片不存在";
constexpr std::string_view badBody = "请求参数无效";
// The page size; the query asks for one row more than this to learn whether another page follows.
constexpr std::int64_t revisionsPerPage = 10;
// Counted in characters, not bytes. The reply text in postComment repeats the number, so the two
// must change together.
constexpr std::size_t maxCommentCharacters = 1000;

// The reply refusing `user` a photo that needs `needed`, or nothing when they may go on.
std::optional<Reply> refusedPhoto(Database& database, const User& user, std::string_view photoId,
                                  Right needed, std::string_view forbidden) {
  // The right the user has on the photo is weighed against the right needed; 0 means no refusal.
  const int status =
      refusalStatus(photoRight(database, std::string_view(user.id), photoId), needed);
  if (status == 0) {
    return std::nullopt;
  }
  // Only a 403 carries the caller's own text; other refusals say that the photo does not exist.
  // Callers that need no more than Right::See pass notFound for both cases, so their wording is
  // the same either way.
  return Reply::error(status, status == 403 ? forbidden : notFound);
}

Reply photo(Store& store, const Request& request, const User& user) {
  return store.read([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::See, notFound)) {
      return std::move(*refused);
    }
    // Dereferenced below without a test, which relies on the refusal above having ended the
    // request for an id that has no photo.
    const auto found = findPhoto(database, id);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "id");
                         writeString(writer, found->id);
                         writeKey(writer, "userId");
                         writeString(writer, found->userId);
                         writeKey(writer, "visibility");
                         writeString(writer, nameOf(found->visibility));
                         writeKey(writer, "currentRevisionId");
                         writeString(writer, found->currentRevisionId);
                         writeOptional(writer, "publishedRevisionId", found->publishedRevisionId);
                         writer.EndObject();
                       }));
  });
}

// Publishing works as a compare-and-set: the client names the revision it wants public and the one
// it believes is public now, and the change goes ahead only if both still agree with the photo.
// Checks and changes share one write call, so the comparison and the update belong to the same
// step.
Reply publish(Store& store, const Request& request, const User& user) {
  const auto body = parseJsonObject(request.body);
  if (!body) {
    return Reply::error(400, badBody);
  }
  const auto revisionId = stringMember(*body, "revisionId");
  // The key must be present even when nothing has been published yet. Null states that
  // expectation, while a missing key says nothing and is refused with 400, as is a value that is
  // neither null nor text.
  const auto expected = body->FindMember("expectedPublishedRevisionId");
  if (!revisionId || expected == body->MemberEnd() ||
      !(expected->value.IsNull() || expected->value.IsString())) {
    return Reply::error(400, badBody);
  }
  const std::optional<std::string> expectedId =
      expected->value.IsString() ? std::optional<std::string>(expected->value.GetString())
                                 : std::nullopt;
  const Millis now = store.now();
  return store.write([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::Manage, "只有照片的主人可以发布")) {
      return std::move(*refused);
    }
    const auto found = findPhoto(database, id);
    // Only the owner publishes; an organization's manager sees the photo but may not.
    if (found->userId != user.id) {
      return Reply::error(403, "只有照片的主人可以发布");
    }
    const auto revision = findRevision(database, *revisionId);
    // Any one mismatch gives 409. Say r2 is current, READY and private with nothing published: a
    // request with r2 and null passes. Sent again unchanged, it fails, because r2 is now the
    // published revision where null was expected, and the photo is no longer private. The test for
    // a missing revision stands before the status test, which dereferences it.
    if (*revisionId != found->currentRevisionId || expectedId != found->publishedRevisionId ||
        !revision || revision->processingStatus != ProcessingStatus::Ready ||
        found->visibility != Visibility::Private) {
      return Reply::error(409, "照片版本已更新");
    }
    // The old revision's pictures are closed before the new one's are opened. If both ids are the
    // same, this order leaves the pictures public; the reverse would end with them hidden.
    if (found->publishedRevisionId) {
      setPicturesPublic(database, *found->publishedRevisionId, false);
    }
    setPublishedRevision(database, id, std::string_view(*revisionId), now);
    setPicturesPublic(database, *revisionId, true);
    setVisibility(database, id, Visibility::Public);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "success");
                         writer.Bool(true);
                         writeKey(writer, "publishedRevisionId");
                         writeString(writer, *revisionId);
                         writer.EndObject();
                       }));
  });
}

// Takes a photo back from the public. The steps can be repeated: a second request finds no
// published revision, skips the pictures, writes the same private state again and answers 200.
Reply withdraw(Store& store, const Request& request, const User& user) {
  const auto body = parseJsonObject(request.body);
  if (!body) {
    return Reply::error(400, badBody);
  }
  // A missing visibility compares unequal as well, so it gets the same 400 as any value other than
  // PRIVATE. Making a photo public goes through publish, which checks the revision.
  if (stringMember(*body, "visibility") != std::optional<std::string>("PRIVATE")) {
    return Reply::error(400, "只能将照片设为私密");
  }
  return store.write([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::Manage, "只有照片的主人可以撤回")) {
      return std::move(*refused);
    }
    const auto found = findPhoto(database, id);
    if (found->userId != user.id) {
      return Reply::error(403, "只有照片的主人可以撤回");
    }
    if (found->publishedRevisionId) {
      setPicturesPublic(database, *found->publishedRevisionId, false);
    }
    // Clearing the published revision means that the next publish has to expect null.
    setPublishedRevision(database, id, std::nullopt, 0);
    setVisibility(database, id, Visibility::Private);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "success");
                         writer.Bool(true);
                         writeKey(writer, "photo");
                         writer.StartObject();
                         writeKey(writer, "id");
                         writeString(writer, found->id);
                         writeKey(writer, "visibility");
                         // Written as a literal because found was read before the change and may
                         // still carry the earlier visibility.
                         writeString(writer, "PRIVATE");
                         writer.EndObject();
                         writer.EndObject();
                       }));
  });
}

// Having no rating is written as an explicit null, so the key is there in both cases. Reading and
// writing a rating share this form.
std::string ratingJson(std::optional<int> rating) {
  return writeJson([&](JsonWriter& writer) {
    writer.StartObject();
    writeKey(writer, "myRating");
    if (rating) {
      writer.Int(*rating);
    } else {
      writer.Null();
    }
    writer.EndObject();
  });
}

Reply readRating(Store& store, const Request& request, const User& user) {
  return store.read([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::See, notFound)) {
      return std::move(*refused);
    }
    return Reply::json(200, ratingJson(ratingOf(database, id, user.id)));
  });
}

// Sets the user's own rating. A null travels on as an empty optional, whereas a missing key is an
// error, so a body that forgot the rating cannot pass for one that sends null. Being able to see
// the photo is enough to rate it.
Reply writeRating(Store& store, const Request& request, const User& user) {
  const auto body = parseJsonObject(request.body);
  if (!body) {
    return Reply::error(400, badBody);
  }
  const auto value = body->FindMember("rating");
  std::optional<int> rating;
  if (value == body->MemberEnd()) {
    return Reply::error(400, "评分无效");
  }
  if (!value->value.IsNull()) {
    // The type is tested before the value is fetched, and the range is tested at 64 bits before
    // narrowing. 5 passes; 6, 4.5 and the text "4" do not. 4294967297 is refused here, where a
    // cast to a 32-bit int first could have turned it into 1.
    if (!value->value.IsInt64() || value->value.GetInt64() < 1 || value->value.GetInt64() > 5) {
      return Reply::error(400, "评分无效");
    }
    rating = static_cast<int>(value->value.GetInt64());
  }
  return store.write([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::See, notFound)) {
      return std::move(*refused);
    }
    setRating(database, id, user.id, rating);
    return Reply::json(200, ratingJson(rating));
  });
}

// Writes one comment as an object; shared by the listing and by the reply to a new comment, so
// both show the same shape. The author's object is written even if it ends up with neither name.
void writeComment(JsonWriter& writer, const CommentRecord& comment) {
  writer.StartObject();
  writeKey(writer, "id");
  writeString(writer, comment.id);
  writeKey(writer, "content");
  writeString(writer, comment.content);
  writeKey(writer, "createdAt");
  writeString(writer, formatTimestamp(comment.createdAt));
  writeKey(writer, "user");
  writer.StartObject();
  writeOptional(writer, "name", comment.userName);
  writeOptional(writer, "username", comment.username);
  writer.EndObject();
  writer.EndObject();
}

Reply readComments(Store& store, const Request& request, const User& user) {
  return store.read([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::See, notFound)) {
      return std::move(*refused);
    }
    // The order is the one commentsOf returns, and the whole result is written without paging.
    const auto comments = commentsOf(database, id);
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "comments");
                         writer.StartArray();
                         for (const auto& comment : comments) {
                           writeComment(writer, comment);
                         }
                         writer.EndArray();
                         writer.EndObject();
                       }));
  });
}

Reply postComment(Store& store, const Request& request, const User& user) {
  const auto body = parseJsonObject(request.body);
  if (!body) {
    return Reply::error(400, badBody);
  }
  const auto content = stringMember(*body, "content");
  if (!content) {
    return Reply::error(400, badBody);
  }
  // Trimming serves only this test. The length check and the stored comment use the text as sent,
  // so surrounding spaces count: 1,000 characters pass and 1,001 are refused, even if the last one
  // is a space.
  if (trimmedSpace(*content).empty()) {
    return Reply::error(400, "评论不能为空");
  }
  if (characterCount(*content) > maxCommentCharacters) {
    return Reply::error(400, "评论不能超过 1000 字");
  }
  const Millis now = store.now();
  return store.write([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::See, notFound)) {
      return std::move(*refused);
    }
    // The new comment is read back by the id that addComment returns, which supplies the author's
    // names for the reply along with the stored text and time.
    const auto comment = findComment(database, addComment(database, id, user.id, *content, now));
    return Reply::json(201, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "comment");
                         writeComment(writer, *comment);
                         writer.EndObject();
                       }));
  });
}

Reply revisions(Store& store, const Request& request, const User& user) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  // Stays empty for the first page. A cursor that placeOf cannot read is refused rather than
  // treated as a fresh start.
  std::optional<KeysetPlace> after;
  if (const auto cursor = params->text("cursor")) {
    after = placeOf(*cursor);
    if (!after) {
      return Reply::error(400, "页码无效");
    }
  }
  return store.read([&](Database& database) {
    const std::string_view id = request.param("id");
    if (auto refused = refusedPhoto(database, user, id, Right::Manage, "无权查看照片版本")) {
      return std::move(*refused);
    }
    std::vector<RevisionRecord> found;
    // Continues after the last row of the previous page instead of counting an offset, so
    // revisions added meanwhile do not shift the pages. With a cursor at time 500 and id "b", the
    // next page takes rows older than 500 and those at 500 whose id sorts before "b". The
    // condition must match the ORDER BY, or rows would be skipped or repeated.
    const std::string select =
        "SELECT id FROM revisions WHERE photo_id = ?" +
        std::string(after ? " AND (created_at < ? OR (created_at = ? AND id < ?))" : "") +
        " ORDER BY created_at DESC, id DESC LIMIT ?";
    std::vector<SqlValue> bound{id};
    if (after) {
      // The placeholders are filled by position: photo id, the time twice, the key, and last the
      // limit. Without a cursor only the photo id and the limit are bound.
      bound.insert(bound.end(), {after->at, after->at, std::string_view(after->key)});
    }
    bound.emplace_back(revisionsPerPage + 1);
    std::vector<std::string> ids;
    // The ids are gathered first, so findRevision runs its lookups after the listing has finished
    // and not inside its row callback.
    database.run(select, bound, [&](const SqlRow& row) { ids.push_back(row.text(0)); });
    for (const auto& revisionId : ids) {
      found.push_back(*findRevision(database, revisionId));
    }
    // Must be worked out before the cut. With 11 rows found there is more and the list shrinks to
    // 10; with exactly 10 there is no further page and no cursor is written.
    const bool more = found.size() > static_cast<std::size_t>(revisionsPerPage);
    found.resize(std::min(found.size(), static_cast<std::size_t>(revisionsPerPage)));
    return Reply::json(200, writeJson([&](JsonWriter& writer) {
                         writer.StartObject();
                         writeKey(writer, "revisions");
                         writer.StartArray();
                         for (const auto& revision : found) {
                           writer.StartObject();
                           writeKey(writer, "id");
                           writeString(writer, revision.id);
                           writeKey(writer, "operation");
                           writeString(writer, nameOf(revision.operation));
                           writeKey(writer, "processingStatus");
                           writeString(writer, nameOf(revision.processingStatus));
                           writeKey(writer, "createdAt");
                           writeString(writer, formatTimestamp(revision.createdAt));
                           writeKey(writer, "asset");
                           writer.StartObject();
                           // The size in pixels is given only when both sides are known to be
                           // above zero; the file size is written regardless.
                           if (revision.width > 0 && revision.height > 0) {
                             writeKey(writer, "width");
                             writer.Int(revision.width);
                             writeKey(writer, "height");
                             writer.Int(revision.height);
                           }
                           writeKey(writer, "fileSize");
                           writer.Int64(revision.fileSize);
                           writer.EndObject();
                           writer.EndObject();
                         }
                         writer.EndArray();
                         if (more) {
                           writeKey(writer, "nextCursor");
                           // Names the last revision shown, not the extra one that was cut off, so
                           // the next page begins with that extra one. A further page implies ten
                           // rows here, so back() has an element.
                           writeString(writer, cursorOf({found.back().createdAt, found.back().id}));
                         }
                         writer.EndObject();
                       }));
  });
}

Reply download(Store& store, const Request& request, const User& user) {
  const auto params = QueryParams::parse(request.query);
  if (!params) {
    return malformedQuery();
  }
  // A request without a variant fails this comparison too, so the client has to ask for the
  // original by name.
  if (params->text("variant") != std::optional<std::string_view>("original")) {
    return Reply::error(400, "不支持的图片规格");
  }
  // These two carry the outcome out of the read: either a refusal or the object to send. If
  // neither is set, the object was not found, and that ends in the 404 further down.
  std::optional<Reply> refused;
  std::optional<StoredObject> original;
  store.read([&](Database& database) {
    const std::string_view id = request.param("id");
    refused = refusedPhoto(database, user, id, Right::See, notFound);
    if (refused) {
      return;
    }
    // Seeing the photo does not give a right to its original; a user who sees it without holding
    // it gets 403.
    if (!holdsPhoto(database, user.id, id)) {
      refused = Reply::error(403, "无权下载原图");
      return;
    }
    const auto photo = findPhoto(database, id);
    const auto revision = findRevision(database, photo->currentRevisionId);
    if (!revision || revision->processingStatus != ProcessingStatus::Ready) {
      refused = Reply::error(404, "照片尚未处理完成");
      return;
    }
    original = findObject(database, revision->objectKey);
  });
  if (refused) {
    return std::move(*refused);
  }
  // Reading the file happens outside the database read, so a large original does not prolong it.
  // An object record that is missing and a blob that cannot be read both leave bytes empty.
  auto bytes = original ? store.blobs().read(original->blob) : std::nullopt;
  if (!bytes) {
    return Reply::error(404, notFound);
  }
  return Reply::bytes(200, original->contentType, std::move(*bytes));
}

} // namespace

void addPhotoActionRoutes(Router& router, Store& store) {
  // Adapts plain handler functions to the router's callback form. The handler pointer is copied
  // into the callback, but the store is held by reference and must outlive the routes. The
  // handlers fetch the photo by the parameter name "id", so a pattern registered here has to
  // contain {id}.
  const auto route = [&router, &store](std::string method, std::string pattern,
                                       Reply (*handler)(Store&, const Request&, const User&)) {
    router.addAuthenticated(std::move(method), std::move(pattern),
                            [&store, handler](const Request& request, const User& user) {
                              return handler(store, request, user);
                            });
  };
  route("GET", "/api/photos/{id}", photo);
  route("PATCH", "/api/photos/{id}", withdraw);
  route("POST", "/api/photos/{id}/publish", publish);
  route("GET", "/api/photos/{id}/my-rating", readRating);
  route("PUT", "/api/photos/{id}/my-rating", writeRating);
  route("GET", "/api/photos/{id}/comments", readComments);
  route("POST", "/api/photos/{id}/comments", postComment);
  route("GET", "/api/photos/{id}/revisions", revisions);
  route("GET", "/api/photos/{id}/download", download);
}

} // namespace standin
