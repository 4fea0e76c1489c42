#pragma once

// One develop panel's section of the inspector: a header that collapses and expands it (with the
// panel's reset and, for the graduated mask, the toggle that shows the mask on the picture) and,
// while expanded, its content: the mask's direction picker, the tone graph, the mixer's band
// picker, and one AdjustmentRow per parameter.
//
// The content belongs to one photo and one mixer band: `rebuild` makes it anew, so rows of the
// previous photo go with everything they held (a typed value that was not committed is dropped,
// never written to the next photo). The section writes nothing itself except through the rows
// and the direction picker, which both go through the recipe binding it was built with; the
// header's buttons only signal, and the inspector decides.
//
// While locked, the content, the reset and the mask toggle are disabled; the header stays
// usable, so a locked panel can still be collapsed and expanded.

#include "ostrel/base/Uuid.hpp"
#include "ostrel/model/Models.hpp"
#include "pelorin/kit/Binding.hpp"
#include "pelorin/workspace/Adjustment.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace pelorin {

class AdjustmentRow;
class InspectorDisclosure;
class InspectorIconButton;
class SegmentedControl;

class InspectorSection : public QWidget {
  Q_OBJECT

public:
  // A typed value of one row under an entry id; none ends that entry. It may be called after the
  // section has gone.
  using Preview = std::function<void(const ostrel::Uuid&, Adjustment, ostrel::ColorMixer::Band,
                                     std::optional<double>)>;

  // What the content is built with.
  struct Content {
    Binding<ostrel::Recipe> recipe;
    ostrel::ColorMixer::Band band = ostrel::ColorMixer::Band::red;
    Preview preview;
    // Makes the graph or picker shown above the rows (the tone graph, the band picker); none
    // for the panels without one.
    std::function<QWidget*(QWidget* parent)> graph;
  };

  // Header heights and content spacing of the normal and the compact layout, in points.
  static constexpr int headerHeight = 38;
  static constexpr int compactHeaderHeight = 30;

  explicit InspectorSection(AdjustmentGroup group, QWidget* parent = nullptr);

  AdjustmentGroup group() const { return group_; }

  void setExpanded(bool expanded);
  bool isExpanded() const;
  void setCompact(bool compact);
  void setLocked(bool locked);
  // While a crop is open the mask toggle is hidden.
  void setCropping(bool cropping);
  void setMaskShown(bool shown);

  // Makes the content anew for another photo.
  void rebuild(const Content& content);
  // Makes the rows anew, keeping what stands above them (another mixer band).
  void rebuildRows(const Content& content);
  // Shows the recipe again: the rows' values (with the uncommitted ones of `shown`, the recipe
  // the screen previews, on the sliders while `proposing`), the reset's state, the direction.
  void refresh(const ostrel::Recipe& recipe, const ostrel::Recipe& shown, bool proposing);

  InspectorDisclosure* toggle() const { return toggle_; }
  InspectorIconButton* resetButton() const { return reset_; }
  // The mask section's eye; none in the other sections.
  InspectorIconButton* maskToggle() const { return maskToggle_; }
  // The mask section's direction picker, while the content exists.
  SegmentedControl* directionPicker() const { return direction_; }
  QWidget* content() const { return content_; }
  const std::vector<AdjustmentRow*>& rows() const { return rows_; }
  AdjustmentRow* row(Adjustment parameter) const;
  // The graph or picker above the rows, while the content exists.
  QWidget* graph() const { return graph_; }

Q_SIGNALS:
  void toggleClicked();
  void resetClicked();
  void maskToggleClicked();

private:
  void layOut();
  void updateHeader();
  void addDirectionPicker(QVBoxLayout* column, const Binding<ostrel::Recipe>& recipe);

  AdjustmentGroup group_;
  InspectorDisclosure* toggle_;
  InspectorIconButton* maskToggle_ = nullptr;
  InspectorIconButton* reset_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  QWidget* rowBox_ = nullptr;
  QVBoxLayout* rowLayout_ = nullptr;
  SegmentedControl* direction_ = nullptr;
  QWidget* graph_ = nullptr;
  std::vector<AdjustmentRow*> rows_;
  // What each row last showed: the uncommitted value, if any, and the bound one.
  std::vector<std::optional<std::pair<std::optional<double>, double>>> shownValues_;
  bool compact_ = false;
  bool locked_ = true;
  bool cropping_ = false;
  bool edited_ = false;
};

} // namespace pelorin
