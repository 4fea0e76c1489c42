#pragma once

// The filter panel, shown in the filter bar's popover: narrows the grid to the photos of the
// current scope by flag, file kind, edit state, minimum rating, colour label, capture date,
// camera and lens. It has no draft and no apply step: every control writes its field of the
// workspace's selection through the selection's filter binding at once, and shows the
// workspace's value again after every change, so the popover can be closed at any moment.
//
// The capture-date, camera and lens choices cover the whole scope, not the photos that pass the
// other filters. They are built off the GUI thread from the workspace's shared photo snapshot
// each time the panel is shown and whenever the scope changes while it is; until a build
// finishes the panel shows what it holds (nothing, when new), and the result of a build that was
// overtaken (another scope, the panel hidden) is dropped. Photo changes under the same scope do
// not rebuild them. The panel also offers to read the capture metadata that the scope's photos
// lack.

#include "ostrel/browse/Selection.hpp"
#include "pelorin/workspace/CaptureIndex.hpp"

#include <QCoroTask>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

namespace pelorin {

class FilterMenuButton;
class SegmentedControl;
class Workspace;

class PhotoFilterPanel : public QWidget {
  Q_OBJECT

public:
  // Builds the choices of one scope from a snapshot of the photos; runs on a pool thread.
  using ChoiceBuilder = std::function<CaptureChoices(
      const std::shared_ptr<const std::vector<ostrel::Photo>>& photos, const ostrel::Scope&)>;

  // `dismiss` closes whatever shows the panel (by default the window it sits in: the popover);
  // `builder` defaults to CaptureChoices itself.
  explicit PhotoFilterPanel(Workspace& model, QWidget* parent = nullptr,
                            std::function<void()> dismiss = {}, ChoiceBuilder builder = {});
  ~PhotoFilterPanel() override;

  const CaptureChoices& choices() const { return choices_; }

  // The parts, for tests.
  QLabel* countLabel() const { return count_; }
  QPushButton* clearButton() const { return clear_; }
  // Present only while the scope has photos whose metadata was never read.
  QPushButton* readButton() const { return read_; }
  SegmentedControl* flagControl() const { return flag_; }
  SegmentedControl* formatControl() const { return format_; }
  SegmentedControl* adjustmentControl() const { return adjustment_; }
  FilterMenuButton* ratingMenu() const { return rating_; }
  FilterMenuButton* colorMenu() const { return color_; }
  FilterMenuButton* dateMenu() const { return date_; }
  FilterMenuButton* cameraMenu() const { return camera_; }
  FilterMenuButton* lensMenu() const { return lens_; }

Q_SIGNALS:
  // New choices were stored.
  void choicesChanged();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QWidget* header();
  QWidget* rows();
  SegmentedControl* segments(const QStringList& titles, const QString& label, QWidget* parent);
  FilterMenuButton* menuButton(const QString& label, int width, QWidget* parent);
  void fillDates(QMenu& menu);
  void fillEquipment(QMenu& menu, const QString& row, const std::vector<std::string>& names,
                     std::optional<std::string> ostrel::Selection::*field);
  void follow();
  void showSelection();
  void showChoices();
  void startBuild();
  void cancelBuild();
  QCoro::Task<> build(std::uint64_t generation,
                      std::shared_ptr<const std::vector<ostrel::Photo>> photos,
                      ostrel::Scope scope);
  void readMissing();

  Workspace& model_;
  std::function<void()> dismiss_;
  ChoiceBuilder builder_;
  CaptureChoices choices_;
  // The scope of the running or finished build while shown; none while hidden.
  std::optional<ostrel::Scope> building_;
  std::uint64_t generation_ = 0;

  QLabel* count_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* read_ = nullptr;
  SegmentedControl* flag_ = nullptr;
  SegmentedControl* format_ = nullptr;
  SegmentedControl* adjustment_ = nullptr;
  FilterMenuButton* rating_ = nullptr;
  FilterMenuButton* color_ = nullptr;
  FilterMenuButton* date_ = nullptr;
  FilterMenuButton* camera_ = nullptr;
  FilterMenuButton* lens_ = nullptr;
};

} // namespace pelorin
