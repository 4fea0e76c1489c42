// The undo history as a plain value: merging of continuous changes on given instants, entry
// names, limits, and the moves of undo, redo and revert.

#include "pelorin/workspace/EditHistory.hpp"

#include "fixtures/SamplePhotos.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using ostrel::Photo;
using pelorin::EditHistory;
using Time = EditHistory::Clock::time_point;

const Time start{};

Photo exposed(int index, double exposure) {
  Photo photo = fixtures::samplePhoto(index);
  photo.recipe = ostrel::Recipe();
  photo.recipe.exposure = exposure;
  return photo;
}

// One slider step of photo `index` from `from` to `to` EV, at `at`.
void step(EditHistory& history, int index, double from, double to, Time at,
          bool continuous = true) {
  history.record({exposed(index, from)}, {exposed(index, to)}, true, continuous, at);
}

TEST(EditHistoryTest, StepsLessThanTheWindowApartMergeIntoOneDevelopEntry) {
  EditHistory history;
  step(history, 1, 0.0, 0.1, start);
  step(history, 1, 0.1, 0.2, start + 100ms);
  step(history, 1, 0.2, 0.3, start + 200ms);
  // The window is measured from the latest step, so a long drag keeps merging.
  step(history, 1, 0.3, 0.4, start + 599ms);
  ASSERT_EQ(history.past.size(), 1u);
  EXPECT_EQ(history.past[0].name, "显影调整");
  EXPECT_TRUE(history.past[0].verify);
  EXPECT_EQ(history.past[0].before, std::vector{exposed(1, 0.0)});
  EXPECT_EQ(history.past[0].after, std::vector{exposed(1, 0.4)});
  EXPECT_EQ(history.lastContinuous, start + 599ms);

  // A pause of the whole window starts a new entry.
  step(history, 1, 0.4, 0.5, start + 999ms);
  ASSERT_EQ(history.past.size(), 2u);
  EXPECT_EQ(history.past[1].before, std::vector{exposed(1, 0.4)});
}

TEST(EditHistoryTest, WhatDoesNotContinueTheLastEntryStartsItsOwn) {
  EditHistory history;
  step(history, 1, 0.0, 0.1, start);
  // Another photo: the last entry's after is not this change's before.
  step(history, 2, 0.0, 0.1, start + 100ms);
  EXPECT_EQ(history.past.size(), 2u);
  // A separate change (a crop commit) right after, and the next slider step.
  step(history, 2, 0.1, 0.2, start + 150ms, false);
  EXPECT_FALSE(history.lastContinuous);
  step(history, 2, 0.2, 0.3, start + 200ms);
  EXPECT_EQ(history.past.size(), 4u);
  // A change saved without checking originals does not merge into a develop entry.
  history.record({exposed(2, 0.3)}, {exposed(2, 0.4)}, false, true, start + 250ms);
  EXPECT_EQ(history.past.size(), 5u);
}

TEST(EditHistoryTest, ADragBackToTheStartLeavesNoEntryButStillEmptiesRedo) {
  EditHistory history;
  step(history, 1, 0.0, 0.5, start, false);
  ASSERT_TRUE(history.move(false));
  ASSERT_EQ(history.future.size(), 1u);

  step(history, 1, 0.0, 0.1, start + 1s);
  step(history, 1, 0.1, 0.0, start + 1s + 100ms);
  EXPECT_TRUE(history.past.empty());
  EXPECT_TRUE(history.future.empty());
  // Unchanged records empty the redo stack too.
  step(history, 1, 0.0, 0.5, start + 2s, false);
  history.move(false);
  history.record({exposed(1, 0.0)}, {exposed(1, 0.0)}, false, false, start + 3s);
  EXPECT_TRUE(history.future.empty());
}

TEST(EditHistoryTest, EntriesAreNamedByWhatChanged) {
  const Photo plain = fixtures::samplePhoto(1);
  const auto changed = [&](auto change) {
    Photo photo = plain;
    change(photo);
    return photo;
  };
  const Photo rated = changed([](Photo& p) { p.rate(4); });
  const Photo tagged = changed([](Photo& p) { p.keywords.push_back("zz-new"); });
  const Photo collected = changed([](Photo& p) {
    p.collections.push_back("zz-new");
    p.keywords.push_back("zz-new");
  });
  // Keywords that were there already: only the edited mark changes.
  const Photo marked = changed([](Photo& p) { p.editedFields.insert("keywords"); });
  const struct {
    std::vector<Photo> before, after;
    bool verify;
    const char* name;
  } cases[] = {
      {{plain}, {rated}, true, "显影调整"},
      {{plain, plain}, {rated, collected}, false, "集合更改"},
      {{plain, plain}, {rated, tagged}, false, "关键词更改"},
      {{plain}, {marked}, false, "关键词更改"},
      {{plain}, {rated}, false, "选片标记"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditHistory::name(c.before, c.after, c.verify), c.name);
    EditHistory history;
    history.record(c.before, c.after, c.verify, false, start);
    ASSERT_EQ(history.past.size(), 1u);
    EXPECT_EQ(history.past[0].name, c.name);
  }
}

