/*
 * Checks the develop inspector inside a whole develop screen: which panels are open, when resets
 * and other controls are enabled, and how typing, presets, crops and a change of photo act on it.
 * Edits go through the workspace, whose recipe, history and open crop are then compared with what
 * the widgets show. Change notices are posted rather than delivered at once, so the tests call
 * settle(), or rendered() after a change of photo or picture, before they read the inspector. One
 * test instead builds a bare inspector with recording actions, to see exactly which crop requests
 * it makes.
 */
#include "pelorin/develop/DevelopInspector.hpp"

#include "pelorin/develop/AdjustmentRow.hpp"
#include "pelorin/develop/AdjustmentTitle.hpp"
#include "pelorin/develop/BandPicker.hpp"
#include "pelorin/develop/DevelopBar.hpp"
#include "pelorin/develop/HistogramView.hpp"
#include "pelorin/develop/InspectorCropTool.hpp"
#include "pelorin/develop/InspectorDisclosure.hpp"
#include "pelorin/develop/InspectorHarness.hpp"
#include "pelorin/develop/InspectorIconButton.hpp"
#include "pelorin/develop/PresetMenu.hpp"
#include "pelorin/develop/ToneGraph.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/kit/Shortcut.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/workspace/CropSession.hpp"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace develop;
using ostrel::ColorMixer;
using ostrel::Photo;
using ostrel::Recipe;
using pelorin::Adjustment;
using pelorin::AdjustmentGroup;
using pelorin::DevelopInspector;

// The groups a new inspector has expanded; tests compare with this set again after a crop.
const Groups openAtFirst{AdjustmentGroup::light, AdjustmentGroup::color};

// Height and crop decide together. The height 800 appears twice, so the change from a 38 pt header
// to a 30 pt one can only come from the crop; 700 and 800 with a crop differ only in the set of
// open panels.
TEST(DevelopInspectorTest, ScreenHeightsSetTheLayoutAndTheCollapseSetInForce) {
  struct Case {
    int height;
    bool cropping;
    bool compact;
    int header;
    int histogram;
    Groups expanded;
  };
  const Case cases[] = {
      // Below 610 without a crop: compact, the histogram raised to 52.
      {600, false, true, 30, 52, openAtFirst},
      // A crop on a screen below 720: compact and every panel collapsed at first.
      {700, true, true, 30, 110, {}},
      // Below 850 with a crop: compact, but the normal set.
      {800, true, true, 30, 110, openAtFirst},
      {800, false, false, 38, 110, openAtFirst},
      {1000, false, false, 38, 110, openAtFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << (c.cropping ? " with a crop" : ""));
    // A new screen for each case, so that no collapse state carries over from the one before.
    Screen s(c.height);
    ASSERT_EQ(s.inspector().height(), c.height);
    if (c.cropping) {
      s.openCrop();
    }
    EXPECT_EQ(s.inspector().isCompact(), c.compact);
    EXPECT_EQ(s.section(AdjustmentGroup::light).toggle()->height(), c.header);
    EXPECT_EQ(s.inspector().histogramView()->height(), c.histogram);
    EXPECT_EQ(s.expanded(), c.expanded);
    EXPECT_EQ(s.inspector().width(), 276);
  }
}

