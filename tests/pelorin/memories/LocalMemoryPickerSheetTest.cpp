// The local memory picker on a real catalog of generated photos, with real keys and clicks: the
// whole catalog whatever the library shows, the search over whole paths blind to case, accents
// and width, picks that start as the library's selection and survive searches, what is handed
// over (catalog order, hidden picks included, no cap, nothing that left the catalog), the
// footer's gates, the empty catalog, and the painted cells.
#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/LocalMemoryPicker.hpp"
#include "pelorin/memories/LocalMemoryPickerSheet.hpp"
#include "pelorin/memories/LocalPickerGridView.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/previews/ThumbnailLoader.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"
#include "support/EventLoopWait.hpp"
#include "support/WindowInput.hpp"

#include <QLineEdit>
#include <QToolTip>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pelorin::LocalMemoryPickerSheet;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Builds a catalog of photo records, opens the picker sheet over it and drives it with real clicks
// and keys. catalog() must come first, since it creates workspace_, which is null until then; a
// selection made in the library has to precede open(), because the sheet starts from it. Tests
// then read the listed names through the picker, the counts from the footer button, and the photos
// handed over from confirmed_, which gets one list for each confirmation. The sheets are locals of
// the tests and so go before the workspace and the caches they use.
class LocalMemoryPickerSheetTest : public ::testing::Test {
public:
  // The catalog: photo i at `paths[i]` under the test's folder, in that order.
  void catalog(const std::vector<std::string>& paths, int withFiles = 0) {
    std::vector<ostrel::Photo> records;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const auto path = (h_.dir / paths[i]).string();
      ostrel::Photo photo = harness::photoAt(static_cast<int>(i), path);
      // Only the first `withFiles` records get a real JPEG on disk; the others are records alone,
      // which is enough for tests that never look at a thumbnail.
      if (static_cast<int>(i) < withFiles) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        fixtures::writeJpeg(path, fixtures::solid(96, 64, 40, 160, 90));
        // Replaces the stamp from photoAt() with that of the file just written, so record and file
        // agree.
        photo.stamp = ostrel::Photo(std::filesystem::path(path)).stamp;
      }
      records.push_back(std::move(photo));
    }
    h_.catalog(records);
    // Started only once the records are stored, so that the workspace comes up with them.
    workspace_ = h_.started();
  }

  // The index refers to the catalog as it is now. After a reload it can name another photo, so
  // copy what you need before reloading.
  const ostrel::Photo& photo(std::size_t index) const { return workspace_->photos()[index]; }

  // Selects the photos at these catalog indices in the library.
  void selectInLibrary(const std::vector<std::size_t>& indices) {
    // selectMarquee() takes positions in the visible list, while the tests speak in catalog
    // indices. visible[position] is a catalog index, so each position whose index was asked for is
    // collected; a photo the library does not show is skipped.
    workspace_->changeSelection([&](ostrel::Selection& selection) {
      const auto& visible = selection.visible();
      std::vector<std::ptrdiff_t> positions;
      for (std::size_t position = 0; position < visible.size(); ++position) {
        if (std::find(indices.begin(), indices.end(), visible[position]) != indices.end()) {
          positions.push_back(static_cast<std::ptrdiff_t>(position));
        }
      }
      selection.selectMarquee(std::move(positions), std::nullopt, false, false);
      return true;
    });
  }

  std::unique_ptr<LocalMemoryPickerSheet> open() {
    auto sheet = std::make_unique<LocalMemoryPickerSheet>(
        *workspace_, QStringLiteral("夏天"),
        [this](std::vector<ostrel::Photo> photos) { confirmed_.push_back(std::move(photos)); },
        cache_, memory_);
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    sheet->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    return sheet;
  }

  // A sheet without the library's selection (the library always has its first photo selected
  // at least): "清空选择" clicked first.
  std::unique_ptr<LocalMemoryPickerSheet> openEmptyHanded() {
    auto sheet = open();
    support::click(sheet->clearButton(), sheet->clearButton()->rect().center());
    EXPECT_TRUE(sheet->picker().selected().empty());
    return sheet;
  }

  // The file names listed now.
  static std::vector<std::string> listed(const LocalMemoryPickerSheet& sheet) {
    sheet.picker().follow();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sheet.picker().count(); ++i) {
      // Folders are dropped, so the photos of a test need distinct file names to be told apart.
      names.push_back(std::filesystem::path(sheet.picker().photo(i).path).filename().string());
    }
    return names;
  }

  // The position is that of the cell in the current list, not in the catalog: after a search that
  // finds one photo, that photo is at 0 wherever it was before.
  static void click(const LocalMemoryPickerSheet& sheet, std::size_t position) {
    auto& grid = sheet.grid();
    support::click(grid.viewport(), grid.cellRect(position).center());
  }

  static void search(const LocalMemoryPickerSheet& sheet, const QString& text) {
    sheet.searchField()->setFocus();
    // With the old text selected, insert() replaces it instead of adding to it, and a single
    // Backspace empties the field.
    sheet.searchField()->selectAll();
    if (text.isEmpty()) {
      support::key(sheet.searchField(), Qt::Key_Backspace);
    } else {
      sheet.searchField()->insert(text);
    }
  }

  // at() throws if there was no such confirmation. The names keep the order in which the photos
  // were handed over.
  std::vector<std::string> confirmedNames(std::size_t call) const {
    std::vector<std::string> names;
    for (const auto& photo : confirmed_.at(call)) {
      names.push_back(std::filesystem::path(photo.path).filename().string());
    }
    return names;
  }

  harness::Harness h_;
  std::unique_ptr<harness::TestWorkspace> workspace_;
  pelorin::PreviewMemory<QImage> memory_{pelorin::thumbnailLimits};
  // Built from h_ and memory_, so it must stay declared after both.
  pelorin::PreviewCache cache_{h_.dir / "Previews", memory_};
  std::vector<std::vector<ostrel::Photo>> confirmed_;
};