TEST(EditHistoryTest, TheOldestEntriesGiveWayToTheLimits) {
  EditHistory history;
  for (int index = 0; index < 101; ++index) {
    history.record({exposed(index, 0)}, {exposed(index, 1)}, false, false, start);
  }
  ASSERT_EQ(history.past.size(), 100u);
  EXPECT_EQ(history.past.front().after, std::vector{exposed(1, 1)});

  // One entry may hold more than the photo limit, until a second one arrives.
  const auto many = [](std::size_t count, int rating) {
    Photo small;
    small.rating = rating;
    return std::vector<Photo>(count, small);
  };
  EditHistory large;
  large.record(many(12'000, 0), many(12'000, 1), false, false, start);
  ASSERT_EQ(large.past.size(), 1u);
  large.record({exposed(1, 1)}, {exposed(1, 2)}, false, false, start);
  ASSERT_EQ(large.past.size(), 1u);
  EXPECT_EQ(large.past[0].after, std::vector{exposed(1, 2)});

  // Under the photo limit the entries stay: 10,000 photos in all.
  EditHistory full;
  full.record(many(9'999, 0), many(9'999, 1), false, false, start);
  full.record({exposed(1, 1)}, {exposed(1, 2)}, false, false, start);
  EXPECT_EQ(full.past.size(), 2u);
  full.record({exposed(1, 2)}, {exposed(1, 3)}, false, false, start);
  EXPECT_EQ(full.past.size(), 2u);
}

TEST(EditHistoryTest, UndoAndRedoMoveTheLastEntryAndEndMerging) {
  EditHistory history;
  EXPECT_EQ(history.move(false), nullptr);
  step(history, 1, 0.0, 0.1, start);
  step(history, 1, 0.1, 0.2, start + 100ms);
  const EditHistory::Entry* undone = history.move(false);
  ASSERT_NE(undone, nullptr);
  EXPECT_EQ(undone->before, std::vector{exposed(1, 0.0)});
  EXPECT_TRUE(history.past.empty());
  EXPECT_EQ(history.future.size(), 1u);
  EXPECT_FALSE(history.lastContinuous);

  const EditHistory::Entry* redone = history.move(true);
  ASSERT_NE(redone, nullptr);
  EXPECT_EQ(redone->after, std::vector{exposed(1, 0.2)});
  EXPECT_EQ(history.past.size(), 1u);
  EXPECT_TRUE(history.future.empty());
  // Right after a move the next step does not merge into the moved entry.
  step(history, 1, 0.2, 0.3, start + 150ms);
  EXPECT_EQ(history.past.size(), 2u);
  // Any new edit after an undo empties the redo stack.
  history.move(false);
  history.record({exposed(2, 0)}, {exposed(2, 1)}, false, false, start + 1s);
  EXPECT_TRUE(history.future.empty());
}

TEST(EditHistoryTest, RevertGivesEachPhotoItsStateBeforeTheOldestRevertedEntry) {
  EditHistory history;
  history.record({exposed(1, 0)}, {exposed(1, 1)}, false, false, start);
  history.record({exposed(1, 1)}, {exposed(1, 2)}, true, false, start);
  history.record({exposed(2, 0), exposed(1, 2)}, {exposed(2, 5), exposed(1, 3)}, false, false,
                 start);
  history.record({exposed(2, 5)}, {exposed(2, 6)}, false, false, start);
  const EditHistory unchanged = history;
  EXPECT_FALSE(history.revert(4));
  EXPECT_EQ(history, unchanged);

  const std::optional<EditHistory::Reverted> reverted = history.revert(1);
  ASSERT_TRUE(reverted);
  EXPECT_TRUE(reverted->verify);
  const auto byPath = [](std::vector<Photo> photos) {
    std::sort(photos.begin(), photos.end(),
              [](const Photo& a, const Photo& b) { return a.path < b.path; });
    return photos;
  };
  EXPECT_EQ(byPath(reverted->photos), byPath({exposed(1, 1), exposed(2, 0)}));
  ASSERT_EQ(history.past.size(), 1u);
  ASSERT_EQ(history.future.size(), 3u);
  // Redos replay the reverted entries in the order they were made.
  EXPECT_EQ(history.move(true)->after, std::vector{exposed(1, 2)});
  EXPECT_EQ(history.move(true)->after, (std::vector{exposed(2, 5), exposed(1, 3)}));
  EXPECT_EQ(history.move(true)->after, std::vector{exposed(2, 6)});
}

} // namespace
