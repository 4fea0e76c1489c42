/*
 * Follows a photo record from its file to its written form: which names are accepted, what a new
 * record takes from disk, how it notices a changed original, how it is pointed at another file,
 * how two records merge and how one is written and read as JSON. A record's stamp holds a byte
 * count and a date, so the file tests set modification times themselves and then have the record
 * compare its stamp with the disk. The merge tests assign members directly and need no files.
 */
#include "fixtures/Errors.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"
#include "ostrel/intake/Scan.hpp"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using fixtures::errorOf;
using namespace ostrel;
namespace fs = std::filesystem;

// Sets the modification time of a file, to the nanosecond.
void touch(const fs::path& file, std::time_t seconds, long nanoseconds) {
  // utimensat takes the access time first and the modification time second; both get the same
  // value here. With AT_SYMLINK_NOFOLLOW a link would be dated itself, not its target.
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class PhotoTest : public ::testing::Test {
protected:
  // Must be declared before `root`: members are initialised in order of declaration, and `root`
  // resolves the folder this one creates.
  fixtures::TempDir dir;
  // The folder as the file system spells it, in case the temporary folder lies behind a link.
  fs::path root = fs::canonical(dir.path());
};

TEST(PhotoScanTest, AcceptsCataloguedTypesInAnyLetterCase) {
  // The exact counts mean that adding or dropping a file type has to be matched here.
  EXPECT_EQ(Scan::ordinary().size(), 7u);
  EXPECT_EQ(Scan::raw().size(), 26u);
  for (const char* name : {"a.jpg", "a.JPEG", "b.HeIc", "c.tif", "d.png", "e.NEF", "f.3fr", "g.x3f",
                           "/x/y.dng", "h.tar.cr3"}) {
    EXPECT_TRUE(Scan::accepts(name)) << name;
  }
  // Only the last extension counts, so "a.jpg.xmp" is refused while "h.tar.cr3" above is accepted.
  // ".jpg" is a name with a leading dot and no extension, as std::filesystem sees it.
  for (const char* name : {"a.txt", "a", "a.jpg.xmp", ".jpg", "a.jpgx", "folder/", "a.gif"}) {
    EXPECT_FALSE(Scan::accepts(name)) << name;
  }
}

TEST_F(PhotoTest, NewRecordTakesCanonicalPathSourceAndStamp) {
  const fs::path file = dir.write("shoot/a.JPG", "jpeg bytes");
  touch(file, 1700000000, 123456789);
  // The detour through "." and ".." separates the two members: the path comes out resolved, the
  // source keeps the folder as it was spelled.
  const Photo photo(root / "shoot" / "." / ".." / "shoot" / "a.JPG");
  EXPECT_EQ(photo.path, (root / "shoot/a.JPG").string());
  EXPECT_EQ(photo.source, (root / "shoot/./../shoot").string()); // as passed, less its name
  EXPECT_EQ(photo.name(), "a.JPG");
  EXPECT_FALSE(photo.isRaw());
  ASSERT_TRUE(photo.stamp);
  // "jpeg bytes" is ten characters long.
  EXPECT_EQ(photo.stamp->bytes, 10);
  EXPECT_EQ(photo.stamp->date, Date::fromTimespec({1700000000, 123456789}));
  EXPECT_EQ(photo.recipe, Recipe());
  EXPECT_EQ(photo.rating, 0);
  EXPECT_TRUE(photo.editedFields.empty());
  // Each construction draws its own id, even for the same file, so an id identifies a record and
  // not a file.
  EXPECT_NE(photo.id, Photo(file).id);
  EXPECT_NO_THROW(photo.checkOriginal());

  // A source passed in explicitly is kept as it is and takes the place of the folder.
  EXPECT_EQ(Photo(file, std::string("Lightroom · Cat.lrcat")).source, "Lightroom · Cat.lrcat");
  // The file is empty, so the answer comes from the extension alone, in any letter case.
  EXPECT_TRUE(Photo(dir.write("b.Cr3", "")).isRaw());
}

TEST_F(PhotoTest, FolderReachedThroughLinkGivesResolvedPathAndPassedSource) {
  dir.write("real/a.jpg", "x");
  fs::create_directory_symlink(root / "real", root / "link");
  const Photo photo(root / "link" / "a.jpg");
  EXPECT_EQ(photo.path, (root / "real/a.jpg").string());
  EXPECT_EQ(photo.source, (root / "link").string());
  EXPECT_TRUE(photo.stamp);
}

TEST_F(PhotoTest, MissingFileGivesRecordWithoutStamp) {
  // Building a record for a missing file does not throw. The path is still filled in, and the
  // absence shows in the empty stamp and later in checkOriginal.
  const Photo photo(root / "gone.jpg");
  EXPECT_EQ(photo.path, (root / "gone.jpg").string());
  EXPECT_FALSE(photo.stamp);
  // An absent stamp is left out of the text, not written as null, though reading takes null as
  // well.
  EXPECT_EQ(toJson(photo).find("\"stamp\""), std::string::npos);
  EXPECT_EQ(errorOf([&] { photo.checkOriginal(); }), "原片离线或无法读取");
}

TEST_F(PhotoTest, CheckOriginalNoticesChangedMissingAndReplacedFiles) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&, Photo&)> change;
    const char* message;
  };
  // Two messages are told apart: one for a readable file that does not match the stamp, or a
  // record with no stamp to match, the other for a path that no longer leads to an ordinary file.
  // Each case starts from a ten-byte file dated 1700000000 seconds exactly, so 1000 nanoseconds
  // more is the microsecond that must be noticed.
  const Case cases[] = {
      {"unchanged", [](const fs::path&, Photo&) {}, ""},
      {"newer date, same size", [](const fs::path& file, Photo&) { touch(file, 1700000001, 0); },
       "请重新关联原片"},
      {"date a microsecond later",
       [](const fs::path& file, Photo&) { touch(file, 1700000000, 1000); }, "请重新关联原片"},
      {"other size, same date",
       [](const fs::path& file, Photo&) {
         // Resizing moves the modification time, so the date is put back afterwards; otherwise the
         // case would pass on the date and prove nothing about the size.
         fs::resize_file(file, 3);
         touch(file, 1700000000, 0);
       },
       "请重新关联原片"},
      {"record without stamp", [](const fs::path&, Photo& photo) { photo.stamp.reset(); },
       "请重新关联原片"},
      {"missing file", [](const fs::path& file, Photo&) { fs::remove(file); },
       "原片离线或无法读取"},
      {"folder in its place",
       [](const fs::path& file, Photo&) {
         fs::remove(file);
         fs::create_directory(file);
       },
       "原片离线或无法读取"},
      {"link in its place",
       [](const fs::path& file, Photo&) {
         // Renaming keeps size and date, so the file behind the link still matches the stamp. The
         // refusal has to come from looking at the link itself.
         fs::rename(file, file.string() + ".real");
         fs::create_symlink(file.string() + ".real", file);
       },
       "原片离线或无法读取"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps the ".real" files and folders of one out of the next.
    fixtures::TempDir local;
    const fs::path file = local.write("a.jpg", "0123456789");
    touch(file, 1700000000, 0);
    Photo photo(file);
    c.change(photo.url(), photo);
    EXPECT_EQ(errorOf([&] { photo.checkOriginal(); }, ""), c.message) << c.name;
  }
}