TEST(DevelopInspectorTest, TheCompactCropSetIsItsOwnAndStartsCollapsedForEachCrop) {
  Screen s(700);
  EXPECT_EQ(s.expanded(), openAtFirst);
  EXPECT_EQ(s.section(AdjustmentGroup::curve).toggle()->accessibleDescription(),
            QStringLiteral("已收起"));
  s.openCrop();
  EXPECT_EQ(s.expanded(), Groups{});
  // While the compact crop is open, the toggle changes the crop's own set.
  s.section(AdjustmentGroup::curve).toggle()->click();
  EXPECT_EQ(s.expanded(), Groups{AdjustmentGroup::curve});
  EXPECT_EQ(s.section(AdjustmentGroup::curve).toggle()->accessibleDescription(),
            QStringLiteral("已展开"));
  // The normal set did not change.
  EXPECT_EQ(s.inspector().state().collapsed, pelorin::InspectorState().collapsed);

  // `false` cancels the crop; the set from before it must come back.
  s.d.w().finishCrop(s.d.w().cropping(), false);
  Harness::settle();
  EXPECT_EQ(s.expanded(), openAtFirst);
  // A collapse in the normal set stays; the next crop starts collapsed again.
  s.section(AdjustmentGroup::color).toggle()->click();
  s.openCrop();
  EXPECT_EQ(s.expanded(), Groups{});
  s.d.w().finishCrop(s.d.w().cropping(), false);
  Harness::settle();
  // Light and colour were open before, and colour was collapsed by hand, so only light is left.
  EXPECT_EQ(s.expanded(), Groups{AdjustmentGroup::light});
}

TEST(DevelopInspectorTest, ResetsAreEnabledExactlyWhenTheyHaveSomethingToUndo) {
  Screen s;
  const auto resetOf = [&](AdjustmentGroup group) { return s.section(group).resetButton(); };
  for (const AdjustmentGroup group : pelorin::allAdjustmentGroups) {
    // The crop group is left out: its reset belongs to the crop tool and is checked below the
    // loop.
    if (group != AdjustmentGroup::crop) {
      EXPECT_FALSE(resetOf(group)->isEnabled()) << pelorin::rawValue(group);
    }
  }
  EXPECT_FALSE(s.inspector().cropTool()->resetButton()->isEnabled());
  EXPECT_FALSE(s.inspector().resetButton()->isEnabled());

  // A mask that differs from none only in its direction, chosen with the picker.
  s.inspector().toggle(AdjustmentGroup::mask);
  pelorin::SegmentedControl* direction = s.section(AdjustmentGroup::mask).directionPicker();
  ASSERT_NE(direction, nullptr);
  // Emitted by hand in place of a click on the segment; index 1 is the direction `bottom`.
  Q_EMIT direction->currentChanged(1); // "下"
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe.adjustments().mask().direction,
            ostrel::LocalGradient::Direction::bottom);
  EXPECT_EQ(direction->current(), 1);
  EXPECT_TRUE(resetOf(AdjustmentGroup::mask)->isEnabled());
  EXPECT_TRUE(s.inspector().resetButton()->isEnabled());
  // The mask is shown first, so that the reset has to hide it as well as clear it.
  s.inspector().setShowMask(true);
  resetOf(AdjustmentGroup::mask)->click();
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe, Recipe());
  // Back at the defaults, the recipe stores no effects at all, rather than a set of effects that
  // are all neutral.
  EXPECT_FALSE(s.d.current().recipe.storedEffects().has_value());
  EXPECT_FALSE(s.inspector().state().showMask);
  EXPECT_FALSE(resetOf(AdjustmentGroup::mask)->isEnabled());
  EXPECT_EQ(direction->current(), 0);

  // A mixer changed only in blue, while the picker shows red.
  s.change([](Recipe& r) {
    // This is a copy, so the changed effects have to be put back with setAdjustments.
    ostrel::Effects effects = r.adjustments();
    effects.mixer.setMix(ColorMixer::Band::blue, {0.1, 0, 0});
    r.setAdjustments(effects);
  });
  // Makes sure the changed band is not the one on view; the reset has to look at the whole mixer,
  // not just at the rows shown.
  ASSERT_EQ(s.inspector().state().band, ColorMixer::Band::red);
  EXPECT_TRUE(resetOf(AdjustmentGroup::mixer)->isEnabled());
  EXPECT_FALSE(resetOf(AdjustmentGroup::light)->isEnabled());
  resetOf(AdjustmentGroup::mixer)->click();
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe, Recipe());

  // One quarter turn: the crop reset; while a crop is open it is enabled even unedited.
  s.change([](Recipe& r) { r.rotation = 1; });
  EXPECT_TRUE(s.inspector().cropTool()->resetButton()->isEnabled());
  s.inspector().cropTool()->resetButton()->click();
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe.rotation, 0);
  EXPECT_FALSE(s.inspector().cropTool()->resetButton()->isEnabled());
  // The recipe is unedited again at this point, so only the open crop can enable the reset.
  s.openCrop();
  EXPECT_TRUE(s.inspector().cropTool()->resetButton()->isEnabled());
  EXPECT_EQ(s.inspector().cropTool()->button()->titleColour(), pelorin::Palette::accent());
  s.d.w().finishCrop(s.d.w().cropping(), false);
  Harness::settle();

  // Reset all: everything, and the mask is hidden.
  s.change([](Recipe& r) {
    // One value from the light group and one from the colour group, so that both section resets
    // become enabled.
    r.exposure = 1;
    r.saturation = -0.2;
  });
  EXPECT_TRUE(resetOf(AdjustmentGroup::light)->isEnabled());
  EXPECT_TRUE(resetOf(AdjustmentGroup::color)->isEnabled());
  s.inspector().setShowMask(true);
  s.inspector().resetButton()->click();
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe, Recipe());
  EXPECT_FALSE(s.inspector().state().showMask);
}

