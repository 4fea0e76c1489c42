/*
 * Checks what Lightroom::read makes of a catalog: the photo paths with their marks, keywords and
 * collections, the count of skipped rows, the warnings, and the message given when a catalog is
 * refused. A test fills an SQLite catalog through the fixture, closes it and reads it back, either
 * through the fixture's read() and failure() or by calling the reader directly. Rows go in before
 * the close, because the reader turns down a catalog that looks open. A test that needs a second
 * catalog replaces both the catalog object and catalogFile. The last two tests check the path
 * rules, valid() and safeDirectory(), without a catalog.
 */
#include "ostrel/intake/Lightroom.hpp"

#include "fixtures/LightroomCatalogs.hpp"
#include "fixtures/Memory.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/intake/XMP.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <stop_token>
#include <tbb/global_control.h>

namespace {

namespace fs = std::filesystem;
using fixtures::LightroomCatalog;
using fixtures::LightroomImage;
using ostrel::ImportBatch;
using ostrel::Lightroom;
using ostrel::OstrelError;

// The messages are compared whole, so a test shows which check refused the input and not merely
// that one did. A change of wording in the reader must be made here too.
const std::string unreadable = "无法读取此目录，请选择兼容的 Lightroom Classic 目录副本";
const std::string stillOpen = "请退出 Lightroom Classic，或选择已关闭的目录副本";
const std::string chooseCatalog = "请选择 Lightroom Classic 的 .lrcat 目录文件";
const std::string chooseFolder = "请选择本地文件夹或已挂载的卷";

// Marks are passed as text so that a test can store values that are not numbers, such as "x" or "
// 3". Leaving out the pick leaves it unset.
LightroomImage rated(std::optional<std::string> rating, std::optional<std::string> pick = {}) {
  LightroomImage image;
  image.rating = std::move(rating);
  image.pick = std::move(pick);
  return image;
}

// A catalog in Catalog/Test.lrcat whose root folder is Photos/ of a temporary
// folder; the originals are made there on demand.
class LightroomTest : public testing::Test {
protected:
  LightroomTest()
      : photos(dir.path() / "Photos"), catalogFile(dir.path() / "Catalog" / "Test.lrcat") {
    // Both folders have to exist before the catalog is made, as the database file is created
    // inside the second one.
    fs::create_directories(photos);
    fs::create_directories(catalogFile.parent_path());
    catalog = std::make_unique<LightroomCatalog>(catalogFile);
    // The root is stored with a trailing slash, and the batch is expected to list it in just that
    // form.
    root = catalog->addRoot(photos.string() + "/");
  }

  // Makes the file on disk. A photo added to the catalog without this call is still read, but
  // comes back without a stamp.
  fs::path original(const std::string& relative) {
    return dir.write("Photos/" + relative, "original " + relative);
  }

  ImportBatch read(const Lightroom::Roots& roots = {}, const ostrel::CancelToken& cancel = {}) {
    // The reader refuses a catalog with a lock or journal file beside it, so the fixture's own
    // connection has to end first. Tests call this several times on one catalog, so a repeated
    // close must do no harm.
    catalog->close();
    return Lightroom::read(catalogFile, roots, cancel);
  }

  // Gives the message of the refusal, or "read" when there was none, so one comparison covers both
  // outcomes. Exceptions of other types pass through and fail the test.
  std::string failure(const Lightroom::Roots& roots = {}) {
    try {
      read(roots);
    } catch (const OstrelError& error) {
      return error.message;
    }
    return "read";
  }

  std::vector<std::string> paths(const ImportBatch& batch) {
    std::vector<std::string> result;
    for (const auto& photo : batch.photos) {
      result.push_back(photo.path);
    }
    return result;
  }

