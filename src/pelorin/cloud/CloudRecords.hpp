#pragma once

// The records the cloud actions read from the service's answers: a memory's share links, a
// photo's revisions and the pages they come in, and comments with their authors. They are only
// ever read (never sent or stored), through the one JSON codec: keys are the field names,
// unknown keys are ignored, an optional field takes a missing key or null, and a missing required
// key or a value of another type (3.5 where a whole number belongs) fails the whole answer with
// ostrel::JsonError. Ids and timestamps stay text, as received.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
class JsonValue;
}

namespace pelorin {

// One share link of a memory.
struct MemoryLink {
  std::string id;
  // As the service gives it.
  std::string url;
  bool isExpired = false;
  bool isRevoked = false;
  bool isQuotaExceeded = false;
  // The end of the validity period (FeedCard::parseDate reads it); none for a link without end.
  std::optional<std::string> expiresAt;
  // The link is protected by a password.
  bool password = false;
  // Visitors must be signed in.
  bool requireAuth = false;
  std::optional<std::string> photoId;
  std::int64_t accessCount = 0;
};

// One revision of a cloud photo.
struct CloudRevision {
  struct Asset {
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::int64_t fileSize = 0;
  };

  std::string id;
  // "EDIT", "REPLACE", "UPLOAD", "LEGACY" or whatever else the service says.
  std::string operation;
  // The service's processing state of the revision's file ("READY", "FAILED", …).
  std::string processingStatus;
  std::string createdAt;
  Asset asset;

  // The name users see, by the exact operation: "编辑", "替换", "原图" for an upload or a legacy
  // revision, "照片版本" for anything else (also "edit" in lower case).
  std::string title() const;
};

// One page of a photo's revisions, in the service's order.
struct RevisionPage {
  std::vector<CloudRevision> revisions;
  // The next page's cursor; none on the last page.
  std::optional<std::string> nextCursor;
};

// One comment on a cloud photo.
struct PhotoComment {
  struct Author {
    std::optional<std::string> name;
    std::optional<std::string> username;
  };

  std::string id;
  std::string content;
  Author user;
};

void read(ostrel::JsonValue in, MemoryLink& link);
void read(ostrel::JsonValue in, CloudRevision::Asset& asset);
void read(ostrel::JsonValue in, CloudRevision& revision);
void read(ostrel::JsonValue in, RevisionPage& page);
void read(ostrel::JsonValue in, PhotoComment::Author& author);
void read(ostrel::JsonValue in, PhotoComment& comment);

} // namespace pelorin