TEST_F(LocalMemoryPickerSheetTest, AnEmptyCatalogSaysSoAndOffersNothing) {
  catalog({});
  auto sheet = open();
  EXPECT_EQ(sheet->size(), QSize(730, 530));
  EXPECT_EQ(sheet->heading(), "添加到「夏天」");
  EXPECT_TRUE(sheet->grid().emptyState()->isVisible());
  EXPECT_FALSE(sheet->clearButton()->isEnabled());
  EXPECT_FALSE(sheet->nextButton()->isEnabled());
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 0 张");
  // Return is held back by the same rule as the disabled button: with no picks nothing is handed
  // over.
  support::key(sheet.get(), Qt::Key_Return);
  EXPECT_TRUE(confirmed_.empty());
  EXPECT_TRUE(sheet->isVisible());
}

TEST_F(LocalMemoryPickerSheetTest, TheLibrarysSelectionArrivesPickedWhateverItShows) {
  catalog({"a/IMG_1.jpg", "a/IMG_2.jpg", "b/IMG_3.jpg", "b/IMG_4.jpg", "c/IMG_5.jpg"});
  // Catalog indices 0, 2 and 4 are IMG_1, IMG_3 and IMG_5, the three picks the footer counts
  // below.
  selectInLibrary({0, 2, 4});
  // The library shows nothing now: the picker still lists the whole catalog.
  auto selection = workspace_->selection();
  // Changes only the query on a copy of the selection and sets it back, so the three photos stay
  // selected although the library lists none.
  selection.query = "no such photo";
  workspace_->setSelection(std::move(selection));
  auto sheet = open();
  EXPECT_FALSE(sheet->grid().emptyState()->isVisible());
  EXPECT_THAT(listed(*sheet),
              ElementsAre("IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_4.jpg", "IMG_5.jpg"));
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 3 张");
  EXPECT_TRUE(sheet->clearButton()->isEnabled());

  // A click toggles; clearing empties the picks.
  click(*sheet, 0);
  // IMG_1 goes out of the picks and the next click brings it back: 3, 2, 3.
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 2 张");
  click(*sheet, 0);
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 3 张");
  support::click(sheet->clearButton(), sheet->clearButton()->rect().center());
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 0 张");
  EXPECT_FALSE(sheet->nextButton()->isEnabled());
  EXPECT_FALSE(sheet->clearButton()->isEnabled());
  // The library's selection is never written.
  EXPECT_EQ(workspace_->selection().selected().size(), 3u);
}

