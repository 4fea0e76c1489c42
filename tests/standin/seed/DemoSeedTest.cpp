// The demo data: who can sign in, the organization with every role and status, notifications
// read and unread, public demo pictures and the demo user's cloud library; seeding twice
// changes nothing.
#include "standin/api/MediaWriter.hpp"
#include "standin/images/Exif.hpp"
#include "standin/store/Passwords.hpp"
#include "support/StandinHarness.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// Reads the one integer a query yields. This and texts() are how the tests look at the seeded
// store: each test seeds a fresh harness, then states the promises of the demo data as SQL and
// compares the numbers. The start value of -1 keeps a query that yields no row from passing for a
// count of 0.
std::int64_t count(standin::Store& store, const std::string& sql) {
  return store.read([&](standin::Database& database) {
    std::int64_t value = -1;
    database.run(sql, {}, [&](const standin::SqlRow& row) { value = row.integer(0); });
    return value;
  });
}

// Collects the first column as a set, so repeated values fold together: a comparison tells which
// values occur, and size() gives the number of distinct ones.
std::set<std::string> texts(standin::Store& store, const std::string& sql) {
  return store.read([&](standin::Database& database) {
    std::set<std::string> values;
    database.run(sql, {}, [&](const standin::SqlRow& row) { values.insert(row.text(0)); });
    return values;
  });
}

TEST(DemoSeedTest, SeedsUsersOrganizationNotificationsAndPicturesOnce) {
  support::StandinHarness harness;
  const auto credentials = harness->seedDemo("demo words");
  EXPECT_EQ(credentials.email, "demo@pelorin.test");
  EXPECT_TRUE(credentials.passwordMatches);
  EXPECT_EQ(credentials.emails.size(), 5u);
  // The disabled user signs in with the same password, so the refusal below comes from the state
  // of the account and not from a wrong password.
  EXPECT_TRUE(harness->accounts().login(credentials.email, "demo words").session.has_value());
  EXPECT_EQ(harness->accounts().login(credentials.disabledEmail, "demo words").failure,
            standin::LoginFailure::Disabled);

  auto& store = harness->store();
  // The set must match exactly, so a missing role fails as much as an unexpected one.
  EXPECT_EQ(texts(store, "SELECT role FROM memberships"),
            (std::set<std::string>{"ADMIN", "EDITOR", "OWNER", "VIEWER"}));
  EXPECT_EQ(texts(store, "SELECT status FROM memberships"),
            (std::set<std::string>{"ACTIVE", "PENDING", "SUSPENDED"}));
  EXPECT_GT(count(store, "SELECT count(*) FROM notifications n JOIN users u ON u.id = n.user_id "
                         "WHERE u.email_key = 'demo@pelorin.test'"),
            20);
  EXPECT_GT(count(store, "SELECT count(*) FROM notifications WHERE read_at IS NULL"), 0);
  EXPECT_GT(count(store, "SELECT count(*) FROM notifications WHERE read_at IS NOT NULL"), 0);
  EXPECT_EQ(count(store, "SELECT count(*) FROM objects WHERE public = 1 AND key LIKE 'demo/%'"), 6);

  // One total over five tables, taken before seeding again and compared after two more seedings.
  const auto rows = count(store, "SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM "
                                 "notifications) + (SELECT count(*) FROM memberships) + "
                                 "(SELECT count(*) FROM photos) + (SELECT count(*) FROM memories)");
  const auto again = harness->seedDemo("demo words");
  EXPECT_TRUE(again.passwordMatches);
  // Seeding with another password reports that it does not match the stored one, and adds no rows
  // either.
  EXPECT_FALSE(harness->seedDemo("other words").passwordMatches);
  EXPECT_EQ(count(store, "SELECT (SELECT count(*) FROM users) + (SELECT count(*) FROM "
                         "notifications) + (SELECT count(*) FROM memberships) + "
                         "(SELECT count(*) FROM photos) + (SELECT count(*) FROM memories)"),
            rows);
}

