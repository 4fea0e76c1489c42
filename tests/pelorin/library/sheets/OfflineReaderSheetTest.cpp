/*
 * Pages through offline previews whose originals have been deleted, so whatever the reader
 * displays must have come from the preview store. A Shelf writes JPEGs, saves a preview of each
 * and removes the originals; it can also block the store, which lets a test page while reads are
 * still waiting. Reads listens to the sheet's loaded signal and has to be attached before the
 * event loop turns, or it misses early results. Each photo in a test has its own pixel size, so
 * the size of the image tells which preview is on display.
 */
#include "pelorin/library/sheets/OfflineReaderSheet.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QSemaphore>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using pelorin::OfflineReaderSheet;

// Photos whose originals are `sizes[i]` pixels, each with an offline preview prepared in a
// store of the test's; the originals are then taken offline. `hold()` occupies the store until
// `release()`, so that reads asked for meanwhile wait in its queue.
struct Shelf {
  fixtures::TempDir dir;
  // Starts without permits, so the first acquire() blocks until release(). The encoder holds its
  // own shared pointer, which keeps the semaphore alive as long as the store may use it.
  std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
  // Declared after `dir` and `gate` because its initialiser uses both.
  std::shared_ptr<pelorin::LocalPreviews> store = std::make_shared<pelorin::LocalPreviews>(
      dir / "Offline",
      [gate = gate](const ostrel::Photo& photo, const ostrel::ExportOptions& options,
                    const ostrel::CancelToken& cancel) {
        // Only the blocker made by hold() has this path; every other photo is encoded normally.
        if (photo.path == "hold") {
          gate->acquire();
          // Ends the blocked save without producing a preview. The exception travels through the
          // task to release(), which expects it.
          throw ostrel::Cancelled();
        }
        return options.encode(photo, cancel);
      });
  std::vector<ostrel::Photo> photos;
  // The blocked save: set by hold(), cleared by release(), empty in between.
  std::optional<QCoro::Task<>> holding;

  explicit Shelf(const std::vector<QSize>& sizes) {
    std::filesystem::create_directories(dir / "Volume");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::filesystem::path path = dir / "Volume" / ("IMG_" + std::to_string(i + 1) + ".jpg");
      fixtures::writeJpeg(path, fixtures::gradient(sizes[i].width(), sizes[i].height()));
      ostrel::Photo photo(path);
      photo.id = fixtures::samplePhoto(static_cast<int>(i) + 1).id;
      // Each save is awaited, since encoding needs the original and the folder is deleted after
      // the loop.
      fixtures::await(store->save(photo, {}));
      photos.push_back(photo);
    }
    std::filesystem::remove_all(dir / "Volume");
  }

  void hold() {
    // Number 99 stays clear of the shelf's own photos, which are numbered from 1.
    ostrel::Photo blocker = fixtures::samplePhoto(99);
    blocker.path = "hold";
    holding.emplace(store->save(blocker, {}));
  }
  void release() {
    // One permit for the one waiting acquire(), so the count is back at zero and hold() can be
    // used again.
    gate->release();
    EXPECT_THROW(fixtures::await(std::move(*holding)), ostrel::Cancelled);
    // Moving the task out leaves the optional engaged, so it is emptied explicitly.
    holding.reset();
  }
};

// The positions whose reads the sheet showed, in order.
class Reads : public QObject {
public:
  explicit Reads(OfflineReaderSheet& sheet) {
    connect(&sheet, &OfflineReaderSheet::loaded, this,
            [this](int index) { shown.push_back(index); });
  }