TEST_F(LocalMemoryPickerSheetTest, AFolderTypedInAnotherCaseWithoutAccentsListsEverythingUnderIt) {
  // Three photos lie under "Été 2024". "Hiver/ete-notes" is there to show that the whole typed
  // text must match: it contains "ete" but not "ete 2024".
  catalog({"Été 2024/Plage/DSC_1.jpg", "Été 2024/Ville/DSC_2.jpg", "Hiver/DSC_3.jpg",
           "Hiver/ete-notes/DSC_4.jpg", "Été 2024/DSC_5.jpg"});
  auto sheet = openEmptyHanded();
  click(*sheet, 2); // DSC_3, a photo the search will hide
  search(*sheet, QStringLiteral("ÉTÉ 2024"));
  const std::vector<std::string> summer = {"DSC_1.jpg", "DSC_2.jpg", "DSC_5.jpg"};
  EXPECT_THAT(listed(*sheet), ElementsAreArray(summer));
  search(*sheet, QStringLiteral("ete 2024"));
  EXPECT_THAT(listed(*sheet), ElementsAreArray(summer));
  // Full-width letters and digits are the same search.
  search(*sheet, QStringLiteral("ＥＴＥ　２０２４"));
  // The space in that search is a full-width one too, and it still matches the plain space in the
  // folder name.
  EXPECT_THAT(listed(*sheet), ElementsAreArray(summer));
  search(*sheet, QStringLiteral("plage"));
  EXPECT_THAT(listed(*sheet), ElementsAre("DSC_1.jpg"));
  click(*sheet, 0);
  search(*sheet, QStringLiteral("nothing like it"));
  EXPECT_TRUE(listed(*sheet).empty());
  // The empty state belongs to an empty catalog, not to a search without results.
  EXPECT_FALSE(sheet->grid().emptyState()->isVisible());
  // Both picks count and go over, though neither is listed.
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 2 张");
  support::key(sheet.get(), Qt::Key_Return);
  ASSERT_EQ(confirmed_.size(), 1u);
  // DSC_3 was picked first, yet DSC_1 comes first, as it does in the catalog.
  EXPECT_THAT(confirmedNames(0), ElementsAre("DSC_1.jpg", "DSC_3.jpg"));
  // The sheet stays for its opener to close.
  EXPECT_TRUE(sheet->isVisible());
  search(*sheet, QString());
  EXPECT_EQ(listed(*sheet).size(), 5u);
}

TEST_F(LocalMemoryPickerSheetTest, PicksGoOverInCatalogOrderAndEscapeHandsNothing) {
  catalog({"x/A.jpg", "x/B.jpg", "x/C.jpg", "x/D.jpg"});
  auto sheet = openEmptyHanded();
  // Picked as C, A, B, so the order of the clicks differs from the catalog order expected below.
  click(*sheet, 2);
  click(*sheet, 0);
  click(*sheet, 1);
  support::click(sheet->nextButton(), sheet->nextButton()->rect().center());
  ASSERT_EQ(confirmed_.size(), 1u);
  EXPECT_THAT(confirmedNames(0), ElementsAre("A.jpg", "B.jpg", "C.jpg"));
  support::key(sheet.get(), Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
  // Still the one list from the button: Escape closes the sheet without confirming again.
  EXPECT_EQ(confirmed_.size(), 1u);
}

TEST_F(LocalMemoryPickerSheetTest, TwelveHundredPicksGoOverWithoutACap) {
  std::vector<std::string> paths;
  for (int i = 0; i < 1300; ++i) {
    paths.push_back("many/IMG_" + std::to_string(i) + ".jpg");
  }
  catalog(paths);
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < 1200; ++i) {
    // Picks the indices 50 to 1249, leaving 50 photos unpicked at either end. The first and last
    // photo handed over then show that the range was neither shifted nor cut.
    chosen.push_back(i + 50);
  }
  selectInLibrary(chosen);
  auto sheet = open();
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 1200 张");
  support::key(sheet.get(), Qt::Key_Return);
  ASSERT_EQ(confirmed_.size(), 1u);
  ASSERT_EQ(confirmed_[0].size(), 1200u);
  EXPECT_EQ(confirmed_[0].front().id, photo(50).id);
  EXPECT_EQ(confirmed_[0].back().id, photo(1249).id);
}