  // Declared first because photos and catalogFile are built from it, and because members are
  // destroyed in reverse order, which ends the catalog before its folder.
  fixtures::TempDir dir;
  fs::path photos;
  // Has to follow catalog whenever a test replaces it, since read() opens this path and not the
  // catalog object.
  fs::path catalogFile;
  std::unique_ptr<LightroomCatalog> catalog;
  long long root = 0;
};

TEST_F(LightroomTest, ReadsMastersWithTheirMarksInImageOrder) {
  const auto folder = catalog->addFolder(root, "2023/Trip/");
  // b.CR2 is added before a.jpg and expected before it, so a reader that sorted by name would fail
  // here.
  const auto first = catalog->addPhoto(folder, "b.CR2", rated("4", "1"));
  LightroomImage labelled = rated("0", "-1");
  labelled.colorLabels = "Red";
  const auto second = catalog->addPhoto(folder, "a.jpg", labelled);
  const auto beach = catalog->addKeyword("beach");
  const auto sea = catalog->addKeyword("Sea");
  catalog->tag(first, sea);
  catalog->tag(first, beach);
  // The second tag with the same keyword must not show up: the batch lists "Sea" once.
  catalog->tag(first, sea);
  const auto trip = catalog->addCollection("Trip");
  catalog->collect(first, trip);
  catalog->collect(second, trip);
  const auto raw = original("2023/Trip/b.CR2");
  const auto jpeg = original("2023/Trip/a.jpg");

  const auto batch = read();
  EXPECT_EQ(paths(batch), (std::vector<std::string>{raw.string(), jpeg.string()}));
  EXPECT_EQ(batch.roots, (std::vector<std::string>{photos.string() + "/"}));
  EXPECT_TRUE(batch.warnings.empty());
  EXPECT_EQ(batch.skipped, 0u);
  ASSERT_EQ(batch.photos.size(), 2u);

  const auto& b = batch.photos[0];
  EXPECT_EQ(b.source, "Lightroom · Test.lrcat");
  EXPECT_TRUE(b.stamp);
  EXPECT_EQ(b.rating, 4);
  EXPECT_EQ(b.flag, 1);
  EXPECT_EQ(b.color, "");
  // This is neither the order in which the keywords were created nor one that ignores case: "Sea"
  // comes before "beach" because capitals sort before small letters.
  EXPECT_EQ(b.keywords, (std::vector<std::string>{"Sea", "beach"}));
  EXPECT_EQ(b.collections, (std::vector<std::string>{"Trip"}));
  EXPECT_TRUE(b.editedFields.empty());

  const auto& a = batch.photos[1];
  EXPECT_EQ(a.rating, 0);
  EXPECT_EQ(a.flag, -1);
  EXPECT_EQ(a.color, "Red");
  EXPECT_TRUE(a.keywords.empty());
}

TEST_F(LightroomTest, MarksAreParsedAsNumbersAndRangeChecked) {
  // Fractions are cut, not rounded, so a rating of "4.9" gives 4 and a pick of "0.5" gives 0.
  // Values out of range become 0 and are not clamped: "6" does not turn into 5, nor a pick of "2"
  // into 1. Text that is not wholly a number, even one with a leading space, also counts as 0.
  const struct {
    std::optional<std::string> rating;
    std::optional<std::string> pick;
    int expectedRating;
    int expectedFlag;
  } cases[] = {{"3.0", "1.0", 3, 1}, {"4.9", "-1", 4, -1},
               {"5", "0", 5, 0},     {"6", "2", 0, 0},
               {"-1", "0.5", 0, 0},  {"x", "yes", 0, 0},
               {" 3", " 1", 0, 0},   {std::nullopt, std::nullopt, 0, 0}};
  const auto folder = catalog->addFolder(root, "");
  int index = 0;
  for (const auto& item : cases) {
    // Numbered names keep the paths distinct, as duplicates would be dropped and photos[i] would
    // no longer match cases[i].
    catalog->addPhoto(folder, std::string("p").append(std::to_string(index++)).append(".jpg"),
                      rated(item.rating, item.pick));
  }
  const auto batch = read();
  ASSERT_EQ(batch.photos.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(batch.photos[i].rating, cases[i].expectedRating) << i;
    EXPECT_EQ(batch.photos[i].flag, cases[i].expectedFlag) << i;
  }
}

TEST_F(LightroomTest, VirtualCopiesDuplicatesAndBadNamesAreSkipped) {
  const auto folder = catalog->addFolder(root, "");
  original("kept.jpg");
  catalog->addPhoto(folder, "kept.jpg");
  LightroomImage copy;
  copy.masterImage = "1";
  catalog->addPhoto(folder, "copy.jpg", copy);
  LightroomImage master;
  // A master image of "0" means the same as none, so this photo is kept, while the "1" above marks
  // a virtual copy.
  master.masterImage = "0";
  catalog->addPhoto(folder, "master.jpg", master);
  // A second file row with the same folder and name leads to the same path, so its image is
  // dropped and the first one stays.
  const auto duplicate = catalog->addFile(folder, "kept.jpg");
  catalog->addImage(duplicate);
  for (const char* bad : {"..", "a:b.jpg", "a*.jpg", "a?.jpg", "a\\b.jpg", "tab\t.jpg", "notes.txt",
                          "noextension", "a\xE2\x80\x8B.jpg"}) {
    catalog->addPhoto(folder, bad);
  }
  catalog->addImage(999); // no such file row
  // The name is fine and something exists at the path, but it is a folder and not a regular file,
  // so the photo is skipped. A path with nothing at it would be kept.
  const auto dirAsPhoto = photos / "folder.jpg";
  fs::create_directory(dirAsPhoto);
  catalog->addPhoto(folder, "folder.jpg");

  const auto batch = read();
  EXPECT_EQ(paths(batch), (std::vector<std::string>{(photos / "kept.jpg").string(),
                                                    (photos / "master.jpg").string()}));
  EXPECT_FALSE(batch.photos[1].stamp) << "an offline original is kept without a stamp";
  // One virtual copy, one duplicate, nine bad names, one image without a file row and one folder
  // make 13. The warning below says 12 because it speaks of faulty paths, and the virtual copy has
  // none.
  EXPECT_EQ(batch.skipped, 13u);
  EXPECT_EQ(batch.warnings, (std::vector<std::string>{"已跳过 12 条无效、重复或未映射的照片路径"}));
}

TEST_F(LightroomTest, FolderPathsAreCheckedComponentByComponent) {
  // Each entry breaks one rule for folder paths, and each gets its own photo, so the skipped count
  // shows that none slipped through.
  const std::vector<std::string> badFolders = {"../outside/", "a/../../b/", "./a/", "a//b/",
                                               "a:b/",        "a*/",        "a?/",  "a\x01/",
                                               "/absolute/",  "a\\b/"};
  for (const auto& relative : badFolders) {
    catalog->addPhoto(catalog->addFolder(root, relative), "x.jpg");
  }
  const auto good = catalog->addFolder(root, "good/");
  catalog->addPhoto(good, "x.jpg");
  // A folder reached through a symbolic link is refused with all its photos.
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", photos / "linked");
  // The path climbs out of Photos, so the file lands in the elsewhere folder. As the original does
  // exist, the link is the sole reason for refusing it.
  original("../elsewhere/y.jpg");
  catalog->addPhoto(catalog->addFolder(root, "linked/"), "y.jpg");
  // The folder "deeper" does not exist behind the link. The refusal must come from the link above
  // it, not from what is found at the end.
  catalog->addPhoto(catalog->addFolder(root, "linked/deeper/"), "z.jpg");

  const auto batch = read();
  EXPECT_EQ(paths(batch), (std::vector<std::string>{(photos / "good" / "x.jpg").string()}));
  // Ten bad folders and the two behind the link make 12.
  EXPECT_EQ(batch.skipped, badFolders.size() + 2);
}

TEST_F(LightroomTest, WindowsRootsNeedAMappingAndOtherRootsMustBeClean) {
  // Two drive roots are well formed, one with backslashes and one with slashes. The other three
  // can never be mapped: a backslash in a path without a drive, a relative path, and a drive path
  // containing "..".
  const auto drive = catalog->addRoot("C:\\Users\\a\\Pictures\\");
  catalog->addPhoto(catalog->addFolder(drive, "2023\\Trip\\"), "w.jpg");
  const auto slashedDrive = catalog->addRoot("D:/Photos/");
  catalog->addPhoto(catalog->addFolder(slashedDrive, ""), "d.jpg");
  const auto backslashed = catalog->addRoot("/not\\windows/");
  catalog->addPhoto(catalog->addFolder(backslashed, ""), "n.jpg");
  const auto relative = catalog->addRoot("relative/path/");
  catalog->addPhoto(catalog->addFolder(relative, ""), "r.jpg");
  const auto dotted = catalog->addRoot("C:/Users/../Windows/");
  catalog->addPhoto(catalog->addFolder(dotted, ""), "s.jpg");

  const auto unmapped = read();
  EXPECT_TRUE(unmapped.photos.empty());
  // All five photos are skipped, but only the two well-formed drive roots are offered for mapping
  // below.
  EXPECT_EQ(unmapped.skipped, 5u);
  // Roots are listed through their folders; the test's own root has none here.
  EXPECT_EQ(unmapped.roots, (std::vector<std::string>{"C:\\Users\\a\\Pictures\\", "D:/Photos/"}));
  EXPECT_EQ(unmapped.warnings,
            (std::vector<std::string>{"请为 Windows 盘符选择本地目录",
                                      "已跳过 5 条无效、重复或未映射的照片路径"}));

  // The key is the root exactly as the catalog stores it, with its trailing backslash. The folder
  // "2023\Trip\" is turned to slashes and joined to the mapped folder, while the other four photos
  // stay skipped.
  const auto mapped = Lightroom::read(catalogFile, {{"C:\\Users\\a\\Pictures\\", photos}});
  EXPECT_EQ(paths(mapped), (std::vector<std::string>{(photos / "2023/Trip/w.jpg").string()}));
  EXPECT_FALSE(mapped.photos[0].stamp);
  EXPECT_EQ(mapped.skipped, 4u);
}

TEST_F(LightroomTest, MappedFoldersMustBeCleanLocalPaths) {
  catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  // The explicit length of 4 keeps the zero byte and the "b" after it. Without it the string would
  // end at "/a", which is a clean path.
  const std::vector<std::string> badFolders = {
      "relative", "//server/share", "/a/../b", "/a/./b", "/a//b", "/a:b", std::string("/a\0b", 4)};
  for (const auto& bad : badFolders) {
    // No root in this catalog is called "C:/", so a mapping is checked even when nothing would use
    // it.
    EXPECT_EQ(failure({{"C:/", fs::path(bad)}}), chooseFolder) << bad;
  }
}

TEST_F(LightroomTest, MissingDataIsWarnedAboutInOrder) {
  catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  // These parts are optional: the read goes on without them and names them in a single warning, in
  // a fixed order. Compare a missing pathFromRoot, which makes the whole catalog unreadable.
  catalog->execute("ALTER TABLE Adobe_images DROP COLUMN colorLabels;"
                   "ALTER TABLE Adobe_images DROP COLUMN masterImage;"
                   "DROP TABLE AgLibraryCollection;");
  const auto batch = read();
  ASSERT_EQ(batch.photos.size(), 1u);
  EXPECT_EQ(batch.warnings, (std::vector<std::string>{"目录缺少色标、虚拟副本标识、集合"}));
}

TEST_F(LightroomTest, OnlyOrdinaryCollectionsAreRead) {
  const auto image = catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  catalog->collect(image, catalog->addCollection("Trip"));
  catalog->collect(image, catalog->addCollection("Smart", "com.adobe.ag.library.smart_collection"));
  // Quick and Blank differ, apart from their names, in the last argument alone: "1" hides a
  // collection and an empty text does not.
  catalog->collect(image, catalog->addCollection("Quick", "com.adobe.ag.library.collection", "1"));
  catalog->collect(image, catalog->addCollection("Blank", "com.adobe.ag.library.collection", ""));
  catalog->collect(image, catalog->addCollection(""));
  // Trip was collected first, so the expected order shows that collections are sorted by name.
  EXPECT_EQ(read().photos[0].collections, (std::vector<std::string>{"Blank", "Trip"}));

  // A new catalog is needed because read() has closed the old one. It starts without rows, so the
  // root has to be added again.
  catalog = std::make_unique<LightroomCatalog>(dir.path() / "Catalog" / "Old.lrcat");
  catalogFile = catalog->file();
  root = catalog->addRoot(photos.string() + "/");
  const auto old = catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  // With the type columns dropped a smart collection cannot be told from an ordinary one. It is
  // kept, and the warning says that the type is missing.
  catalog->collect(old, catalog->addCollection("Smart", "com.adobe.ag.library.smart_collection"));
  catalog->execute("ALTER TABLE AgLibraryCollection DROP COLUMN creationId;"
                   "ALTER TABLE AgLibraryCollection DROP COLUMN systemOnly;");
  const auto batch = read();
  EXPECT_EQ(batch.photos[0].collections, (std::vector<std::string>{"Smart"}));
  EXPECT_EQ(batch.warnings, (std::vector<std::string>{"目录缺少集合类型"}));
}

// Reads the catalog of the test below on one thread with 300 MB of room: 0 when the batch is as
// expected, 1 when it is not, 2 when the read fails.
int readsWithin300Megabytes(const fs::path& catalogFile) {
  // Set before the limit and alive through the read, so that no worker threads take up address
  // space of their own.
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  // 300 shifted left by 20 bits is 300 * 1,048,576 = 314,572,800 bytes.
  fixtures::limitAddressSpace(std::size_t{300} << 20);
  try {
    const auto batch = Lightroom::read(catalogFile, {});
    const bool expected =
        batch.photos.size() == 1 &&
        batch.photos[0].keywords == std::vector<std::string>{"sunset"} &&
        batch.photos[0].collections == std::vector<std::string>{"Trip"} &&
        batch.warnings == std::vector<std::string>{"已略过 1 个过长或过多的关键词和集合"};
    return expected ? 0 : 1;
  } catch (...) {
    return 2;
  }
}

// Memberships are counted once however often the catalog repeats them, and names are capped as
// the XMP reader caps keywords: a 100 KB keyword tagged 20,000 times on one photo (2 GB of names
// read naively) is left out within a few megabytes. Runs in a fresh process whose address space
// allows 300 MB more than it starts with, on one thread.
TEST_F(LightroomTest, RepeatedAndOverlongNamesCannotAmplifyTheRead) {
  // In this style the child runs the test program anew instead of continuing a fork, so memory
  // already used by the parent does not count. The child repeats the test body up to the exit
  // check, building its own catalog.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  original("x.jpg");
  const auto image = catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  const auto huge = catalog->addKeyword(std::string(100'000, 'k'));
  const auto sunset = catalog->addKeyword("sunset");
  const auto trip = catalog->addCollection("Trip");
  // Yields the numbers 1 to 20,000, so that one statement inserts all the repeated rows. Each
  // INSERT below is appended to it.
  const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 20000) ";
  const std::string photo = std::to_string(image);
  for (const auto keyword : {huge, sunset}) {
    catalog->execute(rows + "INSERT INTO AgLibraryKeywordImage (image, tag) SELECT " + photo +
                     ", " + std::to_string(keyword) + " FROM n");
  }
  catalog->execute(rows + "INSERT INTO AgLibraryCollectionImage (image, collection) SELECT " +
                   photo + ", " + std::to_string(trip) + " FROM n");
  // The child calls the reader directly and not through the fixture's read(), so the catalog has
  // to be closed here.
  catalog->close();
  EXPECT_EXIT(dir.exitChild(readsWithin300Megabytes(catalogFile)), ::testing::ExitedWithCode(0),
              "");
}

// A photo may carry at most as many keywords as an XMP sidecar: past that, none are taken.
TEST_F(LightroomTest, APhotoWithTooManyKeywordsKeepsNone) {
  original("x.jpg");
  original("y.jpg");
  const auto folder = catalog->addFolder(root, "");
  const auto many = catalog->addPhoto(folder, "x.jpg");
  const auto few = catalog->addPhoto(folder, "y.jpg");
  // One transaction around the thousands of inserts spares a commit for each of them.
  catalog->execute("BEGIN");
  // The "<=" makes one keyword more than the limit, the smallest number that has to be refused.
  for (std::size_t i = 0; i <= ostrel::XMP::keywordCountLimit; ++i) {
    catalog->tag(many, catalog->addKeyword(std::to_string(i)));
  }
  // The two lengths stand on either side of the limit: a name of exactly keywordLimit letters is
  // kept, one letter more is left out.
  catalog->tag(few, catalog->addKeyword(std::string(ostrel::XMP::keywordLimit, 'a')));
  catalog->tag(few, catalog->addKeyword(std::string(ostrel::XMP::keywordLimit + 1, 'b')));
  catalog->execute("COMMIT");
  const auto batch = read();
  ASSERT_EQ(batch.photos.size(), 2u);
  EXPECT_TRUE(batch.photos[0].keywords.empty());
  EXPECT_EQ(batch.photos[1].keywords,
            std::vector<std::string>{std::string(ostrel::XMP::keywordLimit, 'a')});
  // All 4097 keywords of the first photo and the one overlong keyword of the second make 4098. The
  // count thus includes names that were fine by themselves but belonged to a photo with too many.
  EXPECT_EQ(batch.warnings, (std::vector<std::string>{"已略过 4098 个过长或过多的关键词和集合"}));
}

TEST_F(LightroomTest, CatalogsThatAreOpenOrNotCatalogsAreRefused) {
  catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  catalog->close();
  // SQLite leaves the last three beside a database that is in use or was not closed properly. The
  // suffix follows the full name, as in "Test.lrcat-wal".
  for (const char* suffix : {".lock", "-wal", "-shm", "-journal"}) {
    const fs::path beside = catalogFile.string() + suffix;
    dir.write(fs::relative(beside, dir.path()).string(), "");
    EXPECT_EQ(failure(), stillOpen) << suffix;
    // Removed at once so that the next suffix is tested alone.
    fs::remove(beside);
  }
  // The same catalog reads well once nothing lies beside it, so the refusals above came from those
  // files.
  EXPECT_EQ(failure(), "read");

  // The copy holds a valid catalog and is refused for its extension alone.
  fs::copy_file(catalogFile, dir.path() / "Catalog" / "Copy.sqlite");
  fs::create_directory(dir.path() / "Folder.lrcat");
  fs::create_symlink(catalogFile, dir.path() / "Link.lrcat");
  // In turn a wrong extension, a missing file, a relative path, a folder and a symbolic link.
  // These are refused as a wrong choice of file, not as unreadable catalogs.
  for (const fs::path& bad :
       {dir.path() / "Catalog" / "Copy.sqlite", dir.path() / "Catalog" / "missing.lrcat",
        fs::path("Catalog/Test.lrcat"), dir.path() / "Folder.lrcat", dir.path() / "Link.lrcat"}) {
    try {
      Lightroom::read(bad, {});
      ADD_FAILURE() << bad;
    } catch (const OstrelError& error) {
      EXPECT_EQ(error.message, chooseCatalog) << bad;
    }
  }

  // The capital extension is accepted, so the file gets as far as being opened and fails with the
  // other message.
  const auto notDatabase = dir.write("Noise.LRCAT", std::string(4096, 'x'));
  try {
    Lightroom::read(notDatabase, {});
    ADD_FAILURE();
  } catch (const OstrelError& error) {
    EXPECT_EQ(error.message, unreadable);
  }
}

TEST_F(LightroomTest, IncompleteOrDisguisedSchemasAreRefused) {
  catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  catalog->execute("ALTER TABLE AgLibraryFolder DROP COLUMN pathFromRoot;");
  EXPECT_EQ(failure(), unreadable);

  // A view cannot stand in for a table: views run the catalog's own SQL.
  catalog = std::make_unique<LightroomCatalog>(dir.path() / "Catalog" / "View.lrcat");
  catalogFile = catalog->file();
  // The view offers the column names of the table it replaces, so a check of columns alone would
  // let it pass.
  catalog->execute("DROP TABLE AgLibraryRootFolder;"
                   "CREATE VIEW AgLibraryRootFolder AS SELECT 1 AS id_local, "
                   "'/' AS absolutePath;");
  EXPECT_EQ(failure(), unreadable);

  // The older name form alone is enough; table names match without regard to
  // case.
  catalog = std::make_unique<LightroomCatalog>(dir.path() / "Catalog" / "Names.lrcat");
  catalogFile = catalog->file();
  root = catalog->addRoot(photos.string() + "/");
  catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  // The rename takes two steps because SQLite refuses a new name that differs from the old one
  // only in case.
  catalog->execute("ALTER TABLE AgLibraryFile DROP COLUMN idx_filename;"
                   "ALTER TABLE Adobe_images RENAME TO images_old;"
                   "ALTER TABLE images_old RENAME TO ADOBE_IMAGES;");
  EXPECT_EQ(paths(read()), (std::vector<std::string>{(photos / "x.jpg").string()}));
}

TEST_F(LightroomTest, CatalogNamesWithUriCharactersOpenTheRightFile) {
  catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  catalog->close();
  // Put unescaped into an SQLite file URI, "?" would start the parameters, "#" would cut off the
  // rest and "%20" would become a space, so another file would be opened, or none.
  const auto odd = dir.path() / "Catalog" / "a?mode=rw#b%20c.lrcat";
  fs::rename(catalogFile, odd);
  const auto batch = Lightroom::read(odd, {});
  ASSERT_EQ(batch.photos.size(), 1u);
  EXPECT_EQ(batch.photos[0].source, "Lightroom · a?mode=rw#b%20c.lrcat");
}

TEST_F(LightroomTest, CancellingEndsTheRead) {
  catalog->addPhoto(catalog->addFolder(root, ""), "x.jpg");
  std::stop_source stop;
  // Stopping before the read starts makes the outcome independent of timing.
  stop.request_stop();
  EXPECT_THROW(read({}, ostrel::CancelToken(stop.get_token())), ostrel::Cancelled);
}

TEST(LightroomPathTest, ValidPathTexts) {
  // An empty text is a valid relative path, namely the root itself, but not a valid absolute one.
  // Just "." and ".." are refused as components, so "..." and ".b" pass. The byte cases are a
  // delete character, a control character in two-byte UTF-8 and a byte that is not UTF-8. A length
  // of 4096 is the longest allowed.
  const struct {
    std::string path;
    bool absolute;
    bool expected;
  } cases[] = {{"/a/b/", true, true},
               {"", false, true},
               {"", true, false},
               {"a/b", false, true},
               {"/a", false, false},
               {"a", true, false},
               {"/a//b", true, false},
               {"/a/./b", true, false},
               {"/a/..", true, false},
               {"a/...", false, true},
               {"a/.b", false, true},
               {"a\\b", false, false},
               {"a:b", false, false},
               {"a*b", false, false},
               {"a?b", false, false},
               {"a\x7F", false, false},
               {"a\xC2\x85", false, false},
               {"\xFF", false, false},
               {"/日本/写真", true, true},
               {std::string(4096, 'a'), false, true},
               {std::string(4097, 'a'), false, false}};
  for (const auto& item : cases) {
    EXPECT_EQ(Lightroom::valid(item.path, item.absolute), item.expected)
        << item.path << " absolute " << item.absolute;
  }
}

TEST(LightroomPathTest, SafeDirectoriesHaveNoLinksAlongThem) {
  fixtures::TempDir dir;
  fs::create_directories(dir.path() / "real" / "inner");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  dir.write("file", "x");
  EXPECT_TRUE(Lightroom::safeDirectory((dir.path() / "real" / "inner").string()));
  // Missing folders at the end are accepted, which lets photos on an offline volume keep their
  // paths.
  EXPECT_TRUE(Lightroom::safeDirectory((dir.path() / "real" / "missing" / "deeper").string()));
  EXPECT_FALSE(Lightroom::safeDirectory((dir.path() / "link" / "inner").string()));
  // A link is refused as the last component just as in the middle of the path.
  EXPECT_FALSE(Lightroom::safeDirectory((dir.path() / "link").string()));
  // A regular file cannot have anything below it, so this is refused although the part after it is
  // merely missing.
  EXPECT_FALSE(Lightroom::safeDirectory((dir.path() / "file" / "below").string()));
  EXPECT_TRUE(Lightroom::safeDirectory("/"));
}

} // namespace
