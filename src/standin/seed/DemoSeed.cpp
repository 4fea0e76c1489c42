/*
 * Sets up the demo accounts and their content once per store. A marker in the settings tells a
 * finished seed from a new one: when it is there, only the password is checked and nothing is
 * written. Otherwise users are found or created first, and a single write then adds the
 * organization, notifications, pictures, libraries and links that refer to their ids. The marker
 * goes in as the last step of that write, so a step that throws keeps it from being set.
 */
#include "standin/seed/DemoSeed.hpp"

#include "standin/auth/Accounts.hpp"
#include "standin/base/Crypto.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/DemoAuthors.hpp"
#include "standin/seed/DemoLibrary.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/seed/WallSeed.hpp"
#include "standin/seed/DemoShareLinks.hpp"
#include "standin/store/Objects.hpp"
#include "standin/store/Passwords.hpp"
#include "standin/store/Store.hpp"
#include "standin/store/Uploads.hpp"
#include "standin/store/Users.hpp"

#include <array>
#include <optional>

namespace standin {

namespace {

struct DemoMember {
  const char* email;
  const char* name;
  const char* username;
  const char* role;
  const char* status;
  bool disabled;
};

// Positions matter: the first entry is the demo user whose password is checked, the first three
// receive content by index, and `addOrganization` pairs this list with the created users. A
// disabled account is separate from a suspended membership, so the last entry is disabled yet
// ACTIVE.
constexpr std::array<DemoMember, 5> members = {{
    {"demo@pelorin.test", "林晓", "linxiao", "OWNER", "ACTIVE", false},
    {"admin@pelorin.test", "周航", "zhouhang", "ADMIN", "ACTIVE", false},
    {"editor@pelorin.test", "陈雨", "chenyu", "EDITOR", "PENDING", false},
    {"viewer@pelorin.test", nullptr, "viewer", "VIEWER", "SUSPENDED", false},
    {"disabled@pelorin.test", "停用账号", "disabled", "EDITOR", "ACTIVE", true},
}};

struct DemoNotification {
  const char* title;
  const char* body;
};

constexpr std::array<DemoNotification, 6> demoNotifications = {{
    {"周航 评论了你的照片", "光线真好，是清晨拍的吗？"},
    {"陈雨 给你的照片打了 5 星", nullptr},
    {"你被邀请加入 晨光摄影社", "周航 邀请你以编辑者身份加入。"},
    {"你的回忆《山间小路》已分享", nullptr},
    {"评片完成", "你上传的 12 张照片已有评片结果。"},
    {"存储空间提醒", "云端空间已使用 80%。"},
}};

constexpr int notificationCount = 24;
constexpr int unreadCount = 9;
constexpr Millis hour = 3600 * 1000;
constexpr std::string_view seededMarker = "demo-seeded";
// The demo user's plan: 20 GB.
constexpr std::int64_t demoStorageLimit = 20'000'000'000;

bool seeded(Store& store) {
  return store.read([](Database& database) {
    bool found = false;
    // The callback runs only for a row that exists, so an absent marker leaves `found` false.
    database.run("SELECT 1 FROM settings WHERE name = ?", {seededMarker},
                 [&](const SqlRow&) { found = true; });
    return found;
  });
}

std::string demoHash(Store& store) {
  return store.read([](Database& database) {
    // Stays empty when no user has the demo address.
    std::string hash;
    database.run("SELECT password FROM users WHERE email_key = ?", {members[0].email},
                 [&](const SqlRow& row) { hash = row.text(0); });
    return hash;
  });
}

void addNotifications(Database& database, const std::string& userId, Millis now) {
  for (int i = 0; i < notificationCount; ++i) {
    const auto& notification =
        demoNotifications[static_cast<std::size_t>(i) % demoNotifications.size()];
    // Newest first, one every five hours and a few minutes, with milliseconds that vary.
    const Millis created = now - i * 5 * hour - i * 7 * 60 * 1000 - (i * 137) % 1000;
    // A missing body must become SQL NULL explicitly, because a string_view cannot be built from a
    // null pointer.
    const SqlValue body =
        notification.body ? SqlValue(std::string_view(notification.body)) : SqlValue(nullptr);
    // The nine newest are unread. The first read one is about 46 hours old, so a reading time half
    // an hour after its creation still lies in the past.
    const SqlValue readAt = i < unreadCount ? SqlValue(nullptr) : SqlValue(created + hour / 2);
    database.run("INSERT INTO notifications(id, user_id, title, body, created_at, read_at) "
                 "VALUES(?, ?, ?, ?, ?, ?)",
                 {newUuid(), userId, notification.title, body, created, readAt});
  }
}

std::string addOrganization(Database& database, const std::vector<User>& users, Millis now) {
  const std::string organization = newUuid();
  database.run("INSERT INTO organizations(id, name, description, created_at) VALUES(?, ?, ?, ?)",
               {organization, "晨光摄影社", "周末外拍与作品交流", now});
  // `users` must be in the order of `members` and no longer than it, as the role, status and
  // username are taken by the same index.
  for (std::size_t i = 0; i < users.size(); ++i) {
    database.run("INSERT INTO memberships(id, organization_id, user_id, role, status, created_at) "
                 "VALUES(?, ?, ?, ?, ?, ?)",
                 {newUuid(), organization, users[i].id, members[i].role, members[i].status, now});
    setUsername(database, users[i].id, members[i].username);
  }
  return organization;
}

void addPictures(Store& store, Database& database, Millis now) {
  for (const auto& picture : makeDemoPictures()) {
    // The blob is stored first because the object row refers to it by its digest.
    const std::string digest = store.blobs().put(picture.jpeg);
    putObject(database,
              StoredObject{picture.key, digest, "image/jpeg",
                           static_cast<std::int64_t>(picture.jpeg.size()), picture.width,
                           picture.height, true},
              now);
  }
}

// Every user's cloud storage in use, as uploading the seeded revisions would have counted it.
void chargeStorage(Database& database) {
  // All revisions of a photo count, so two of 3 MB and 2 MB charge its owner 5 MB. The conflict
  // branch replaces the old figure instead of adding to it, so running this twice does not double
  // the sum. In SQLite, the `WHERE true` keeps ON CONFLICT from being read as a join condition.
  database.run("INSERT INTO storage_accounts(user_id, storage_used) "
               "SELECT p.user_id, sum(r.file_size) FROM revisions r "
               "JOIN photos p ON p.id = r.photo_id WHERE true GROUP BY p.user_id "
               "ON CONFLICT(user_id) DO UPDATE SET storage_used = excluded.storage_used");
}

} // namespace

DemoCredentials seedDemo(Store& store, Accounts& accounts, const std::string& password) {
  DemoCredentials credentials{members[0].email, password, {}, {}};
  for (const auto& member : members) {
    credentials.emails.emplace_back(member.email);
    if (member.disabled) {
      // The disabled address stays in the general list as well.
      credentials.disabledEmail = member.email;
    }
  }
  if (seeded(store)) {
    // Compares with the demo user's stored hash alone; the other members are not checked.
    credentials.passwordMatches = verifyPassword(password, demoHash(store));
    return credentials;
  }
  // A seed cut short may have made some users already; they are taken as they are.
  const auto user = [&](const char* email, const char* name, const std::string& secret,
                        bool disabled) {
    // Looking up the address first keeps a repeated run from creating the same user twice. A user
    // found this way keeps the stored password, not the one passed in.
    auto existing =
        store.read([&](Database& database) { return findUserByEmail(database, email); });
    return existing ? existing->user
                    : accounts.createUser(
                          email, name ? std::optional<std::string>(name) : std::nullopt, secret,
                          disabled);
  };
  std::vector<User> users;
  for (const auto& member : members) {
    users.push_back(user(member.email, member.name, password, member.disabled));
  }
  // Nobody signs in as the other authors: their passwords are random.
  std::vector<std::string> authors;
  for (const auto& author : demoAuthors) {
    // The ids are collected in the order of `demoAuthors`, which `addDemoAuthors` relies on. The
    // 24 random bytes are not kept in the returned credentials.
    authors.push_back(user(author.email, author.name, base64url(randomBytes(24)), false).id);
  }
  // One reading of the clock serves the whole seed, so the ages of photos, memories and
  // notifications agree with each other.
  const Millis now = store.now();
  store.write([&](Database& database) {
    // Comes first because the demo library needs the organization's id.
    const auto organization = addOrganization(database, users, now);
    addNotifications(database, users[0].id, now);
    // The second user gets the same notifications, each a day older.
    addNotifications(database, users[1].id, now - 24 * hour);
    addPictures(store, database, now);
    addDemoLibrary(database, store.blobs(), now, {users[0].id, users[1].id, organization});
    // The third user's memories for the memory wall, up to one of 3,000 photos.
    LibraryWriter wall(database, store.blobs(), now);
    addWallDemo(wall, now, users[2].id);
    addDemoShareLinks(database, users[0].id, accounts.cost(), now);
    addDemoAuthors(database, store.blobs(), now, users[0].id, authors);
    // Must follow the steps that add photos: it sums the revisions present now, and later ones
    // would go uncounted.
    chargeStorage(database);
    setStorageLimit(database, users[0].id, demoStorageLimit);
    database.run("INSERT INTO settings(name, value) VALUES(?, ?)", {seededMarker, Blob{"1"}});
  });
  return credentials;
}

} // namespace standin