TEST(DemoSeedTest, TheDemoUserHasACloudLibraryOfEveryKind) {
  support::StandinHarness harness;
  harness->seedDemo("demo words");
  auto& store = harness->store();
  // A subquery in parentheses, spliced into the statements below wherever the user's id is needed.
  const std::string demo = "(SELECT id FROM users WHERE email_key = 'demo@pelorin.test')";
  EXPECT_EQ(count(store, "SELECT count(*) FROM photos WHERE user_id = " + demo), 300);
  EXPECT_EQ(count(store, "SELECT count(*) FROM photos WHERE published_revision_id IS NOT NULL "
                         "AND user_id = " +
                             demo),
            60);
  EXPECT_EQ(count(store, "SELECT count(*) FROM memories WHERE user_id = " + demo), 40);
  // The set holds distinct names, so five users have a username and no two of those names are
  // equal.
  EXPECT_EQ(texts(store, "SELECT username FROM users WHERE username IS NOT NULL").size(), 5u);
  // The storage in use is what the revisions take, under the demo user's plan.
  EXPECT_EQ(count(store, "SELECT storage_used FROM storage_accounts WHERE user_id = " + demo),
            count(store, "SELECT sum(r.file_size) FROM revisions r JOIN photos p ON "
                         "p.id = r.photo_id WHERE p.user_id = " + demo));
  // The difference must be positive, so the demo user still has room for an upload.
  EXPECT_GT(count(store, "SELECT storage_limit - storage_used FROM storage_accounts WHERE "
                         "user_id = " + demo),
            0);

  // Every shape from 1:3 to 4:1, every orientation a viewer must turn.
  std::set<double> ratios;
  std::set<int> orientations;
  store.read([&](standin::Database& database) {
    // Joins each photo to its current revision and to the stored object, whose blob name leads to
    // the image bytes.
    database.run("SELECT r.width, r.height, o.blob FROM photos p "
                 "JOIN revisions r ON r.id = p.current_revision_id "
                 "JOIN objects o ON o.key = r.object_key WHERE p.user_id = " +
                     demo,
                 {}, [&](const standin::SqlRow& row) {
                   // Rounded to two decimals, so that nearly equal sizes count as one shape. For
                   // 1:3 this gives round(33.3) / 100 = 33 / 100, the same double as the literal
                   // 0.33, which lets the exact comparison below hold.
                   ratios.insert(std::round(double(row.integer(0)) / double(row.integer(1)) * 100) /
                                 100);
                   // Taken from the JPEG data itself and not from a database column, as a viewer
                   // would find it.
                   orientations.insert(standin::jpegOrientation(*store.blobs().read(row.text(2))));
                 });
  });
  // The set is sorted, so its first element is the narrowest shape and its last the widest.
  EXPECT_EQ(*ratios.begin(), 0.33);
  EXPECT_EQ(*ratios.rbegin(), 4.0);
  EXPECT_GE(ratios.size(), 8u);
  // In Exif these are the four orientations without mirroring: upright, upside down and the two
  // quarter turns.
  EXPECT_EQ(orientations, (std::set<int>{1, 3, 6, 8}));

  // Memories of every kind; edited, processing and published-then-edited photos.
  EXPECT_GT(count(store, "SELECT count(*) FROM memories WHERE organization_id IS NULL AND "
                         "visibility = 'PRIVATE' AND is_auto_generated IS NULL"),
            0);
  // Each text is a WHERE clause that at least one memory of the whole store must meet; it is also
  // printed when the check fails.
  for (const char* kind : {"organization_id IS NOT NULL", "visibility = 'SHARED'",
                           "visibility = 'PUBLIC'", "is_auto_generated = 1"}) {
    EXPECT_GT(count(store, "SELECT count(*) FROM memories WHERE " + std::string(kind)), 0) << kind;
  }
  EXPECT_GT(count(store, "SELECT count(*) FROM revisions WHERE operation = 'EDIT'"), 0);
  EXPECT_GT(count(store, "SELECT count(*) FROM revisions WHERE processing_status = 'PROCESSING'"),
            0);
  // Such a photo shows the public an older revision than its owner sees, so a client must not take
  // the two for the same.
  EXPECT_GT(count(store, "SELECT count(*) FROM photos WHERE published_revision_id IS NOT NULL "
                         "AND published_revision_id <> current_revision_id"),
            0);
  // Published originals are on the image hosts; nothing else of the library is.
  EXPECT_EQ(
      count(store, "SELECT count(*) FROM objects WHERE public = 1 AND key LIKE 'revisions/%'"),
      count(store, "SELECT count(*) FROM photos WHERE published_revision_id IS NOT NULL"));
  // Private media addresses come in both forms, relative and absolute.
  std::set<bool> forms;
  for (const auto& id : texts(store, "SELECT id FROM photos WHERE user_id = " + demo)) {
    // The form is decided by the photo id alone. Two elements in a set of booleans mean that both
    // forms occur among the demo user's photos.
    forms.insert(standin::MediaWriter::absoluteFor(id));
  }
  EXPECT_EQ(forms.size(), 2u);
}

