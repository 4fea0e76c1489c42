// The edit pipeline on a real catalog with real originals: the develop screen's recipe binding
// and its merging history, the refresh rule, `apply`, collections and keywords, XMP values, and
// what happens when a save fails.

#include "pelorin/kit/TaskHandle.hpp"
#include "pelorin/workspace/Adjustment.hpp"
#include "pelorin/workspace/CropSession.hpp"
#include "pelorin/workspace/LibraryFilter.hpp"
#include "pelorin/workspace/WorkspaceHarness.hpp"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace harness;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::Workspace;

// A started workspace over a catalog of real JPEG originals, `count` of them, in catalog order.
struct EditHarness : OriginalsHarness {
  explicit EditHarness(int count = 2, const std::function<void(std::vector<Photo>&)>& arrange = {})
      : OriginalsHarness(count, arrange) {}

  // The develop page of the focused photo, its preview ready.
  void develop() const {
    w().setDeveloping(true);
    w().setReadyID(w().selection().focus());
  }
};

// Selects every visible photo, keeping the focus.
void selectAll(Workspace& workspace) {
  ostrel::Selection copy = workspace.selection();
  copy.selectAll();
  workspace.setSelection(std::move(copy));
}

// One slider step: the bound recipe with another exposure.
void drag(const pelorin::Binding<Recipe>& binding, double exposure) {
  Recipe recipe = binding.get();
  recipe.exposure = exposure;
  binding.set(recipe);
}

// How many times `action` rebuilt the visible list (each rebuild assigns the selection).
int refreshes(Workspace& workspace, const std::function<void()>& action) {
  deliver();
  QSignalSpy spy(&workspace, &Workspace::selectionChanged);
  action();
  deliver();
  return static_cast<int>(spy.count());
}

TEST(WorkspaceEditTest, SliderStepsAreSavedAndMergeIntoOneDevelopEntryUntilAPause) {
  const EditHarness d;
  d.develop();
  const auto binding = d.w().photoBinding();
  for (const double exposure : {0.1, 0.2, 0.3}) {
    drag(binding, exposure);
    // Every step reaches the catalog.
    EXPECT_EQ(d.stored(0).recipe.exposure, exposure);
    d.h.clock->advance(100ms);
  }
  EXPECT_EQ(d.shown(0).recipe.exposure, 0.3);
  EXPECT_EQ(binding.get().exposure, 0.3);
  ASSERT_EQ(d.w().history().past.size(), 1u);
  const pelorin::EditHistory::Entry& entry = d.w().history().past[0];
  EXPECT_EQ(entry.name, "显影调整");
  EXPECT_TRUE(entry.verify);
  EXPECT_EQ(entry.before, std::vector{d.originals[0]});
  EXPECT_EQ(entry.after, std::vector{d.shown(0)});

  // The last step was 0.1 s ago: 0.3 s more make a pause of 0.4 s.
  d.h.clock->advance(300ms);
  drag(binding, 0.4);
  ASSERT_EQ(d.w().history().past.size(), 2u);
  EXPECT_EQ(d.w().history().past[1].before[0].recipe.exposure, 0.3);
}

TEST(WorkspaceEditTest, ADragBackToTheStartRecordsNothingAndEmptiesRedo) {
  const EditHarness d;
  d.w().edit({}, [](Photo& photo) { photo.rate(3); });
  d.w().moveHistory(false);
  ASSERT_EQ(d.w().history().future.size(), 1u);

  d.develop();
  const auto binding = d.w().photoBinding();
  drag(binding, 0.1);
  d.h.clock->advance(100ms);
  drag(binding, 0.0);
  EXPECT_TRUE(d.w().history().past.empty());
  EXPECT_TRUE(d.w().history().future.empty());
  EXPECT_EQ(d.stored(0).recipe, Recipe());
}

TEST(WorkspaceEditTest, ACropCommitIsAnEntryOfItsOwnBetweenDrags) {
  const EditHarness d;
  d.develop();
  const auto binding = d.w().photoBinding();
  drag(binding, 0.1);
  d.h.clock->advance(50ms);
  d.w().edit(pelorin::EditScope{.currentOnly = true, .verifyOriginals = true, .separate = true},
             [](Photo& photo) { photo.recipe.left = 0.1; });
  d.h.clock->advance(50ms);
  drag(binding, 0.2);
  const auto& past = d.w().history().past;
  ASSERT_EQ(past.size(), 3u);
  EXPECT_EQ(past[1].before[0].recipe.left, 0);
  EXPECT_EQ(past[1].after[0].recipe.left, 0.1);
  EXPECT_EQ(d.stored(0).recipe.left, 0.1);
}

