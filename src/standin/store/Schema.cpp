#include "standin/store/Schema.hpp"

#include "standin/base/Database.hpp"
#include "standin/base/Error.hpp"

#include <array>
#include <string_view>

namespace standin {

namespace {

// Times are milliseconds since the Unix epoch. Every later endpoint adds its tables as a new
// entry at the end; entries already released never change.
constexpr std::array<std::string_view, 8> migrations = {
    R"sql(
    CREATE TABLE settings(
      name TEXT PRIMARY KEY,
      value BLOB NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE users(
      id TEXT PRIMARY KEY,
      email TEXT NOT NULL,
      email_key TEXT NOT NULL UNIQUE,
      name TEXT,
      password TEXT NOT NULL,
      disabled INTEGER NOT NULL DEFAULT 0 CHECK(disabled IN (0, 1)),
      created_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE tokens(
      hash BLOB PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      created_at INTEGER NOT NULL,
      expires_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE INDEX tokens_by_user ON tokens(user_id);
    CREATE INDEX tokens_by_expiry ON tokens(expires_at);
    CREATE TABLE login_failures(
      email_key TEXT NOT NULL,
      at INTEGER NOT NULL
    );
    CREATE INDEX login_failures_by_key ON login_failures(email_key, at);
    CREATE TABLE organizations(
      id TEXT PRIMARY KEY,
      name TEXT NOT NULL,
      description TEXT,
      created_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE memberships(
      id TEXT PRIMARY KEY,
      organization_id TEXT NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      role TEXT NOT NULL CHECK(role IN ('OWNER', 'ADMIN', 'EDITOR', 'VIEWER')),
      status TEXT NOT NULL CHECK(status IN ('ACTIVE', 'PENDING', 'SUSPENDED')),
      created_at INTEGER NOT NULL,
      UNIQUE(organization_id, user_id)
    ) WITHOUT ROWID;
    CREATE INDEX memberships_by_user ON memberships(user_id);
    CREATE TABLE notifications(
      id TEXT PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      title TEXT NOT NULL,
      body TEXT,
      created_at INTEGER NOT NULL,
      read_at INTEGER
    ) WITHOUT ROWID;
    CREATE INDEX notifications_by_user ON notifications(user_id, created_at);
    CREATE TABLE objects(
      key TEXT PRIMARY KEY,
      blob TEXT NOT NULL,
      content_type TEXT NOT NULL,
      size INTEGER NOT NULL,
      width INTEGER NOT NULL,
      height INTEGER NOT NULL,
      public INTEGER NOT NULL DEFAULT 0 CHECK(public IN (0, 1)),
      created_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    )sql",
    R"sql(
    CREATE TABLE login_failures_by_address(
      address TEXT NOT NULL,
      at INTEGER NOT NULL
    );
    CREATE INDEX login_failures_by_address_key ON login_failures_by_address(address, at);
    )sql",
    // The cloud library: photos with their revisions (each revision's picture is the stored
    // object "revisions/<id>/original.jpg"), memories and the ordered photos of each. A photo
    // and its current revision point at each other, so those references are checked at commit.
    R"sql(
    ALTER TABLE users ADD COLUMN username TEXT;
    CREATE UNIQUE INDEX users_by_username ON users(username) WHERE username IS NOT NULL;
    CREATE TABLE photos(
      id TEXT PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      filename TEXT NOT NULL,
      title TEXT,
      description TEXT,
      taken_at INTEGER,
      city TEXT,
      visibility TEXT NOT NULL CHECK(visibility IN ('PRIVATE', 'SHARED', 'PUBLIC')),
      current_revision_id TEXT NOT NULL
        REFERENCES revisions(id) DEFERRABLE INITIALLY DEFERRED,
      published_revision_id TEXT
        REFERENCES revisions(id) ON DELETE SET NULL DEFERRABLE INITIALLY DEFERRED,
      created_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE INDEX photos_by_user ON photos(user_id, created_at);
    CREATE TABLE revisions(
      id TEXT PRIMARY KEY,
      photo_id TEXT NOT NULL REFERENCES photos(id) ON DELETE CASCADE,
      operation TEXT NOT NULL CHECK(operation IN ('EDIT', 'REPLACE', 'UPLOAD', 'LEGACY')),
      processing_status TEXT NOT NULL CHECK(processing_status IN ('READY', 'PROCESSING', 'FAILED')),
      created_at INTEGER NOT NULL,
      width INTEGER NOT NULL,
      height INTEGER NOT NULL,
      file_size INTEGER NOT NULL,
      object_key TEXT NOT NULL
    ) WITHOUT ROWID;
    CREATE INDEX revisions_by_photo ON revisions(photo_id, created_at);
    CREATE TABLE memories(
      id TEXT PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      organization_id TEXT REFERENCES organizations(id) ON DELETE CASCADE,
      title TEXT NOT NULL,
      description TEXT,
      visibility TEXT NOT NULL CHECK(visibility IN ('PRIVATE', 'SHARED', 'PUBLIC')),
      time_start INTEGER,
      main_city TEXT,
      main_country TEXT,
      main_address TEXT,
      cover_photo_id TEXT REFERENCES photos(id) ON DELETE SET NULL,
      is_auto_generated INTEGER CHECK(is_auto_generated IN (0, 1)),
      user_customized INTEGER CHECK(user_customized IN (0, 1)),
      system_day_album INTEGER CHECK(system_day_album IN (0, 1)),
      created_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE INDEX memories_by_user ON memories(user_id, created_at);
    CREATE INDEX memories_by_organization ON memories(organization_id);
    CREATE TABLE memory_photos(
      memory_id TEXT NOT NULL REFERENCES memories(id) ON DELETE CASCADE,
      position INTEGER NOT NULL,
      photo_id TEXT NOT NULL REFERENCES photos(id) ON DELETE CASCADE,
      PRIMARY KEY(memory_id, position),
      UNIQUE(memory_id, photo_id)
    ) WITHOUT ROWID;
    CREATE INDEX memory_photos_by_photo ON memory_photos(photo_id);
    )sql",
    // The feeds: when each photo was published (the square's order, newest first; photos
    // published before this knew no time count from their published revision), and the orders
    // of the square's public memories and of a user's memories.
    R"sql(
    ALTER TABLE photos ADD COLUMN published_at INTEGER;
    UPDATE photos SET published_at =
      (SELECT created_at FROM revisions WHERE revisions.id = photos.published_revision_id)
      WHERE published_revision_id IS NOT NULL;
    CREATE INDEX photos_by_publication ON photos(published_at, id)
      WHERE published_revision_id IS NOT NULL;
    CREATE INDEX memories_by_visibility ON memories(visibility, created_at);
    CREATE INDEX memories_by_user_time ON memories(user_id, time_start);
    )sql",
    // The automatic reviews of photos: one set per photo, made on its first read, holding the
    // reply's photo id and its rows in order, each row's texts exactly as the reply sends them.
    R"sql(
    CREATE TABLE review_sets(
      photo_id TEXT PRIMARY KEY REFERENCES photos(id) ON DELETE CASCADE,
      reply_id TEXT NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE reviews(
      set_photo_id TEXT NOT NULL REFERENCES review_sets(photo_id) ON DELETE CASCADE,
      position INTEGER NOT NULL,
      id TEXT NOT NULL,
      photo_id TEXT NOT NULL,
      created_at TEXT NOT NULL,
      assistant_name TEXT NOT NULL,
      template_config TEXT,
      rating INTEGER,
      title TEXT,
      description TEXT,
      commentary TEXT,
      technical_advice TEXT,
      full_response TEXT,
      applied_fields TEXT,
      PRIMARY KEY(set_photo_id, position)
    ) WITHOUT ROWID;
    )sql",
    // Each user's own rating of a photo, and the comments on photos.
    R"sql(
    CREATE TABLE photo_ratings(
      photo_id TEXT NOT NULL REFERENCES photos(id) ON DELETE CASCADE,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      rating INTEGER NOT NULL CHECK(rating BETWEEN 1 AND 5),
      PRIMARY KEY(photo_id, user_id)
    ) WITHOUT ROWID;
    CREATE TABLE photo_comments(
      id TEXT PRIMARY KEY,
      photo_id TEXT NOT NULL REFERENCES photos(id) ON DELETE CASCADE,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      content TEXT NOT NULL,
      created_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE INDEX photo_comments_by_photo ON photo_comments(photo_id, created_at);
    )sql",
    // The share links of memories: a random token in the address, the password only as its
    // hash, the visits counted against an optional limit.
    R"sql(
    CREATE TABLE share_links(
      sequence INTEGER PRIMARY KEY,
      id TEXT NOT NULL UNIQUE,
      memory_id TEXT NOT NULL REFERENCES memories(id) ON DELETE CASCADE,
      token TEXT NOT NULL UNIQUE,
      require_auth INTEGER NOT NULL CHECK(require_auth IN (0, 1)),
      password_hash TEXT,
      expires_at INTEGER,
      revoked INTEGER NOT NULL CHECK(revoked IN (0, 1)),
      access_count INTEGER NOT NULL,
      access_limit INTEGER,
      created_at INTEGER NOT NULL
    );
    CREATE INDEX share_links_by_memory ON share_links(memory_id, created_at);
    )sql",
    // Uploads: sessions grouping a client's attempts; one attempt per (user, client upload id)
    // holding the photo id it will become, its resume token only as a SHA-256, whether its
    // bytes arrived and, once confirmed, its revision; and each user's storage limit (0 = none)
    // and bytes used.
    R"sql(
    CREATE TABLE upload_sessions(
      id TEXT PRIMARY KEY,
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      created_at INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE upload_attempts(
      user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      client_upload_id TEXT NOT NULL,
      photo_id TEXT NOT NULL UNIQUE,
      session_id TEXT NOT NULL REFERENCES upload_sessions(id) ON DELETE CASCADE,
      object_key TEXT NOT NULL UNIQUE,
      file_name TEXT NOT NULL,
      file_size INTEGER NOT NULL,
      token_hash BLOB NOT NULL UNIQUE,
      token_expires_at INTEGER NOT NULL,
      transferred INTEGER NOT NULL DEFAULT 0 CHECK(transferred IN (0, 1)),
      revision_id TEXT,
      created_at INTEGER NOT NULL,
      PRIMARY KEY(user_id, client_upload_id)
    ) WITHOUT ROWID;
    CREATE TABLE storage_accounts(
      user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
      storage_limit INTEGER NOT NULL DEFAULT 0 CHECK(storage_limit >= 0),
      storage_used INTEGER NOT NULL DEFAULT 0 CHECK(storage_used >= 0)
    ) WITHOUT ROWID;
    )sql",
};

} // namespace

int currentSchemaVersion() {
  return static_cast<int>(migrations.size());
}

void migrate(Database& database) {
  const int found = database.userVersion();
  if (found > currentSchemaVersion()) {
    throw StandinError("the data folder was written by a newer stand-in (schema " +
                       std::to_string(found) + ", this build knows " +
                       std::to_string(currentSchemaVersion()) + ")");
  }
  for (int version = found; version < currentSchemaVersion(); ++version) {
    database.immediate([&] {
      // Re-read inside the lock: another process may have migrated meanwhile.
      if (database.userVersion() != version) {
        return;
      }
      database.execute(migrations[static_cast<std::size_t>(version)]);
      database.setUserVersion(version + 1);
    });
  }
}

} // namespace standin
