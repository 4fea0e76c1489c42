// The organize sheet over a real catalog: how the keyword text splits, when "应用" may be
// pressed, what adding and removing do to the selected photos and their saved records, the
// menu of collections, and the keys.

#include "pelorin/library/sheets/OrganizeSheet.hpp"

#include "CommandHarness.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"

#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

using namespace commandharness;
using pelorin::LibraryAction;
using pelorin::OrganizeSheet;
using Tags = std::set<std::string>;

// Pieces are trimmed, empty ones dropped and duplicates merged by the set. In "a;b c, a ,a" the
// semicolon and the inner space do not split, so three pieces give two tags: "a;b c" and "a".
TEST(OrganizeSheetTest, KeywordsSplitAtEitherCommaOnly) {
  const std::vector<std::pair<std::string, Tags>> cases{
      {" a, b ，c,,", {"a", "b", "c"}},
      {",， ,,，", {}},
      {"", {}},
      {"a;b c, a ,a", {"a;b c", "a"}},
      {"\xE3\x80\x80"
       "风景\n,\t夜景 ",
       {"风景", "夜景"}},
  };
  for (const auto& [text, tags] : cases) {
    EXPECT_EQ(pelorin::keywordTags(text), tags) << text;
  }
}

// A catalog of three photos. Tests select photos before open(), because the sheet works on the
// selection.
struct OrganizeHarness : CommandHarness {
  OrganizeHarness() : CommandHarness(3) {}

  OrganizeSheet* open() { return raise<OrganizeSheet>(LibraryAction::organize); }

  // Selecting everything first makes the insertion replace the field's old text. The focus stays
  // in the field, so a Return sent afterwards starts from there.
  void type(OrganizeSheet* sheet, const char* field, const QString& text) {
    auto* edit = named<QLineEdit>(sheet, field);
    edit->setFocus();
    edit->selectAll();
    // As the user types it (the test keyboard knows no Chinese).
    edit->insert(text);
  }

  // The control's buttons come in the order add, remove, so index 1 switches to removing.
  void choose(OrganizeSheet* sheet, bool subtract) {
    QTest::mouseClick(named<pelorin::SegmentedControl>(sheet, "operation")
                          ->findChildren<QAbstractButton*>()[subtract ? 1 : 0],
                      Qt::LeftButton);
  }

  const ostrel::Photo& photo(std::size_t index) const { return workspace->photos()[index]; }

  // The saved record of the photo at `index`.
  ostrel::Photo stored(std::size_t index) const {
    // Writes still queued must land first, or the record read back could be the old one.
    workspace->store().drain();
    for (const ostrel::Photo& each : h.stored()) {
      // Matched by id, so the order of the stored records does not matter. If none matches, a
      // default Photo is returned.
      if (each.id == photo(index).id) {
        return each;
      }
    }
    return {};
  }
};

TEST(OrganizeSheetTest, ApplyNeedsANameOrAKeywordAndSpacesAreNeither) {
  OrganizeHarness scene;
  scene.select({0});
  OrganizeSheet* sheet = scene.open();
  ASSERT_NE(sheet, nullptr);
  QPushButton* apply = named<QPushButton>(sheet, "confirm");
  EXPECT_EQ(named<QLabel>(sheet, "title")->text(), QStringLiteral("整理 1 张照片"));
  EXPECT_FALSE(apply->isEnabled());
  // Both fields hold text here, yet neither counts: the name is blank once trimmed, and the commas
  // enclose no keyword.
  scene.type(sheet, "collection", QStringLiteral("   "));
  scene.type(sheet, "keyword", QStringLiteral(" ,，"));
  EXPECT_FALSE(apply->isEnabled());
  // Return does nothing while "应用" is disabled.
  scene.key(sheet, Qt::Key_Return);
  EXPECT_EQ(scene.sheet(), sheet);
  scene.type(sheet, "keyword", QStringLiteral("夜景, 城市"));
  ASSERT_TRUE(apply->isEnabled());
  click(apply);
  EXPECT_TRUE(scene.closed());
  // A blank collection name changes no collection; the keywords end sorted.
  EXPECT_TRUE(scene.photo(0).collections.empty());
  // Typed as 夜景, 城市 but saved in byte order: in UTF-8 城 starts E5 9F and 夜 starts E5 A4, so 城市
  // comes first.
  EXPECT_EQ(scene.photo(0).keywords, (std::vector<std::string>{"城市", "夜景"}));
  EXPECT_EQ(scene.stored(0).keywords, scene.photo(0).keywords);
  ASSERT_EQ(scene.model().history().past.size(), 1u);
  EXPECT_EQ(scene.model().history().past.back().name, "关键词更改");
}