TEST(WorkspaceEditTest, TheBindingIgnoresWritesAfterTheFocusMoved) {
  const EditHarness d;
  d.develop();
  const auto binding = d.w().photoBinding();
  click(d.w(), 1);
  d.develop();
  drag(binding, 1.0);
  EXPECT_EQ(d.shown(0), d.originals[0]);
  EXPECT_EQ(d.shown(1), d.originals[1]);
  EXPECT_TRUE(d.w().history().past.empty());
  // Reading follows the focus; a binding made now writes.
  EXPECT_EQ(binding.get(), d.originals[1].recipe);
  drag(d.w().photoBinding(), 1.0);
  EXPECT_EQ(d.stored(1).recipe.exposure, 1.0);
}

TEST(WorkspaceEditTest, TheCurrentPhotoCanBeEditedOnlyWhenShownAndReady) {
  const struct {
    const char* name;
    std::function<void(const EditHarness&)> arrange;
    bool editable;
  } cases[] = {
      {"in the library", [](const EditHarness&) {}, true},
      {"developing, its preview ready", [](const EditHarness& d) { d.develop(); }, true},
      {"developing, another preview ready",
       [](const EditHarness& d) {
         d.w().setDeveloping(true);
         d.w().setReadyID(d.originals[1].id);
       },
       false},
      {"showing the original",
       [](const EditHarness& d) {
         d.develop();
         d.w().setOriginal(true);
       },
       false},
      {"an alert", [](const EditHarness& d) { d.w().setNotice(pelorin::Notice::make("x")); }, false},
      {"another page", [](const EditHarness& d) { d.w().setPage(pelorin::DeskPage::square); }, false},
      {"a crop open",
       [](const EditHarness& d) {
         d.develop();
         d.w().setCropping(std::make_shared<pelorin::CropSession>(d.shown(0)));
       },
       true},
  };
  for (const auto& c : cases) {
    const EditHarness d;
    c.arrange(d);
    EXPECT_EQ(d.w().canEditCurrent(), c.editable) << c.name;
    drag(d.w().photoBinding(), 1.0);
    EXPECT_EQ(d.stored(0).recipe.exposure, c.editable ? 1.0 : 0.0) << c.name;
  }
  // A record without a stamp has no original to check.
  const EditHarness d(2, [](std::vector<Photo>& photos) { photos[0].stamp.reset(); });
  EXPECT_FALSE(d.w().canEditCurrent());
}

TEST(WorkspaceEditTest, WhileACropIsOpenTheBindingKeepsTheCropGeometry) {
  const EditHarness d(1, [](std::vector<Photo>& photos) {
    photos[0].recipe.left = 0.1;
    photos[0].recipe.setAngle(5);
  });
  d.develop();
  d.w().setCropping(std::make_shared<pelorin::CropSession>(d.shown(0)));
  ASSERT_FALSE(d.w().canAct());
  Recipe written;
  written.exposure = 1;
  written.left = 0.3;
  written.top = 0.2;
  written.rotation = 1;
  d.w().photoBinding().set(written);

  Recipe expected = written;
  expected.left = 0.1;
  expected.top = 0;
  expected.setAngle(5);
  EXPECT_EQ(d.shown(0).recipe, expected);
  EXPECT_EQ(d.stored(0).recipe, expected);
}