  // Turns the event loop until the read of `index` is shown; the reads shown so far.
  std::vector<int> until(int index) {
    // Sleeps until events arrive instead of spinning, and ends only with the wanted index, so
    // `index` must be a position whose read is still to be reported.
    while (std::find(shown.begin(), shown.end(), index) == shown.end()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Hands over the list and empties it, so the next call reports only later reads.
    return std::exchange(shown, {});
  }

  std::vector<int> shown;
};

// Recognises the label by its slash with spaces around it; the result is empty if no label
// matches.
QString positionText(const OfflineReaderSheet& sheet) {
  for (const QLabel* label : sheet.findChildren<QLabel*>()) {
    if (label->text().contains(QStringLiteral(" / "))) {
      return label->text();
    }
  }
  return {};
}

// Back arrow first, then forward: on the last photo the result is {true, false}.
std::vector<bool> arrowsEnabled(const OfflineReaderSheet& sheet) {
  std::vector<bool> enabled;
  for (const QToolButton* button : sheet.findChildren<QToolButton*>()) {
    enabled.push_back(button->isEnabled());
  }
  return enabled;
}

TEST(OfflineReaderSheetTest, WithoutPhotosItShowsTheMissingTextAndReadsNothing) {
  fixtures::TempDir dir;
  auto store = std::make_shared<pelorin::LocalPreviews>(dir / "Offline");
  OfflineReaderSheet sheet({}, store);
  Reads reads(sheet);
  EXPECT_EQ(positionText(sheet), QStringLiteral("0 / 0"));
  EXPECT_EQ(arrowsEnabled(sheet), (std::vector<bool>{false, false}));
  EXPECT_TRUE(sheet.missing());
  EXPECT_TRUE(sheet.image().isNull());
  sheet.pageForward();
  sheet.pageBack();
  // Gives a read started by mistake the chance to report itself before the checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.index(), 0);
  EXPECT_TRUE(reads.shown.empty());
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet.size(), QSize(890, 580));
}

TEST(OfflineReaderSheetTest, OnePhotoShowsItsPreviewWithBothArrowsDisabled) {
  Shelf shelf({{64, 48}});
  OfflineReaderSheet sheet(shelf.photos, shelf.store);
  Reads reads(sheet);
  EXPECT_TRUE(sheet.image().isNull());
  EXPECT_FALSE(sheet.missing()); // loading: the spinner shows
  EXPECT_EQ(reads.until(0), std::vector<int>{0});
  EXPECT_EQ(sheet.image().size(), QSize(64, 48));
  EXPECT_EQ(positionText(sheet), QStringLiteral("1 / 1"));
  EXPECT_EQ(arrowsEnabled(sheet), (std::vector<bool>{false, false}));
}

TEST(OfflineReaderSheetTest, FastPagingShowsOnlyThePositionReached) {
  Shelf shelf({{64, 48}, {40, 30}, {30, 40}, {20, 10}});
  OfflineReaderSheet sheet(shelf.photos, shelf.store);
  Reads reads(sheet);
  shelf.hold();
  // Three presses of Right Arrow before any read has come back.
  for (int i = 0; i < 3; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // sendEvent() delivers at once, so all three presses are handled without a turn of the event
    // loop and no result can slip in between them.
    QCoreApplication::sendEvent(&sheet, &press);
  }
  EXPECT_EQ(sheet.index(), 3);
  EXPECT_EQ(positionText(sheet), QStringLiteral("4 / 4"));
  EXPECT_EQ(arrowsEnabled(sheet), (std::vector<bool>{true, false}));
  shelf.release();
  // Exactly {3}: positions 0, 1 and 2, which were passed over, reported nothing.
  EXPECT_EQ(reads.until(3), std::vector<int>{3});
  EXPECT_EQ(sheet.image().size(), QSize(20, 10));

  // At the last photo Right Arrow does nothing; paging back reads the file again.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(&sheet, &right);
  EXPECT_EQ(sheet.index(), 3);
  shelf.hold();
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(&sheet, &left);
  // The old image goes as soon as the page turns. The held store makes sure that the new one
  // cannot have arrived yet.
  EXPECT_TRUE(sheet.image().isNull());
  shelf.release();
  EXPECT_EQ(reads.until(2), std::vector<int>{2});
  EXPECT_EQ(sheet.image().size(), QSize(30, 40));
}

TEST(OfflineReaderSheetTest, AnEditedPhotoShowsThatItHasNoPreview) {
  Shelf shelf({{64, 48}});
  shelf.photos[0].recipe.exposure = 0.5; // edited after its preview was prepared
  OfflineReaderSheet sheet(shelf.photos, shelf.store);
  // The temporary lives to the end of this statement, long enough for the wait. It also shows that
  // loaded is emitted when a read finds no preview.
  Reads(sheet).until(0);
  EXPECT_TRUE(sheet.missing());
  EXPECT_TRUE(sheet.image().isNull());
  EXPECT_TRUE(std::filesystem::exists(shelf.store->url(shelf.photos[0]).parent_path()));
}

} // namespace