TEST(OrganizeSheetTest, AddingAppendsOnceAndRemovingTakesEveryOccurrence) {
  OrganizeHarness scene;
  // The first photo is in "Zoo" already, the second in "Alps" twice.
  ostrel::Photo first = scene.photo(0);
  first.collections = {"Zoo"};
  ostrel::Photo second = scene.photo(1);
  second.collections = {"Alps", "Alps"};
  // Edits copies and applies them as a setup step; the catalog changes only through apply().
  scene.model().apply({first, second}, false, true);
  deliver();
  scene.select({0, 1});

  OrganizeSheet* sheet = scene.open();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(named<QLabel>(sheet, "title")->text(), QStringLiteral("整理 2 张照片"));
  // The spaces around the name are trimmed, otherwise the first photo would gain a second
  // collection beside its "Zoo".
  scene.type(sheet, "collection", QStringLiteral("  Zoo "));
  click(named<QPushButton>(sheet, "confirm"));
  // Appended at the end, never sorted, never twice.
  EXPECT_EQ(scene.photo(0).collections, (std::vector<std::string>{"Zoo"}));
  // The existing duplicate "Alps" stays: adding only checks for the name being added and does not
  // tidy the rest.
  EXPECT_EQ(scene.photo(1).collections, (std::vector<std::string>{"Alps", "Alps", "Zoo"}));
  EXPECT_EQ(scene.stored(1).collections, scene.photo(1).collections);
  EXPECT_EQ(scene.model().history().past.back().name, "集合更改");

  // The previous sheet closed when it was confirmed, so its pointer is replaced before anything
  // else is done.
  sheet = scene.open();
  scene.choose(sheet, true);
  scene.type(sheet, "collection", QStringLiteral("Alps"));
  click(named<QPushButton>(sheet, "confirm"));
  EXPECT_EQ(scene.photo(0).collections, (std::vector<std::string>{"Zoo"}));
  EXPECT_EQ(scene.photo(1).collections, (std::vector<std::string>{"Zoo"}));
  // The catalog's list follows the photos: once no photo is in "Alps", the name disappears from
  // it.
  EXPECT_EQ(scene.model().collections(), (std::vector<std::string>{"Zoo"}));
}

TEST(OrganizeSheetTest, RemovingAbsentKeywordsStillMarksThemAsAKeywordChange) {
  OrganizeHarness scene;
  ostrel::Photo first = scene.photo(0);
  first.keywords = {"a", "b"};
  // This setup leaves no undo step behind, which is why the history below holds exactly one entry,
  // the sheet's own.
  scene.model().apply({first}, false, true);
  deliver();
  scene.select({0});
  OrganizeSheet* sheet = scene.open();
  scene.choose(sheet, true);
  scene.type(sheet, "keyword", QStringLiteral("z"));
  click(named<QPushButton>(sheet, "confirm"));
  // Untouched keywords, but marked as edited here: one undoable keyword change.
  EXPECT_EQ(scene.photo(0).keywords, (std::vector<std::string>{"a", "b"}));
  // The mark is set although no keyword was removed, so this field and not the keyword list shows
  // that the command ran.
  EXPECT_TRUE(scene.photo(0).editedFields.contains("keywords"));
  ASSERT_EQ(scene.model().history().past.size(), 1u);
  EXPECT_EQ(scene.model().history().past.back().name, "关键词更改");
  EXPECT_TRUE(scene.stored(0).editedFields.contains("keywords"));
}

TEST(OrganizeSheetTest, TheCollectionMenuOnlyFillsTheField) {
  OrganizeHarness scene;
  scene.select({0});
  OrganizeSheet* sheet = scene.open();
  auto* existing = named<QPushButton>(sheet, "existing");
  // No photo is in a collection yet, so the menu would have nothing to offer.
  EXPECT_FALSE(existing->isEnabled());
  scene.key(sheet, Qt::Key_Escape);
  EXPECT_TRUE(scene.closed());

  ostrel::Photo second = scene.photo(1);
  // Set on the second photo while the first is selected, which shows that the menu offers the
  // whole catalog's collections. They are given out of order to show that the menu sorts them.
  second.collections = {"B & W", "Alps"};
  scene.model().apply({second}, false, true);
  deliver();
  sheet = scene.open();
  existing = named<QPushButton>(sheet, "existing");
  ASSERT_TRUE(existing->isEnabled());
  const QList<QAction*> items = existing->menu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Alps"));
  // Qt takes a single & in an action's text as a mnemonic marker, so it is doubled for display.
  // The field must still receive the real name with one &.
  EXPECT_EQ(items[1]->text(), QStringLiteral("B && W"));
  items[1]->trigger();
  deliver();
  EXPECT_EQ(named<QLineEdit>(sheet, "collection")->text(), QStringLiteral("B & W"));
  // Choosing an item neither closes the sheet nor applies anything; the history is still empty
  // until Return confirms.
  EXPECT_EQ(scene.sheet(), sheet);
  EXPECT_TRUE(scene.model().history().past.empty());
  // Return confirms from the field.
  named<QLineEdit>(sheet, "collection")->setFocus();
  scene.key(sheet, Qt::Key_Return);
  EXPECT_TRUE(scene.closed());
  EXPECT_EQ(scene.photo(0).collections, (std::vector<std::string>{"B & W"}));
}

TEST(OrganizeSheetTest, EscapeClosesWithoutAChange) {
  OrganizeHarness scene;
  scene.select({0});
  OrganizeSheet* sheet = scene.open();
  // A valid keyword, so the sheet could be confirmed at this point and Escape really does discard
  // something.
  scene.type(sheet, "keyword", QStringLiteral("a"));
  scene.key(sheet, Qt::Key_Escape);
  EXPECT_TRUE(scene.closed());
  EXPECT_TRUE(scene.photo(0).keywords.empty());
  EXPECT_TRUE(scene.model().history().past.empty());
}

} // namespace