TEST(DevelopInspectorTest, ThePresetMenuFollowsTheWorkspaceAndClosesForACrop) {
  Screen s;
  auto* presets = qobject_cast<pelorin::PresetMenu*>(s.inspector().presetMenu());
  ASSERT_NE(presets, nullptr);
  EXPECT_TRUE(presets->isVisible());
  EXPECT_TRUE(presets->isEnabled());
  // Nothing has been copied yet, so there is nothing to paste.
  EXPECT_FALSE(presets->selectivePasteAction()->isEnabled());
  s.change([](Recipe& r) { r.exposure = 1; });
  s.inspector().copyButton()->click();
  harness::deliver();
  EXPECT_TRUE(presets->selectivePasteAction()->isEnabled());
  // The menu holds the copied recipe itself, not just the fact that there is one.
  EXPECT_EQ(presets->recipe().exposure, 1);
  s.openCrop();
  EXPECT_FALSE(presets->isEnabled());
}

TEST(DevelopInspectorTest, WhileTheOriginalIsShownNothingCanChangeTheRecipe) {
  Screen s;
  QWidget* presets = s.inspector().presetMenu();
  ASSERT_NE(qobject_cast<pelorin::PresetMenu*>(presets), nullptr);
  // The first photo's exposure is copied and the second photo gets a contrast. A paste that
  // slipped through would show as exposure 1, and a reset as contrast 0.
  s.change([](Recipe& r) { r.exposure = 1; });
  s.inspector().copyButton()->click();
  harness::click(s.d.w(), 1);
  ASSERT_TRUE(s.d.rendered());
  harness::deliver();
  s.change([](Recipe& r) { r.contrast = 0.2; });
  s.inspector().toggle(AdjustmentGroup::mask);
  // A function rather than a list, so that each check looks up the section widgets in place at
  // that moment.
  const auto changers = [&] {
    std::vector<std::pair<QString, QWidget*>> made{
        {"presets", presets},
        {"paste", s.inspector().pasteButton()},
        {"reset all", s.inspector().resetButton()},
        {"crop tool", s.inspector().cropTool()},
        {"mask toggle", s.section(AdjustmentGroup::mask).maskToggle()},
        {"light reset", s.section(AdjustmentGroup::light).resetButton()}};
    for (const AdjustmentGroup group : pelorin::allAdjustmentGroups) {
      if (group != AdjustmentGroup::crop) {
        made.emplace_back(pelorin::groupTitle(group), s.section(group).content());
      }
    }
    return made;
  };
  // All must be enabled beforehand, or finding them disabled later would prove nothing. The copy
  // enables the paste, and the contrast gives the resets something to undo.
  for (const auto& [what, widget] : changers()) {
    EXPECT_TRUE(widget->isEnabled()) << what.toStdString();
  }

  // "原图" in the bar.
  s.d.view->bar()->compare()->setCurrent(0);
  // The signal stands in for the user's click on the segment.
  Q_EMIT s.d.view->bar()->compare()->currentChanged(0);
  ASSERT_TRUE(s.d.rendered());
  EXPECT_TRUE(s.inspector().isLocked());
  for (const auto& [what, widget] : changers()) {
    EXPECT_FALSE(widget->isEnabled()) << what.toStdString();
  }
  // Copying only reads the recipe, so it stays available.
  EXPECT_TRUE(s.inspector().copyButton()->isEnabled());
  // Qt ignores click() on a disabled button, so none of these may reach the recipe.
  s.inspector().pasteButton()->click();
  s.inspector().resetButton()->click();
  s.inspector().row(Adjustment::contrast)->title()->click();
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe.contrast, 0.2);
  EXPECT_EQ(s.d.current().recipe.exposure, 0);
  // Panels still collapse and expand.
  s.section(AdjustmentGroup::detail).toggle()->click();
  EXPECT_TRUE(s.section(AdjustmentGroup::detail).isExpanded());

  // Leaving the original through the workspace, not the bar, must unlock the inspector too.
  s.d.w().setOriginal(false);
  ASSERT_TRUE(s.d.rendered());
  Harness::settle();
  for (const auto& [what, widget] : changers()) {
    EXPECT_TRUE(widget->isEnabled()) << what.toStdString();
  }
  s.inspector().pasteButton()->click();
  Harness::settle();
  // The recipe copied before the lock is still there to paste.
  EXPECT_EQ(s.d.current().recipe.exposure, 1);
}