TEST_F(PhotoTest, RatingFlagAndLabelMarkTheirFieldsEdited) {
  Photo photo;
  // Ratings are clamped to 0 to 5 instead of refused: 7 becomes 5 and -2 becomes 0.
  photo.rate(7);
  EXPECT_EQ(photo.rating, 5);
  photo.rate(-2);
  EXPECT_EQ(photo.rating, 0);
  // Setting a value it already has still marks the field as edited. That is what lets a merge tell
  // a deliberate zero or empty label from one nobody touched.
  photo.mark(0);
  EXPECT_EQ(photo.flag, 0);
  photo.label("Red");
  photo.label("");
  EXPECT_EQ(photo.color, "");
  EXPECT_EQ(photo.editedFields, (std::set<ostrel::SharedText>{"color", "flag", "rating"}));
}

TEST_F(PhotoTest, ReconnectRefusesUnreadableFilesAndChangesNothing) {
  const fs::path original = dir.write("old/a.jpg", "abc");
  dir.write("new/notes.txt", "text");
  dir.write("new/real.jpg", "abc");
  fs::create_directory(root / "new/folder.jpg");
  fs::create_symlink(root / "new/real.jpg", root / "new/link.jpg");
  Photo photo(original);
  // A successful reconnect clears the capture data, so having some here makes a half-done change
  // visible in the comparison with `before`.
  photo.capture = CaptureMetadata("Acme X1", std::nullopt, std::nullopt);
  const Photo before = photo;
  // The byte 0xFF cannot occur in UTF-8. The file exists and holds the same bytes as the others,
  // so its name alone causes the refusal.
  const std::string invalidUtf8Name = "bad\xFF.jpg";
  dir.write("new/" + invalidUtf8Name, "abc");
  // Each name fails for its own reason: a type not accepted, a folder, nothing there, and a link
  // whose target would be acceptable.
  for (const char* name : {"notes.txt", "folder.jpg", "missing.jpg", "link.jpg"}) {
    EXPECT_EQ(errorOf([&] { photo.reconnect(root / "new" / name); }), "请选择可读取的照片") << name;
    EXPECT_EQ(photo, before) << name;
  }
  EXPECT_EQ(errorOf([&] { photo.reconnect(root / "new" / invalidUtf8Name); }),
            "请选择可读取的照片");
  EXPECT_EQ(photo, before);
}