TEST(DemoSeedTest, TheSecondUserHasATimelineOfTenYears) {
  support::StandinHarness harness;
  harness->seedDemo("demo words");
  auto& store = harness->store();
  const std::string admin = "(SELECT id FROM users WHERE email_key = 'admin@pelorin.test')";
  // Begins at FROM and ends inside the WHERE clause, so a query puts its columns in front and may
  // add further conditions with AND.
  const std::string personal =
      "FROM memories m WHERE m.organization_id IS NULL AND m.user_id = " + admin;
  EXPECT_EQ(count(store, "SELECT count(*) " + personal), 1000);
  // The LL keeps the product in 64 bits: a year is 31,536,000,000 milliseconds, more than 32 bits
  // can hold.
  constexpr std::int64_t year = 365LL * 24 * 3600 * 1000;
  // max and min pass over NULL, so the undated memories checked next do not disturb the span.
  EXPECT_GT(count(store, "SELECT max(time_start) - min(time_start) " + personal), 9 * year);
  EXPECT_GT(count(store, "SELECT count(*) " + personal + " AND time_start IS NULL"), 0);

  // Day albums, some holding exactly the photos of another.
  const auto groups = store.read([&](standin::Database& database) {
    std::vector<std::string> found;
    // Each album becomes one text of its photo ids. The inner query sorts them by id, so two
    // albums with the same photos give the same text whatever their own order.
    database.run("SELECT (SELECT group_concat(photo_id) FROM (SELECT photo_id FROM memory_photos "
                 "WHERE memory_id = m.id ORDER BY photo_id)) " +
                     personal + " AND system_day_album = 1",
                 {}, [&](const standin::SqlRow& row) { found.push_back(row.text(0)); });
    // A vector, because duplicates must survive for the comparison below.
    return found;
  });
  EXPECT_GT(groups.size(), 3u);
  // Fewer distinct texts than albums means that at least two albums hold the same photos.
  EXPECT_LT(std::set<std::string>(groups.begin(), groups.end()).size(), groups.size());

  // Each of the user's organization memories shares its day with a personal one.
  constexpr std::int64_t day = 24 * 3600 * 1000;
  // Counts the organization memories without a partner, which must be none. Integer division by
  // the milliseconds of a day gives the day number in UTC: 90,000,000 / 86,400,000 is day 1. An
  // organization memory without a time would be counted too, since NULL equals nothing.
  EXPECT_EQ(count(store, "SELECT count(*) FROM memories o WHERE o.organization_id IS NOT NULL "
                         "AND o.user_id = " + admin + " AND NOT EXISTS (SELECT 1 FROM memories p "
                         "WHERE p.user_id = o.user_id AND p.organization_id IS NULL AND "
                         "p.time_start / " + std::to_string(day) + " = o.time_start / " +
                         std::to_string(day) + ")"),
            0);
  // Without this, the zero above would also hold for a user with no organization memories.
  EXPECT_GT(count(store, "SELECT count(*) FROM memories WHERE organization_id IS NOT NULL AND "
                         "user_id = " + admin),
            0);
}

} // namespace

TEST(DemoSeedTest, TheThirdUserHasWallMemoriesUpToThreeThousandPhotos) {
  support::StandinHarness harness;
  harness->seedDemo("demo words");
  auto& store = harness->store();
  const std::string editor = "(SELECT id FROM users WHERE email_key = 'editor@pelorin.test')";
  // The photo counts of the user's memories, and every photo of them the user's own.
  std::multiset<std::int64_t> sizes;
  store.read([&](standin::Database& database) {
    // The count is a subquery per memory and not a join, so a memory without photos still yields a
    // row with 0.
    database.run("SELECT (SELECT count(*) FROM memory_photos p WHERE p.memory_id = m.id) "
                 "FROM memories m WHERE m.user_id = " + editor,
                 {}, [&](const standin::SqlRow& row) { sizes.insert(row.integer(0)); });
    return 0;
  });
  // A multiset keeps equal sizes apart, so this also fixes the number of memories at four.
  EXPECT_EQ(sizes, (std::multiset<std::int64_t>{0, 1, 3, 3000}));
  // The sum of the sizes above: 0 + 1 + 3 + 3000.
  EXPECT_EQ(count(store, "SELECT count(*) FROM photos WHERE user_id = " + editor), 3004);
  // Every shape from 1:3 to 4:1 is on the wall.
  EXPECT_EQ(count(store, "SELECT count(DISTINCT r.width * 1000 / r.height) FROM photos p "
                         "JOIN revisions r ON r.id = p.current_revision_id WHERE p.user_id = " +
                             editor),
            10);
}