TEST(DevelopInspectorTest, ChoosingABandMakesTheMixerRowsAnewForThatBand) {
  Screen s;
  s.inspector().toggle(AdjustmentGroup::mixer);
  // A QPointer becomes null when its object is destroyed, which is how the test sees later that
  // the old row is really gone and not just hidden.
  const QPointer<pelorin::AdjustmentRow> redHue = s.inspector().row(Adjustment::hue);
  ASSERT_TRUE(redHue);
  EXPECT_EQ(redHue->band(), ColorMixer::Band::red);
  // The green swatch of the band picker.
  pelorin::BandPicker* picker = s.inspector().bandPicker();
  ASSERT_NE(picker, nullptr);
  QAbstractButton* green = picker->button(ColorMixer::Band::green);
  support::click(green, green->rect().center());
  EXPECT_EQ(s.inspector().state().band, ColorMixer::Band::green);
  EXPECT_TRUE(green->isChecked());
  // Only the rows are replaced; the picker that took the click stays the same object.
  EXPECT_EQ(s.inspector().bandPicker(), picker);
  EXPECT_FALSE(redHue);
  // The row has to be fetched again, since the one from before the click no longer exists.
  pelorin::AdjustmentRow* greenHue = s.inspector().row(Adjustment::hue);
  EXPECT_EQ(greenHue->band(), ColorMixer::Band::green);
  EXPECT_TRUE(greenHue->isVisible());

  // A typed value previews in the green band and commits there.
  s.typeInto(Adjustment::hue, QStringLiteral("20"));
  Harness::settle();
  ASSERT_TRUE(s.d.view->entry());
  // The typed 20 is 0.2 in the preview entry only; the photo's recipe stays unedited until Return.
  EXPECT_EQ(s.d.view->entry()->value.adjustments().mixer.mix(ColorMixer::Band::green).hue, 0.2);
  EXPECT_EQ(s.d.current().recipe, Recipe());
  support::key(greenHue->field(), Qt::Key_Return);
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe.adjustments().mixer.mix(ColorMixer::Band::green).hue, 0.2);
  EXPECT_FALSE(s.d.view->entry());
  // The band stays across photos.
  harness::click(s.d.w(), 1);
  ASSERT_TRUE(s.d.rendered());
  EXPECT_EQ(s.inspector().row(Adjustment::hue)->band(), ColorMixer::Band::green);
}