TEST_F(PhotoTest, ReconnectPointsAtTheNewFileAndClearsCapture) {
  const fs::path moved = dir.write("new/B.NEF", "raw bytes");
  // The two sources behave differently: a folder follows the photo to its new place, while a
  // catalogue name stays, since it does not say where the file lies.
  for (const std::string source : {"/old", "Lightroom · Cat.lrcat"}) {
    // The old file is never written, so the record starts without a stamp and gets its first one
    // from the reconnect.
    Photo photo(root / "old/b.nef", source);
    photo.capture = CaptureMetadata("Acme X1", std::nullopt, std::nullopt);
    photo.rate(4);
    const Photo before = photo;
    photo.reconnect(moved);
    EXPECT_EQ(photo.path, moved.string());
    EXPECT_EQ(photo.source, source == "/old" ? (root / "new").string() : source);
    EXPECT_EQ(photo.stamp, Stamp::of(moved));
    EXPECT_FALSE(photo.capture);
    EXPECT_EQ(photo.id, before.id);
    EXPECT_EQ(photo.rating, 4);
    EXPECT_EQ(photo.editedFields, before.editedFields);
    EXPECT_NO_THROW(photo.checkOriginal());
  }
}

TEST(PhotoMergeTest, RatingFlagAndColourFollowTheEditedFields) {
  struct Case {
    int stored;
    bool edited;
    int incoming;
    int expected;
  };
  // A stored value other than zero wins (3 against 5 stays 3), an untouched zero gives way (0
  // becomes 5), and a zero marked as edited stays. The -1 row shows that a negative flag counts as
  // set too.
  const Case cases[] = {{3, false, 5, 3}, {0, false, 5, 5}, {0, true, 5, 0}, {-1, false, 1, -1}};
  for (const Case& c : cases) {
    Photo stored;
    // Direct assignment leaves editedFields alone, unlike rate and mark, so the table can choose
    // value and edited mark separately.
    stored.rating = c.stored;
    stored.flag = c.stored;
    if (c.edited) {
      stored.editedFields = {"rating", "flag"};
    }
    Photo incoming;
    incoming.rating = c.incoming;
    incoming.flag = c.incoming;
    // The incoming record's own edited mark gives it no precedence: in the first case the stored 3
    // still wins.
    incoming.editedFields = {"rating"};
    stored.supplement(incoming);
    EXPECT_EQ(stored.rating, c.expected) << c.stored << c.edited;
    EXPECT_EQ(stored.flag, c.expected) << c.stored << c.edited;
  }

  Photo incoming;
  incoming.color = "Blue";
  Photo empty;
  empty.supplement(incoming);
  EXPECT_EQ(empty.color, "Blue");
  Photo labelled;
  labelled.color = "Red";
  labelled.supplement(incoming);
  EXPECT_EQ(labelled.color, "Red");
  Photo cleared;
  // The empty label was set on purpose, so "Blue" must not fill it, whereas `empty` above has the
  // same colour without the mark and takes it.
  cleared.label("");
  cleared.supplement(incoming);
  EXPECT_EQ(cleared.color, "");
  EXPECT_EQ(cleared.editedFields, std::set<ostrel::SharedText>{"color"});
}

