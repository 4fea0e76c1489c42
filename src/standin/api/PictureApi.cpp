/*
 * Serves stored JPEG pictures over two GET routes. Each handler first settles the variant, then
 * resolves a revision inside one store read, where completeTarget adds its photo and the user's
 * right. The filled Target goes to answer, which decides between a refusal and the picture. The
 * bytes are fetched after that read has ended, so only the records and the right come from the
 * same read.
 */
#include "standin/api/PictureApi.hpp"

#include "standin/auth/CloudAccess.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Pictures.hpp"

namespace standin {

namespace {

constexpr std::string_view notFound = "照片不存在";

// An empty revision or photo means "not found" to answer. The right stays None for a caller
// without a user.
struct Target {
  std::optional<RevisionRecord> revision;
  std::optional<PhotoRecord> photo;
  Right right = Right::None;
};

Reply answer(Store& store, const User* user, const Target& target, Variant variant) {
  if (!target.revision || !target.photo) {
    // Whether it exists is nobody's business before they sign in.
    return user ? Reply::error(404, notFound) : Reply::error(401, "请先登录");
  }
  const bool published = target.photo->publishedRevisionId == target.revision->id;
  if (!published) {
    if (!user) {
      return Reply::error(401, "请先登录");
    }
    const Right needed =
        target.revision->id == target.photo->currentRevisionId ? Right::See : Right::Manage;
    // Zero means the right is enough. A 404 carries the same text as a photo that does not exist,
    // so the reply does not tell the two apart.
    if (const int status = refusalStatus(target.right, needed)) {
      return Reply::error(status, status == 403 ? "无权查看此版本" : notFound);
    }
  }
  // Tested after the rights, so only callers who may see the revision learn that it is unfinished.
  if (target.revision->processingStatus != ProcessingStatus::Ready) {
    return Reply::error(404, "照片尚未处理完成");
  }
  auto bytes = pictureBytes(store, target.revision->id, variant);
  if (!bytes) {
    return Reply::error(404, notFound);
  }
  Reply reply = Reply::bytes(200, "image/jpeg", std::move(*bytes));
  // Shared caches may keep a published picture for 86400 seconds, one day. Any other depends on
  // the caller's right, so only the caller's own cache may hold it, for an hour.
  reply.headers.push_back(
      {"Cache-Control", published ? "public, max-age=86400" : "private, max-age=3600"});
  return reply;
}

// Fills the photo and the user's right on it once the revision is known.
void completeTarget(Database& database, const User* user, Target& target) {
  if (!target.revision) {
    return;
  }
  target.photo = findPhoto(database, target.revision->photoId);
  if (target.photo && user) {
    target.right = photoRight(database, std::string_view(user->id), target.photo->id);
  }
}

Reply revisionFile(Store& store, const Request& request, const User* user) {
  const auto name = request.queryValue("variant");
  // Keeps a missing name (Detail) apart from an unknown one, which leaves the optional empty and
  // ends in the 400.
  const auto variant = name ? variantNamed(*name) : std::optional<Variant>(Variant::Detail);
  if (!variant) {
    return Reply::error(400, "不支持的图片规格");
  }
  const auto target = store.read([&](Database& database) {
    Target found;
    found.revision = findRevision(database, request.param("revision"));
    completeTarget(database, user, found);
    return found;
  });
  return answer(store, user, target, *variant);
}

Reply currentFile(Store& store, const Request& request, const User* user) {
  std::string_view name = request.param("file");
  if (!name.ends_with(".jpg")) {
    return Reply::error(404, notFound);
  }
  // Drops the four characters of ".jpg" that the test above has proved present: "list.jpg" becomes
  // "list".
  name.remove_suffix(4);
  const auto variant = variantNamed(name);
  if (!variant) {
    return Reply::error(400, "不支持的图片规格");
  }
  const auto target = store.read([&](Database& database) {
    Target found;
    // An unknown photo leaves the revision empty, so completeTarget returns at once and answer
    // refuses.
    if (const auto photo = findPhoto(database, request.param("photo"))) {
      found.revision = findRevision(database, photo->currentRevisionId);
    }
    completeTarget(database, user, found);
    return found;
  });
  return answer(store, user, target, *variant);
}

} // namespace

void addPictureRoutes(Router& router, Store& store) {
  router.addOptionallyAuthenticated("GET", "/api/photo-revisions/{revision}/file",
                                    [&store](const Request& request, const User* user) {
                                      return revisionFile(store, request, user);
                                    });
  router.addOptionallyAuthenticated("GET", "/api/files/{photo}/{file}",
                                    [&store](const Request& request, const User* user) {
                                      return currentFile(store, request, user);
                                    });
}

} // namespace standin