// Taking down a field that is being typed into must drop the typing. The end of its preview
// arrives later and names its own id, so it can be told apart from a preview that another row has
// started since.
TEST(DevelopInspectorTest, AFieldTakenDownCommitsNothingAndEndsOnlyItsOwnPreview) {
  Screen s;
  const ostrel::Uuid first = s.d.current().id;
  // Another photo while typing: the sections are made anew and nothing is written anywhere.
  const QPointer<pelorin::AdjustmentRow> contrast = s.inspector().row(Adjustment::contrast);
  s.typeInto(Adjustment::contrast, QStringLiteral("50"));
  Harness::settle();
  ASSERT_TRUE(s.d.view->entry());
  harness::click(s.d.w(), 1);
  ASSERT_TRUE(s.d.rendered());
  // The end of the dropped preview is waiting in the event queue; processing it and settling lets
  // the screen hear it.
  QCoreApplication::processEvents();
  Harness::settle();
  EXPECT_FALSE(contrast);
  EXPECT_FALSE(s.d.view->entry());
  // Neither the photo left behind nor the one now open may have received the typed 50.
  for (const Photo& photo : s.d.w().photos()) {
    EXPECT_EQ(photo.recipe, Recipe()) << (photo.id == first ? "first" : "other");
  }
  // Nothing was committed, so there is no undo step either.
  EXPECT_TRUE(s.d.w().history().past.empty());

  // A band change takes down the hue field while it is typed into; before its end is heard,
  // another row starts typing. The late end must not end the other row's preview.
  s.inspector().toggle(AdjustmentGroup::mixer);
  s.typeInto(Adjustment::hue, QStringLiteral("30"));
  Harness::settle();
  ASSERT_TRUE(s.d.view->entry());
  // Kept to show below that the entry on screen is a new one and not the hue preview living on.
  const ostrel::Uuid hueEntry = s.d.view->entry()->id;
  // Replaces the mixer rows, and with them the hue field still holding the typed 30.
  s.inspector().setBand(ColorMixer::Band::cyan);
  s.typeInto(Adjustment::exposure, QStringLiteral("1"));
  Harness::settle();
  QCoreApplication::processEvents();
  Harness::settle();
  // The late end of the hue preview has been processed by now. If it cleared whatever entry is
  // current, the exposure preview would be gone.
  ASSERT_TRUE(s.d.view->entry());
  EXPECT_NE(s.d.view->entry()->id, hueEntry);
  EXPECT_EQ(s.d.view->entry()->value.exposure, 1);
  EXPECT_EQ(s.d.current().recipe, Recipe());
  support::key(s.inspector().row(Adjustment::exposure)->field(), Qt::Key_Return);
  Harness::settle();
  EXPECT_EQ(s.d.current().recipe.exposure, 1);
  // The dropped 30 must not have been written to a band, old or new.
  EXPECT_EQ(s.d.current().recipe.adjustments().mixer, ColorMixer());
}