TEST_F(LocalMemoryPickerSheetTest, APickedPhotoThatLeavesTheCatalogIsNeitherCountedNorHanded) {
  catalog({"y/A.jpg", "y/B.jpg", "y/C.jpg"});
  selectInLibrary({0, 1});
  auto sheet = open();
  // Matches all three paths, so a search is active while the catalog changes.
  search(*sheet, QStringLiteral("y/"));
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 2 张");
  // Copied by value, because after the reload index 0 is another photo.
  const ostrel::Uuid gone = photo(0).id;
  workspace_->reloadNow({}, {}, {gone});
  // The list falls from three to two once the removal has reached the picker. Of the two picks, A
  // is gone and only B counts.
  ASSERT_TRUE(support::waitUntil([&] { return listed(*sheet).size() == 2; }));
  EXPECT_EQ(sheet->nextButton()->text(), "下一步 · 1 张");
  // The raw picks still hold it: clearing stays possible.
  EXPECT_TRUE(sheet->clearButton()->isEnabled());
  support::key(sheet.get(), Qt::Key_Return);
  ASSERT_EQ(confirmed_.size(), 1u);
  EXPECT_THAT(confirmedNames(0), ElementsAre("B.jpg"));
}

TEST_F(LocalMemoryPickerSheetTest, CellsShowTheThumbnailTheMarkAndTheFileName) {
  catalog({"z/A.jpg", "z/B.jpg"}, 2);
  selectInLibrary({1});
  auto sheet = open();
  auto& grid = sheet->grid();
  // n columns need n * 118 + (n - 1) * 8 pixels, which is the same as n * 126 <= width + 8. At a
  // width of 700, 708 / 126 gives 5 columns: they take 622, and a sixth would need 748.
  EXPECT_EQ(grid.columns(), (grid.viewport()->width() + 8) / (118 + 8));
  EXPECT_EQ(grid.cellRect(0).height(), 110);
  ASSERT_TRUE(support::waitUntil([&] {
    grid.viewport()->repaint();
    // Both conditions matter: nothing loading could also mean that nothing has been asked for yet,
    // so the two finished thumbnails are counted as well.
    return grid.thumbnails().loading() == 0 && grid.thumbnails().size() == 2;
  }));
  const QImage picture = grid.viewport()->grab().toImage();
  const QRect unpicked = grid.cellRect(0);
  const QRect picked = grid.cellRect(1);
  const auto colourAt = [&](QPoint point) { return picture.pixelColor(point); };
  // The photo's green fills the middle of its cell.
  EXPECT_GT(colourAt(unpicked.center()).green(), 120);
  // The mark sits 6 in from the picked cell's top right corner: accent with a white check.
  const auto countIn = [&](QRect box, const std::function<bool(QColor)>& test) {
    int count = 0;
    // right() and bottom() of a QRect lie inside it, hence the <=; a 20 by 20 box gives 400
    // pixels.
    for (int x = box.left(); x <= box.right(); ++x) {
      for (int y = box.top(); y <= box.bottom(); ++y) {
        count += test(colourAt({x, y})) ? 1 : 0;
      }
    }
    return count;
  };
  // The differences of the three channels are summed and must stay below 60, which leaves room for
  // blended pixels at the edges.
  const auto accentish = [](QColor c) {
    const QColor accent = pelorin::Palette::accent();
    return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
               std::abs(c.blue() - accent.blue()) <
           60;
  };
  // The darkest channel must be above 230, so all three are.
  const auto white = [](QColor c) { return std::min({c.red(), c.green(), c.blue()}) > 230; };
  // right() is the last column of the cell. With right() at 117 the box covers columns 92 to 111
  // and leaves the six from 112 to 117 free.
  const QRect mark(picked.right() - 6 - 19, picked.top() + 6, 20, 20);
  EXPECT_GT(countIn(mark, accentish), 40);
  EXPECT_GT(countIn(mark, white), 8);
  // The same box on the unpicked cell is the control: it shows that the colours counted above come
  // from the mark and not from the photo.
  const QRect bare(unpicked.right() - 6 - 19, unpicked.top() + 6, 20, 20);
  EXPECT_EQ(countIn(bare, accentish), 0);
  EXPECT_EQ(countIn(bare, white), 0);
}

} // namespace