TEST(PhotoMergeTest, KeywordsAndCollectionsBecomeTheSortedUnion) {
  Photo stored;
  // The repeated "b" disappears as well: the merge removes duplicates within the stored list, not
  // just between the two.
  stored.keywords = {"b", "a", "b"};
  stored.collections = {"zeta", "Zeta", "alpha"};
  Photo incoming;
  incoming.keywords = {"c", "a"};
  incoming.collections = {"Beta", "é"};
  stored.supplement(incoming);
  EXPECT_EQ(stored.keywords, (std::vector<std::string>{"a", "b", "c"}));
  // The order is by bytes, not by language: capitals come before small letters, and "é" comes last
  // because its UTF-8 form starts above ASCII. "Zeta" and "zeta" stay two entries.
  EXPECT_EQ(stored.collections, (std::vector<std::string>{"Beta", "Zeta", "alpha", "zeta", "é"}));

  // Canonically equivalent spellings count once; the stored spelling is kept.
  Photo decomposed;
  // Here "é" is an "e" followed by a combining accent, below it is a single code point. The bytes
  // differ, yet the union has three entries, not four.
  decomposed.keywords = {"Cafe\xCC\x81", "z"};
  Photo composed;
  composed.keywords = {"Caf\xC3\xA9", "A"};
  decomposed.supplement(composed);
  EXPECT_EQ(decomposed.keywords, (std::vector<std::string>{"A", "Cafe\xCC\x81", "z"}));
}

TEST(PhotoMergeTest, CaptureComesOnlyWithTheSameStampAndPath) {
  // Halves and quarters are exact in binary, so 5000.5 and 5000.25 differ without any rounding in
  // play.
  const Stamp stamp{100, Date{5000.5}};
  const CaptureMetadata capture("Acme X1", std::nullopt, std::nullopt);
  struct Case {
    const char* name;
    std::optional<Stamp> storedStamp;
    std::optional<Stamp> incomingStamp;
    std::string incomingPath;
    bool storedHasCapture;
    bool takes;
  };
  // Two absent stamps compare equal as optionals but say nothing about the file, so the merge must
  // also require that a stamp is present.
  const Case cases[] = {
      {"same stamp and path", stamp, stamp, "/a.jpg", false, true},
      {"stored without stamp", std::nullopt, stamp, "/a.jpg", false, false},
      {"both without stamp", std::nullopt, std::nullopt, "/a.jpg", false, false},
      {"other size", stamp, Stamp{101, stamp.date}, "/a.jpg", false, false},
      {"other date", stamp, Stamp{100, Date{5000.25}}, "/a.jpg", false, false},
      {"other path", stamp, stamp, "/b.jpg", false, false},
      {"stored has capture", stamp, stamp, "/a.jpg", true, false},
  };
  for (const Case& c : cases) {
    Photo stored;
    stored.path = "/a.jpg";
    stored.stamp = c.storedStamp;
    if (c.storedHasCapture) {
      stored.capture = CaptureMetadata("Other", std::nullopt, std::nullopt);
    }
    // Starts as a copy and then differs in id, source and recipe, so the checks below would show
    // any of them leaking into the stored record.
    Photo incoming = stored;
    incoming.id = Uuid::random();
    incoming.path = c.incomingPath;
    incoming.stamp = c.incomingStamp;
    incoming.capture = capture;
    incoming.source = "/elsewhere";
    incoming.recipe.exposure = 1;
    const Photo before = stored;
    stored.supplement(incoming);
    EXPECT_EQ(stored.capture == capture, c.takes) << c.name;
    EXPECT_EQ(stored.id, before.id);
    EXPECT_EQ(stored.path, before.path);
    EXPECT_EQ(stored.source, before.source);
    // Holds for the record without a stamp too: it does not adopt the incoming one.
    EXPECT_EQ(stored.stamp, before.stamp);
    EXPECT_EQ(stored.recipe, before.recipe);
  }
}