TEST(WorkspaceEditTest, DevelopChangesRefreshTheGridOnlyWhenAFilterCanChange) {
  // Photo 1 unedited, photo 2 edited.
  const auto arrange = [](std::vector<Photo>& photos) { photos[1].recipe.exposure = 0.5; };
  const auto filtered = [&](ostrel::PhotoAdjustmentFilter filter) {
    auto d = std::make_unique<EditHarness>(2, arrange);
    d->w().libraryFilter(&ostrel::Selection::adjustment).set(filter);
    return d;
  };
  using Filter = ostrel::PhotoAdjustmentFilter;
  {
    const auto d = filtered(Filter::edited);
    ASSERT_EQ(d->w().current()->id, d->originals[1].id);
    // Edited to edited: the filter shows the same photos.
    EXPECT_EQ(refreshes(d->w(), [&] { drag(d->w().photoBinding(), 0.7); }), 0);
    // Edited to unedited: the photo leaves the filter.
    EXPECT_EQ(refreshes(d->w(), [&] { d->w().photoBinding().set(Recipe()); }), 1);
    EXPECT_TRUE(d->w().selection().visible().empty());
  }
  {
    const auto d = filtered(Filter::unedited);
    EXPECT_EQ(refreshes(d->w(), [&] { drag(d->w().photoBinding(), 0.3); }), 1);
    EXPECT_TRUE(d->w().selection().visible().empty());
  }
  {
    // While developing the photo stays shown: no refresh.
    const auto d = filtered(Filter::edited);
    d->develop();
    EXPECT_EQ(refreshes(d->w(), [&] { d->w().photoBinding().set(Recipe()); }), 0);
    EXPECT_EQ(d->w().selection().visible().size(), 1u);
  }
  {
    const auto d = filtered(Filter::all);
    EXPECT_EQ(refreshes(d->w(), [&] { d->w().photoBinding().set(Recipe()); }), 0);
    // Every other edit refreshes.
    EXPECT_EQ(
        refreshes(d->w(), [&] { d->w().edit({.currentOnly = true}, [](Photo& p) { p.mark(1); }); }),
        1);
  }
}

TEST(WorkspaceEditTest, EditsWithoutChangeOrWithoutFocusDoNothing) {
  const EditHarness d(3);
  selectAll(d.w());
  deliver();
  QSignalSpy photos(&d.w(), &Workspace::photosChanged);
  int calls = 0;
  d.w().edit({}, [&](Photo&) { ++calls; });
  EXPECT_EQ(calls, 3);
  // Nothing shown, so nothing focused.
  d.w().libraryFilter(&ostrel::Selection::query).set("no such photo");
  ASSERT_FALSE(d.w().selection().focus());
  d.w().edit({}, [&](Photo& photo) {
    ++calls;
    photo.rate(5);
  });
  EXPECT_EQ(calls, 3);
  deliver();
  EXPECT_EQ(photos.count(), 0);
  EXPECT_TRUE(d.w().history().past.empty());
  EXPECT_EQ(d.stored(0), d.originals[0]);
}

TEST(WorkspaceEditTest, ChangingAPathOrStampForgetsTheHistory) {
  const EditHarness d;
  d.w().edit({}, [](Photo& photo) { photo.rate(2); });
  d.w().edit({}, [](Photo& photo) { photo.rate(3); });
  d.w().moveHistory(false);
  ASSERT_FALSE(d.w().history().past.empty());
  ASSERT_FALSE(d.w().history().future.empty());
  d.w().edit({}, [](Photo& photo) { photo.stamp->bytes += 1; });
  EXPECT_EQ(d.w().history(), pelorin::EditHistory());
  EXPECT_EQ(d.stored(0).stamp->bytes, d.originals[0].stamp->bytes + 1);
}

TEST(WorkspaceEditTest, ApplyChangesAllPhotosOrNone) {
  const EditHarness d;
  Photo rated = d.originals[0];
  rated.rate(4);
  Photo unknown = photoAt(9, "/p/gone.jpg");
  deliver();
  QSignalSpy photos(&d.w(), &Workspace::photosChanged);
  d.w().apply({rated, unknown}, false, true);
  deliver();
  EXPECT_EQ(photos.count(), 0);
  EXPECT_EQ(d.shown(0), d.originals[0]);
  EXPECT_EQ(d.stored(0), d.originals[0]);
}

