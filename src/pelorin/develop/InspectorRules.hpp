#pragma once

// The develop inspector's rules, as pure functions: which layout a screen height gets, which set
// of collapsed panels is in force, how high the histogram is, which rows each panel's section
// holds, and when a panel's reset (or the crop reset) has anything to undo. The inspector asks
// them at every update; tests check them as tables.

#include "ostrel/model/Models.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QString>
#include <set>
#include <span>

namespace pelorin {

// The inspector's view state. It lives as long as the develop screen and is never stored.
struct InspectorState {
  // Panels collapsed in the normal layout.
  std::set<AdjustmentGroup> collapsed = {AdjustmentGroup::curve, AdjustmentGroup::mixer,
                                         AdjustmentGroup::detail, AdjustmentGroup::mask};
  // Panels collapsed while a crop is open on a low screen; all of them at first, so the crop
  // panel is in view.
  std::set<AdjustmentGroup> compactCropCollapsed{allAdjustmentGroups.begin(),
                                                 allAdjustmentGroups.end()};
  // The graduated mask is drawn over the picture.
  bool showMask = false;
  // The colour-mixer band the mixer section edits.
  ostrel::ColorMixer::Band band = ostrel::ColorMixer::Band::red;
};

// Below these screen heights (points) the inspector tightens its spacing: 850 while a crop is
// open (the crop panel needs the room), 610 otherwise.
inline constexpr double compactCropHeight = 850;
inline constexpr double compactHeight = 610;
// Below this height an open crop uses its own collapse set.
inline constexpr double compactCropSetHeight = 720;

bool compactLayout(double height, bool cropping);
// Whether the compact crop set is the one in force (else the normal set).
bool compactCropSetInForce(double height, bool cropping);
// The set in force, read and toggled by the section headers.
std::set<AdjustmentGroup>& collapseSet(InspectorState& state, double height, bool cropping);
const std::set<AdjustmentGroup>& collapseSet(const InspectorState& state, double height,
                                             bool cropping);

// The histogram's height: the screen height less 555 points, kept within 52 … 110.
int histogramHeight(double height);

// The parameters a panel's section shows, in order (the mixer's three for the chosen band, the
// mask's three); empty for the crop panel, which has its own tool.
std::span<const Adjustment> sectionRows(AdjustmentGroup group);
QString groupTitle(AdjustmentGroup group);

// Whether a panel's reset has something to undo: any of its parameters reads other than 0 (the
// mixer's for the red band); else, for the mixer, any band set; for the mask, a graduated mask
// other than the default one (so a changed direction alone counts).
bool sectionEdited(AdjustmentGroup group, const ostrel::Recipe& recipe);
// Whether the crop reset has something to undo outside a crop: quarter turns, straightening or
// an inset.
bool cropEdited(const ostrel::Recipe& recipe);

// The recipe with the graduated mask's direction changed (the default mask when there is none).
ostrel::Recipe withMaskDirection(ostrel::Recipe recipe, ostrel::LocalGradient::Direction direction);

} // namespace pelorin
