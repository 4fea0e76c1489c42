/*
 * Turns the service's JSON into records, one `read` overload per type, and words a revision's
 * operation for display. The overloads nest through the codec: a page asks for a vector of
 * revisions, each revision for its asset, and a comment for its author, so an error deep inside
 * ends the outermost read. Members are assigned one at a time as they are read, so a record whose
 * read threw is half filled and must be dropped.
 */
#include "pelorin/cloud/CloudRecords.hpp"

#include "ostrel/base/Json.hpp"

namespace pelorin {

std::string CloudRevision::title() const {
  if (operation == "EDIT") {
    return "编辑";
  }
  if (operation == "REPLACE") {
    return "替换";
  }
  if (operation == "LEGACY" || operation == "UPLOAD") {
    return "原图";
  }
  // The comparisons above are exact, so an operation unknown here gets this general name instead
  // of an error.
  return "照片版本";
}

void read(ostrel::JsonValue in, MemoryLink& link) {
  const ostrel::JsonObject object = in.asObject();
  link.id = object.require<std::string>("id");
  link.url = object.require<std::string>("url");
  link.isExpired = object.require<bool>("isExpired");
  link.isRevoked = object.require<bool>("isRevoked");
  link.isQuotaExceeded = object.require<bool>("isQuotaExceeded");
  link.expiresAt = object.optional<std::string>("expiresAt");
  link.password = object.require<bool>("password");
  link.requireAuth = object.require<bool>("requireAuth");
  link.photoId = object.optional<std::string>("photoId");
  link.accessCount = object.require<std::int64_t>("accessCount");
}

void read(ostrel::JsonValue in, CloudRevision::Asset& asset) {
  const ostrel::JsonObject object = in.asObject();
  asset.width = object.optional<std::int64_t>("width");
  asset.height = object.optional<std::int64_t>("height");
  // Dimensions may be missing, but one asset without `fileSize` fails its revision and with it the
  // whole page.
  asset.fileSize = object.require<std::int64_t>("fileSize");
}

void read(ostrel::JsonValue in, CloudRevision& revision) {
  const ostrel::JsonObject object = in.asObject();
  revision.id = object.require<std::string>("id");
  revision.operation = object.require<std::string>("operation");
  revision.processingStatus = object.require<std::string>("processingStatus");
  revision.createdAt = object.require<std::string>("createdAt");
  revision.asset = object.require<CloudRevision::Asset>("asset");
}

void read(ostrel::JsonValue in, RevisionPage& page) {
  const ostrel::JsonObject object = in.asObject();
  page.revisions = object.require<std::vector<CloudRevision>>("revisions");
  page.nextCursor = object.optional<std::string>("nextCursor");
}

void read(ostrel::JsonValue in, PhotoComment::Author& author) {
  const ostrel::JsonObject object = in.asObject();
  author.name = object.optional<std::string>("name");
  author.username = object.optional<std::string>("username");
}

void read(ostrel::JsonValue in, PhotoComment& comment) {
  const ostrel::JsonObject object = in.asObject();
  comment.id = object.require<std::string>("id");
  comment.content = object.require<std::string>("content");
  comment.user = object.require<PhotoComment::Author>("user");
}

} // namespace pelorin