TEST(WorkspaceEditTest, ApplyKeepsACaptureReadMeanwhile) {
  const EditHarness d;
  const Photo copy = d.shown(0);
  ASSERT_FALSE(copy.capture);
  // A capture read in the background lands first ...
  Photo captured = copy;
  captured.capture = ostrel::CaptureMetadata("Pelorin One", std::nullopt, std::nullopt);
  d.w().apply({captured}, false, false);
  // ... then an edit made on the older copy.
  Photo rated = copy;
  rated.rate(4);
  d.w().apply({rated}, false, false);
  EXPECT_EQ(d.shown(0).capture, captured.capture);
  EXPECT_EQ(d.shown(0).rating, 4);
  EXPECT_EQ(d.stored(0).capture, captured.capture);
  // A record for another original brings its own (absent) capture.
  Photo moved = copy;
  moved.stamp->bytes += 1;
  d.w().apply({moved}, false, false);
  EXPECT_FALSE(d.shown(0).capture);
}

TEST(WorkspaceEditTest, CollectionsAndKeywordsOfTheSelection) {
  const EditHarness d(3, [](std::vector<Photo>& photos) {
    photos[0].collections = {"旅行", "家", "旅行"};
    photos[0].keywords = {"a", "c"};
    photos[1].collections = {"旅行"};
    photos[2].collections = {"家"};
    photos[2].keywords = {"a"};
  });
  selectAll(d.w());

  // Keywords: sorted, without repeats, marked as edited.
  d.w().organize("", {"b", "a"}, false);
  EXPECT_EQ(d.stored(0).keywords, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(d.stored(1).keywords, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(d.stored(2).editedFields.contains("keywords"));
  EXPECT_EQ(d.w().history().past.back().name, "关键词更改");
  // Tags every photo has already: only the edited mark changes, still a keyword change.
  click(d.w(), 0);
  d.w().organize("", {"a"}, false);
  ASSERT_EQ(d.w().history().past.size(), 1u);
  d.w().moveHistory(false);
  ASSERT_FALSE(d.stored(0).editedFields.contains("keywords"));
  d.w().organize("", {"a"}, false);
  EXPECT_EQ(d.w().history().past.back().name, "关键词更改");

  // A collection added marks nothing; with keywords together the change is a collection change.
  selectAll(d.w());
  d.w().organize("新", {"z"}, false);
  EXPECT_EQ(d.w().history().past.back().name, "集合更改");
  EXPECT_EQ(d.stored(1).collections, (std::vector<std::string>{"旅行", "新"}));
  EXPECT_EQ(d.w().collections(), (std::vector<std::string>{"家", "新", "旅行"}));

  // Removing the collection in scope from all its photos shows all photos.
  d.w().scope(ostrel::Scope::collection("旅行"));
  selectAll(d.w());
  d.w().organize("旅行", {"z"}, true);
  EXPECT_EQ(d.stored(0).collections, (std::vector<std::string>{"家", "新"}));
  EXPECT_EQ(d.stored(0).keywords, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(d.w().collections(), (std::vector<std::string>{"家", "新"}));
  EXPECT_EQ(d.w().selection().scope, ostrel::Scope::all());
  EXPECT_EQ(d.w().selection().visible().size(), 3u);
}

TEST(WorkspaceEditTest, XmpValuesFillWhatWasNotEditedHere) {
  const EditHarness d(4, [](std::vector<Photo>& photos) {
    photos[0].rating = 3;
    photos[2].keywords = {"own"};
    photos[2].editedFields = {"keywords"};
  });
  std::vector<Photo> proposals;
  for (const Photo& original : d.originals) {
    Photo proposal = original;
    proposal.rating = 5;
    proposal.color = "Red";
    proposal.flag = 1;
    proposal.keywords = {"xmp"};
    proposal.collections = {"xmp"};
    proposal.recipe.exposure = 1;
    proposals.push_back(proposal);
  }
  // The first proposal for a photo wins; one read for another original is ignored.
  proposals.push_back(proposals[1]);
  proposals.back().rating = 1;
  proposals[3].stamp->bytes += 1;
  selectAll(d.w());

  d.w().setAction(pelorin::LibraryAction::compare);
  d.w().applyXMP(proposals);
  EXPECT_EQ(d.w().action(), pelorin::LibraryAction::compare);
  EXPECT_EQ(d.stored(1), d.originals[1]);

  d.w().setAction(pelorin::LibraryAction::xmp);
  d.w().applyXMP(proposals);
  EXPECT_FALSE(d.w().action());
  const Photo first = d.stored(0);
  EXPECT_EQ(first.rating, 3);
  EXPECT_EQ(first.color, "Red");
  EXPECT_EQ(first.flag, 0);
  EXPECT_EQ(first.keywords, std::vector<std::string>{"xmp"});
  EXPECT_TRUE(first.collections.empty());
  EXPECT_EQ(first.recipe, Recipe());
  EXPECT_EQ(d.stored(1).rating, 5);
  EXPECT_EQ(d.stored(2).keywords, std::vector<std::string>{"own"});
  EXPECT_EQ(d.stored(3), d.originals[3]);
  EXPECT_EQ(d.w().history().past.back().name, "关键词更改");
}

// A local job that, once cancelled, still takes a second to wind down.
QCoro::Task<> windingDown(pelorin::ManualClock& clock, ostrel::CancelToken token) {
  co_await clock.sleep(1h, std::move(token));
  co_await clock.sleep(1s);
}

TEST(WorkspaceEditTest, AFailedSaveShowsTheNoticeAndTheReloadBringsBackTheSavedState) {
  const EditHarness d;
  d.develop();
  const auto binding = d.w().photoBinding();
  drag(binding, 0.1);
  ASSERT_EQ(d.stored(0).recipe.exposure, 0.1);
  auto job = std::make_shared<pelorin::TaskHandle>();
  d.w().setLocalTask(job);
  job->run(windingDown(*d.h.clock, job->token()));
  d.w().setStatus(QStringLiteral("已复制调整"));

  // The original goes offline in the middle of the drag.
  std::filesystem::remove(d.originals[0].path);
  d.h.clock->advance(100ms);
  drag(binding, 0.2);
  d.h.clock->advance(100ms);
  drag(binding, 0.3);
  // The later step is shown, but the writer drops it after the failed one.
  EXPECT_EQ(d.shown(0).recipe.exposure, 0.3);
  EXPECT_EQ(d.stored(0).recipe.exposure, 0.1);

  deliver();
  ASSERT_TRUE(d.w().notice());
  EXPECT_EQ(d.w().notice()->title, QStringLiteral("本次及后续更改未保存"));
  EXPECT_EQ(d.w().notice()->details, QStringLiteral("原片离线或无法读取"));
  EXPECT_EQ(d.w().status(), QString());
  EXPECT_TRUE(job->isCancelled());
  // The reload waits for the cancelled job to end.
  deliver();
  EXPECT_FALSE(d.w().busy());
  EXPECT_EQ(d.shown(0).recipe.exposure, 0.3);

  // Once the job has ended the reload runs; it may already have finished by the time the job's
  // end is seen here, so only its outcome is checked.
  d.h.clock->advance(1s);
  ASSERT_TRUE(job->isFinished());
  waitWhileBusy(d.w());
  EXPECT_TRUE(d.w().loaded());
  EXPECT_EQ(d.shown(0).recipe.exposure, 0.1);
  EXPECT_EQ(d.w().history(), pelorin::EditHistory());
  EXPECT_EQ(d.w().notice()->title, QStringLiteral("本次及后续更改未保存"));
  // Saving works again after the reload.
  d.w().setNotice(std::nullopt);
  d.w().edit({}, [](Photo& photo) { photo.rate(2); });
  EXPECT_EQ(d.stored(0).rating, 2);
}

TEST(WorkspaceEditTest, AFailedSaveTakesNoEarlierSaveOfAnotherPhotoWithIt) {
  const EditHarness d;
  std::filesystem::remove(d.originals[1].path);
  // Both saves wait behind a slow catalog operation.
  std::shared_ptr<void> busy = d.w().store().hold();
  d.develop();
  drag(d.w().photoBinding(), 0.5);
  click(d.w(), 1);
  d.develop();
  drag(d.w().photoBinding(), 0.7);
  busy.reset();
  d.w().store().drain();
  deliver();

  ASSERT_TRUE(d.w().notice());
  EXPECT_EQ(d.w().notice()->title, QStringLiteral("本次及后续更改未保存"));
  EXPECT_EQ(d.w().notice()->details, QStringLiteral("原片离线或无法读取"));
  waitWhileBusy(d.w());
  EXPECT_TRUE(d.w().loaded());
  EXPECT_EQ(d.stored(0).recipe.exposure, 0.5);
  EXPECT_EQ(d.shown(0).recipe.exposure, 0.5);
  EXPECT_EQ(d.shown(1).recipe.exposure, 0);
}

// Applying panels of a recipe to the selection: presets, selective and full paste.
TEST(WorkspaceEditTest, ChosenPanelsReachEverySelectedPhotoAsOneStepOfTheirOwn) {
  const EditHarness d(3, [](std::vector<Photo>& photos) { photos[2].recipe.exposure = 1.5; });
  d.develop();
  drag(d.w().photoBinding(), 0.2); // a develop entry the paste must not merge into
  d.w().setDeveloping(false);
  selectAll(d.w());
  Recipe source;
  source.exposure = 1.5;
  source.contrast = 0.2;
  source.saturation = 0.4; // colour panel: not chosen
  d.w().applyRecipe(source, {pelorin::AdjustmentGroup::light});

  for (std::size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(d.stored(index).recipe.exposure, 1.5);
    EXPECT_EQ(d.stored(index).recipe.contrast, 0.2);
    EXPECT_EQ(d.stored(index).recipe.saturation, 0);
  }
  // The count is the whole selection, the photo that held the exposure already included.
  EXPECT_EQ(d.w().status(), QStringLiteral("已应用到 3 张"));
  ASSERT_EQ(d.w().history().past.size(), 2u);
  d.w().moveHistory(false);
  EXPECT_EQ(d.stored(0).recipe.exposure, 0.2);
  EXPECT_EQ(d.stored(1).recipe.exposure, 0);
  EXPECT_EQ(d.stored(2).recipe.exposure, 1.5);
  EXPECT_EQ(d.stored(2).recipe.contrast, 0);
}

TEST(WorkspaceEditTest, ApplyingRefusesSilentlyOrWithTheOfflineNotice) {
  const EditHarness d(3, [](std::vector<Photo>& photos) { photos[1].stamp.reset(); });
  selectAll(d.w());
  Recipe source;
  source.exposure = 1;
  Recipe invalid;
  invalid.exposure = 99;
  d.w().applyRecipe(source, {});
  d.w().applyRecipe(invalid, {pelorin::AdjustmentGroup::light});
  d.w().setCropping(std::make_shared<pelorin::CropSession>(d.shown(0)));
  d.w().applyRecipe(source, {pelorin::AdjustmentGroup::light});
  d.w().setCropping(nullptr);
  EXPECT_EQ(d.w().status(), QString());
  EXPECT_FALSE(d.w().notice());

  d.w().applyRecipe(source, {pelorin::AdjustmentGroup::light});
  ASSERT_TRUE(d.w().notice());
  EXPECT_EQ(d.w().notice()->title, QStringLiteral("选区中有离线原片"));
  EXPECT_EQ(d.w().notice()->details, QStringLiteral("请先重新关联原片。"));
  EXPECT_EQ(d.stored(0).recipe.exposure, 0); // the online photos are not changed either
  EXPECT_TRUE(d.w().history().past.empty());
}

// Ten selected photos, the seventh of them offline: nothing changes until it is back, and then
// all ten change in one step that one undo takes back.
TEST(WorkspaceEditTest, TenPhotosWithOneOfflineOriginalChangeTogetherOrNotAtAll) {
  const EditHarness d(10, [](std::vector<Photo>& photos) {
    photos[2].recipe.warmth = 0.3; // holds the pasted colour already
    photos[4].recipe.exposure = -1;
    std::filesystem::remove(photos[6].path); // the file is gone and the catalog knows it
    photos[6].stamp.reset();
  });
  d.develop();
  selectAll(d.w());
  ASSERT_EQ(d.w().selection().selected().size(), 10u);
  Recipe source;
  source.warmth = 0.3;
  source.exposure = 2; // not in the colour panel

  d.w().applyRecipe(source, {pelorin::AdjustmentGroup::color});
  ASSERT_TRUE(d.w().notice());
  EXPECT_EQ(d.w().notice()->title, QStringLiteral("选区中有离线原片"));
  EXPECT_EQ(d.w().status(), QString());
  EXPECT_TRUE(d.w().history().past.empty());
  for (std::size_t index = 0; index < 10; ++index) {
    EXPECT_EQ(d.stored(index).recipe, d.originals[index].recipe) << index;
  }

  // The original comes back (relinked elsewhere, out of this test's scope): the record has a
  // stamp again, which is all the gate looks at before the writer verifies the files.
  d.w().setNotice(std::nullopt);
  Photo back = d.shown(6);
  const std::filesystem::path moved = d.h.dir / "IMG_7 moved.jpg";
  fixtures::writeJpeg(moved, fixtures::solid(16, 12, 10, 20, 30));
  back.path = moved.string();
  back.stamp = ostrel::Stamp::of(moved);
  d.w().edit({}, [&](Photo& photo) {
    if (photo.id == back.id) {
      photo = back;
    }
  });
  d.develop();
  selectAll(d.w());
  d.w().applyRecipe(source, {pelorin::AdjustmentGroup::color});
  EXPECT_FALSE(d.w().notice());
  EXPECT_EQ(d.w().status(), QStringLiteral("已应用到 10 张")); // the photo that held it counts
  ASSERT_EQ(d.w().history().past.size(), 1u);
  for (std::size_t index = 0; index < 10; ++index) {
    EXPECT_EQ(d.stored(index).recipe.warmth, 0.3) << index;
  }
  EXPECT_EQ(d.stored(4).recipe.exposure, -1);

  d.w().setDeveloping(false);
  d.w().moveHistory(false);
  for (std::size_t index = 0; index < 10; ++index) {
    EXPECT_EQ(d.stored(index).recipe, d.originals[index].recipe) << index;
  }
}

// A paste is never merged with a drag that follows it at once.
TEST(WorkspaceEditTest, ASliderStepRightAfterAPasteIsAnEntryOfItsOwn) {
  const EditHarness d(2);
  d.develop();
  Recipe source;
  source.contrast = 0.4;
  d.w().applyRecipe(source, {pelorin::AdjustmentGroup::light});
  drag(d.w().photoBinding(), 0.3);
  drag(d.w().photoBinding(), 0.4);
  ASSERT_EQ(d.w().history().past.size(), 2u);
  d.w().setDeveloping(false);
  d.w().moveHistory(false);
  EXPECT_EQ(d.stored(0).recipe.contrast, 0.4);
  EXPECT_EQ(d.stored(0).recipe.exposure, 0);
}

TEST(WorkspaceEditTest, TheFullPasteTakesEveryPanelOfTheCopiedRecipe) {
  const EditHarness d(2, [](std::vector<Photo>& photos) {
    photos[0].recipe.exposure = 0.7;
    photos[0].recipe.rotation = 1;
    photos[0].recipe.left = 0.1;
    photos[0].recipe.warmth = -0.3;
  });
  d.w().paste(); // nothing copied: nothing happens
  EXPECT_EQ(d.w().status(), QString());
  d.w().copyRecipe();
  ostrel::Selection next = d.w().selection();
  next.select(1, false, false);
  d.w().setSelection(std::move(next));
  d.w().paste();
  EXPECT_EQ(d.stored(1).recipe, d.originals[0].recipe);
  EXPECT_EQ(d.w().status(), QStringLiteral("已应用到 1 张"));
}

TEST(WorkspaceEditTest, ASnapshotStaysAsTakenWhileEditsGoOn) {
  const EditHarness d(3);
  const auto before = d.w().photoSnapshot();
  // Taking it copies nothing: it is the list the workspace holds.
  EXPECT_EQ(before.get(), &d.w().photos());
  EXPECT_EQ(d.w().photoSnapshot(), before);

  Photo rated = d.originals[1];
  rated.rate(5);
  d.w().apply({rated}, false, false);
  // The edit went to a list of the workspace's own; the snapshot still shows the catalog as it
  // was, for whoever reads it on another thread.
  EXPECT_NE(before.get(), &d.w().photos());
  EXPECT_EQ((*before)[d.w().indices().at(rated.id)].rating, d.originals[1].rating);
  EXPECT_EQ(d.shown(1).rating, 5);
  EXPECT_EQ(d.stored(1).rating, 5);

  // Without a snapshot held, edits change the list in place.
  const std::vector<Photo>* held = &d.w().photos();
  rated.rate(2);
  d.w().apply({rated}, false, false);
  EXPECT_EQ(&d.w().photos(), held);
  EXPECT_EQ(d.shown(1).rating, 2);
}

} // namespace