TEST_F(PhotoTest, JsonFormRoundTripsAndIsStrict) {
  Photo photo(dir.write("a.jpg", "abc"));
  photo.capture = CaptureMetadata("Acme X1", "50mm", "2024-01-02 03:04:05");
  // The sum is 0.30000000000000004, not 0.3, so writing too few digits would fail the round trip.
  photo.recipe.exposure = 0.1 + 0.2;
  photo.recipe.setAngle(-3.25);
  photo.rate(4);
  photo.mark(-1);
  photo.label("Green");
  photo.keywords = {"夏天", "b"};
  photo.collections = {"c"};
  photo.stamp->date = Date{787654321.123456789};
  const std::string text = toJson(photo);
  // With position 0, rfind can match only at the start, which makes this a test that id and path
  // come first.
  EXPECT_EQ(text.rfind(R"({"id":")" + photo.id.text() + R"(","path":)", 0), 0u);
  const Photo back = fromJson<Photo>(text);
  EXPECT_EQ(back, photo);
  EXPECT_EQ(back.stamp->date.seconds, 787654321.123456789);
  EXPECT_EQ(toJson(back), text);

  // Holds everything reading tolerates: a small-letter id, whitespace, an unknown key, a null
  // stamp, no capture, a repeated edited field, and a rating and flag out of range.
  const std::string minimal =
      R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","path":"/p/a.jpg","source":"/p",
          "recipe":)" +
      toJson(Recipe()) +
      R"(,"rating":9,"flag":7,"color":"","keywords":[],"collections":[],
          "editedFields":["rating","rating"],"stamp":null,"later":{"x":1}})";
  const Photo read = fromJson<Photo>(minimal);
  EXPECT_EQ(read.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_FALSE(read.stamp);
  EXPECT_FALSE(read.capture);
  // Reading does not clamp as rate does; the 9 is kept as written.
  EXPECT_EQ(read.rating, 9);
  EXPECT_EQ(read.flag, 7);
  EXPECT_EQ(read.editedFields, std::set<ostrel::SharedText>{"rating"});

  // Swaps the first occurrence of `from`. It must occur in the text, since replace throws when
  // given the position of a failed find.
  auto without = [&minimal](const std::string& from, const std::string& to) {
    std::string text = minimal;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each entry spoils one thing. The last one drops the stamp, which is allowed to be absent, so
  // the numeric camera is what gets refused.
  const std::string bad[] = {
      without(R"("rating":9,)", ""),
      without(R"("rating":9)", R"("rating":null)"),
      without(R"("rating":9)", R"("rating":4.5)"),
      without(R"("color":"")", R"("color":0)"),
      without(R"("keywords":[])", R"("keywords":"a")"),
      without(R"("editedFields":["rating","rating"])", R"("editedFields":null)"),
      without(R"("id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f")", R"("id":"x")"),
      without(R"("stamp":null)", R"("stamp":{"bytes":1})"),
      without(R"("stamp":null)", R"("stamp":{"bytes":1.5,"date":0})"),
      without(R"("stamp":null)", R"("capture":{"camera":3})"),
  };
  for (const std::string& text : bad) {
    EXPECT_THROW(fromJson<Photo>(text), JsonError) << text;
  }
}

} // namespace