TEST(DevelopInspectorTest, TheGraphsShowTheScreensHistogramAndTheTypedCurve) {
  Screen s;
  ASSERT_TRUE(s.inspector().histogram());
  EXPECT_EQ(s.inspector().histogramView()->bins()->size(), 3u);
  s.inspector().toggle(AdjustmentGroup::curve);
  pelorin::ToneGraph* graph = s.inspector().toneGraph();
  ASSERT_NE(graph, nullptr);
  // An unedited curve is the diagonal, with a point at each quarter.
  EXPECT_EQ(graph->points(), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  // A typed lights value shows on the graph before it is committed: 0.75 + 0.12.
  s.typeInto(Adjustment::lights, QStringLiteral("100"));
  Harness::settle();
  // 100 typed is a lights value of 1, which lifts the fourth point by 0.12. Compared with a
  // tolerance because the sum is not exact in floating point.
  EXPECT_NEAR(graph->points()[3], 0.87, 1e-9);
  EXPECT_EQ(s.d.current().recipe, Recipe());
  // Escape drops the typing, so the graph returns to the recipe's own curve.
  support::key(s.inspector().row(Adjustment::lights)->field(), Qt::Key_Escape);
  Harness::settle();
  EXPECT_EQ(graph->points()[3], 0.75);
}

TEST(DevelopInspectorTest, TheMaskToggleShowsOnlyInTheOpenMaskSectionOutsideACrop) {
  Screen s;
  pelorin::InspectorIconButton* eye = s.section(AdjustmentGroup::mask).maskToggle();
  ASSERT_NE(eye, nullptr);
  // A section without a mask has no toggle at all and returns null.
  EXPECT_EQ(s.section(AdjustmentGroup::light).maskToggle(), nullptr);
  // The toggle exists from the start but stays hidden while its section is collapsed.
  EXPECT_FALSE(eye->isVisible());
  s.section(AdjustmentGroup::mask).toggle()->click();
  EXPECT_TRUE(eye->isVisible());
  EXPECT_EQ(eye->accessibleName(), QStringLiteral("显示蒙版"));
  eye->click();
  EXPECT_TRUE(s.inspector().state().showMask);
  // The name tells what the next click does, so it changes along with the state.
  EXPECT_EQ(eye->accessibleName(), QStringLiteral("隐藏蒙版"));
  EXPECT_EQ(eye->toolTip(), QStringLiteral("隐藏蒙版"));
  EXPECT_EQ(s.section(AdjustmentGroup::mask).resetButton()->toolTip(),
            QStringLiteral("重置渐变蒙版"));
  s.openCrop();
  EXPECT_FALSE(eye->isVisible());
  s.d.w().finishCrop(s.d.w().cropping(), false);
  Harness::settle();
  // The crop hid the toggle without collapsing the section for good, so it comes back with no
  // further click.
  EXPECT_TRUE(eye->isVisible());
  // Another photo hides the mask.
  harness::click(s.d.w(), 2);
  ASSERT_TRUE(s.d.rendered());
  EXPECT_FALSE(s.inspector().state().showMask);
}

TEST(DevelopInspectorTest, TheCropToolOpensAppliesOrCancelsAndScrollsTheListUp) {
  // A low screen, so that with two more panels open the list is taller than its viewport.
  Screen s(600);
  EXPECT_EQ(s.inspector().cropTool()->button()->toolTip(),
            QStringLiteral("裁切与旋转  ") + pelorin::Shortcut::legend(pelorin::Shortcut::crop));
  for (const AdjustmentGroup group : {AdjustmentGroup::curve, AdjustmentGroup::mixer}) {
    s.inspector().toggle(group);
  }
  QScrollBar* scroll = s.inspector().list()->verticalScrollBar();
  Harness::settle();
  // Without a scroll range the value would be 0 all along, and the check after the crop opens
  // could not fail.
  ASSERT_GT(scroll->maximum(), 0);
  scroll->setValue(scroll->maximum());
  EXPECT_TRUE(s.inspector().presetMenu()->isEnabled());
  s.openCrop();
  EXPECT_EQ(scroll->value(), 0);
  EXPECT_FALSE(s.inspector().presetMenu()->isEnabled());
  EXPECT_EQ(s.inspector().cropTool()->button()->accessibleDescription(), QStringLiteral("已展开"));
  // The picture size is known once the preview shows: clicking the tool applies the crop.
  const std::shared_ptr<pelorin::CropSession> session = s.d.w().cropping();
  ASSERT_TRUE(session->inputSize());
  // A copy: the change takes effect in the session only through setRecipe.
  Recipe framed = session->recipe();
  framed.left = 0.2;
  session->setRecipe(framed);
  s.inspector().cropTool()->button()->click();
  // The click closed the crop, and the 0.2 in the photo's recipe shows that it was applied rather
  // than cancelled.
  EXPECT_FALSE(s.d.w().cropping());
  EXPECT_EQ(s.d.current().recipe.left, 0.2);
}

// The tool's click has three meanings: without a crop it begins one, with a crop of unknown size
// it cancels, and with a known size it applies. The actions only record, so the same crop stays
// open between clicks.
TEST(DevelopInspectorTest, ACropWhoseSizeIsUnknownIsCancelledByTheTool) {
  std::vector<std::pair<bool, bool>> finished; // (session was the open one, apply)
  int began = 0;
  DevelopInspector::Actions actions;
  std::shared_ptr<pelorin::CropSession> open;
  actions.beginCrop = [&] { ++began; };
  // `open` is captured by reference and compared at the time of the call, so the session assigned
  // to it further down counts.
  actions.finishCrop = [&](std::shared_ptr<pelorin::CropSession> session, bool apply) {
    finished.emplace_back(session == open, apply);
  };
  support::TestWindow window({276, 800});
  auto* inspector = new DevelopInspector(actions, &window);
  inspector->resize(276, 800);
  ASSERT_TRUE(window.open());
  Recipe recipe;
  inspector->setPhoto(ostrel::Uuid(),
                      {.get = [&] { return recipe; }, .set = [&](const Recipe& r) { recipe = r; }});
  inspector->setUnavailable(false);
  inspector->cropTool()->button()->click();
  EXPECT_EQ(began, 1);

  open = std::make_shared<pelorin::CropSession>(Photo("/photos/a.jpg"));
  inspector->setCropping(open);
  // No input size has been set on the session yet, so this click asks to finish with `false`.
  inspector->cropTool()->button()->click();
  // With the size known, the same click asks to finish with `true`.
  open->setInputSize(ostrel::Size{600, 400});
  inspector->cropTool()->button()->click();
  EXPECT_EQ(finished, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
  // The two clicks made with a crop open did not begin another one.
  EXPECT_EQ(began, 1);
}

TEST(DevelopInspectorTest, CropPartsArePluggedInForEachCropAndDroppedAfter) {
  Screen s(700);
  int panels = 0;
  std::vector<bool> compacts;
  std::function<void(bool)> finish;
  DevelopInspector::CropParts parts;
  // Counts how often a panel is made; the new widget belongs to the parent it is given.
  parts.panel = [&](const std::shared_ptr<pelorin::CropSession>&, QWidget* parent) {
    ++panels;
    return new QWidget(parent);
  };
  // Receives the layout inputs for the panel; on this 700 pt screen the last one must say compact.
  parts.updatePanel = [&](QWidget*, const DevelopInspector::CropPanelInputs& inputs) {
    compacts.push_back(inputs.compact);
  };
  // Keeps the callback that ends the crop, so the test can finish it as a button in the crop
  // actions would.
  parts.actions = [&](const std::shared_ptr<pelorin::CropSession>&, std::function<void(bool)> done,
                      QWidget* parent) {
    finish = std::move(done);
    return new QWidget(parent);
  };
  s.inspector().setCropParts(parts);
  // Plugging the parts in makes no widget yet; that waits for a crop.
  EXPECT_EQ(s.inspector().cropPanel(), nullptr);
  s.openCrop();
  const QPointer<QWidget> panel = s.inspector().cropPanel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(s.inspector().cropActions()->isVisible());
  // The crop's actions take the place of the usual buttons while it is open.
  EXPECT_FALSE(s.inspector().copyButton()->isVisible());
  ASSERT_FALSE(compacts.empty());
  EXPECT_TRUE(compacts.back());
  // Draws the whole screen once with the plugged-in widgets in place.
  s.d.view->grab();
  // Passing `true` applies the crop. The workspace closes it at once, while the panel is checked
  // only after settling.
  finish(true);
  EXPECT_FALSE(s.d.w().cropping());
  Harness::settle();
  EXPECT_FALSE(panel);
  EXPECT_EQ(s.inspector().cropActions(), nullptr);
  EXPECT_TRUE(s.inspector().copyButton()->isVisible());
  // One crop made one panel: updates during the crop reused it.
  EXPECT_EQ(panels, 1);
}

} // namespace
