#pragma once

// The duplicates sheet: finds groups of alike photos in the whole catalog — identical files,
// visually similar pictures or bursts — and lets the user select one group, or one photo of it,
// in the library grid. It keeps only its mode and the last result.
//
// Each opening and each change of mode compares from scratch: the catalog's photos are taken
// once, grouped off the GUI thread (FileAudit::group), and the answer is shown only while it is
// still the answer to the latest request; a change of mode or closing the sheet cancels the
// running comparison, so a late answer for another mode never reaches the screen. Photos that
// could not be examined are counted below the result ("未能检查 2 张"). A comparison that fails
// for another reason than cancellation (out of memory) shows its message in place of the spinner.
//
// Selecting goes through Workspace::selectDuplicates, which closes the sheet, clears the filters
// and selects exactly the given photos. 660 × 440 points; "关闭" answers Escape.

#include "ostrel/audit/FileAudit.hpp"
#include "pelorin/tools/CommandSheet.hpp"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <unordered_set>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace pelorin {

class RowList;
class SegmentedControl;

class DuplicateSheet final : public CommandSheet {
  Q_OBJECT

public:
  // The grouping; tests hold or fail it. By default FileAudit::group.
  using Audit = std::function<ostrel::FileAudit::Result(
      const std::vector<ostrel::Photo>&, ostrel::FileAudit::Match, const ostrel::CancelToken&)>;

  explicit DuplicateSheet(Workspace& model, QWidget* parent = nullptr, Audit audit = {});
  // Cancels the running comparison.
  ~DuplicateSheet() override;

  // The library's sheet for the duplicates action.
  static QDialog* make(Workspace& model, QWidget* parent);

  ostrel::FileAudit::Match mode() const { return mode_; }
  // Chooses a mode (as its segment does) and compares again.
  void setMode(ostrel::FileAudit::Match mode);
  // None while comparing.
  const std::optional<ostrel::FileAudit::Result>& answer() const { return result_; }
  // The message of a comparison that failed; none otherwise.
  const std::optional<QString>& failure() const { return failure_; }
  // Selects the photos of group `index` of the result.
  void selectGroup(std::size_t index);

  RowList* list() const { return list_; }

protected:
  void closing() override { stop_.request_stop(); }

Q_SIGNALS:
  // A comparison ended and its result, or failure, is shown.
  void compared();

private:
  void start();
  QCoro::Task<> compare(std::uint64_t generation, ostrel::FileAudit::Match mode,
                        ostrel::CancelToken token);
  void finish(std::optional<ostrel::FileAudit::Result> result, std::optional<QString> failure);
  void showState();
  QWidget* groupRow(std::size_t index, QWidget* parent);
  void select(std::unordered_set<ostrel::Uuid> ids);

  Audit audit_;
  ostrel::FileAudit::Match mode_ = ostrel::FileAudit::Match::exact;
  std::optional<ostrel::FileAudit::Result> result_;
  std::optional<QString> failure_;
  std::stop_source stop_;
  std::uint64_t generation_ = 0;

  SegmentedControl* modes_ = nullptr;
  QStackedWidget* area_ = nullptr;
  RowList* list_ = nullptr;
  QLabel* failureText_ = nullptr;
  QLabel* skipped_ = nullptr;
};

} // namespace pelorin