TEST(DemoSeedTest, OtherAuthorsPublishToTheSquareAndShareAClubWithTheDemoUser) {
  support::StandinHarness harness;
  harness->seedDemo("demo words");
  auto& store = harness->store();
  const std::string demo = "(SELECT id FROM users WHERE email_key = 'demo@pelorin.test')";
  // Two organizations the demo user is an active member of, the second one with memories by
  // someone else.
  EXPECT_EQ(count(store, "SELECT count(*) FROM memberships WHERE status = 'ACTIVE' AND user_id = " +
                             demo),
            2);
  // Both organizations must hold a memory by somebody else. Personal memories drop out in the
  // join, because their organization is NULL and matches no membership.
  EXPECT_EQ(count(store, "SELECT count(DISTINCT m.organization_id) FROM memories m "
                         "JOIN memberships s ON s.organization_id = m.organization_id "
                         "WHERE s.user_id = " + demo + " AND m.user_id <> " + demo),
            2);
  // The square's posts come from at least four named photographers, photos and memories alike;
  // the new authors keep private photos too.
  EXPECT_GE(count(store, "SELECT count(DISTINCT p.user_id) FROM photos p JOIN users u ON "
                         "u.id = p.user_id WHERE p.published_revision_id IS NOT NULL AND "
                         "u.name IS NOT NULL"),
            4);
  // The demo user has public memories too, so these are left out to count the other authors.
  EXPECT_GE(count(store, "SELECT count(DISTINCT user_id) FROM memories WHERE visibility = 'PUBLIC' "
                         "AND user_id <> " + demo),
            2);
  // With the three older accounts excluded, exactly the two new authors may remain; the set folds
  // their many photos into one name each.
  EXPECT_EQ(texts(store, "SELECT u.name FROM photos p JOIN users u ON u.id = p.user_id WHERE "
                         "p.published_revision_id IS NULL AND u.email_key LIKE '%@pelorin.test' "
                         "AND u.email_key NOT IN ('demo@pelorin.test', 'editor@pelorin.test', "
                         "'admin@pelorin.test')"),
            (std::set<std::string>{"苏墨", "许念"}));
  // A public memory shows on the square by its cover, which must be published.
  EXPECT_EQ(count(store, "SELECT count(*) FROM memories m JOIN photos p ON p.id = m.cover_photo_id "
                         "WHERE m.visibility = 'PUBLIC' AND p.published_revision_id IS NULL AND "
                         "m.user_id <> " + demo),
            0);
}

namespace {

TEST(SquareSeedTest, PublishesPhotosOfEveryShapeWithMemoriesBylinesAndUnsizedOnes) {
  support::StandinHarness harness;
  // This seeds the square by itself, without the demo data, so the counts below need no filter by
  // user.
  harness->seedSquare(200);
  auto& store = harness->store();
  EXPECT_EQ(count(store, "SELECT count(*) FROM photos WHERE published_revision_id IS NOT NULL"),
            200);
  // One memory for every ten photos asked for.
  EXPECT_EQ(count(store, "SELECT count(*) FROM memories WHERE visibility = 'PUBLIC'"), 20);
  // Memories of 1 to 200 photos, each with its cover on the square.
  EXPECT_GE(count(store, "SELECT min((SELECT count(*) FROM memory_photos p WHERE p.memory_id = "
                         "m.id)) FROM memories m"),
            1);
  EXPECT_LE(count(store, "SELECT max((SELECT count(*) FROM memory_photos p WHERE p.memory_id = "
                         "m.id)) FROM memories m"),
            200);
  // The number equals that of the memories, so none lacks a published cover; a memory without any
  // cover would drop out in the join and lower it.
  EXPECT_EQ(count(store, "SELECT count(*) FROM memories m JOIN photos p ON p.id = "
                         "m.cover_photo_id WHERE p.published_revision_id IS NOT NULL"),
            20);
  // Three in ten by the named user; one in ten without a size; every shape from 1:3 to 4:1.
  EXPECT_EQ(count(store, "SELECT count(*) FROM photos p JOIN users u ON u.id = p.user_id WHERE "
                         "p.published_revision_id IS NOT NULL AND u.name IS NOT NULL"),
            60);
  // A missing size is stored as a width of 0, so a client has to cope with a photo whose shape it
  // cannot work out beforehand.
  EXPECT_EQ(count(store, "SELECT count(*) FROM photos p JOIN revisions r ON r.id = "
                         "p.published_revision_id WHERE r.width = 0"),
            20);
  // The shape is taken as a whole number of thousandths: 1:3 gives 333 and 4:1 gives 4000. The
  // condition on the height keeps a division by zero out of the count.
  EXPECT_EQ(count(store, "SELECT count(DISTINCT r.width * 1000 / r.height) FROM photos p JOIN "
                         "revisions r ON r.id = p.published_revision_id WHERE r.height > 0"),
            10);
}

} // namespace
