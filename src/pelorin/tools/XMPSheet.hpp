#pragma once

// The XMP sheet: reads the marks other programs left in XMP sidecars beside the selected
// originals (star rating, colour label, keywords), shows for every photo what its sidecar would
// change or why it is skipped, and lets the user choose which photos to update.
//
// The sidecars are read once, off the GUI thread, when the sheet opens (XMP::preview, which
// also words each photo's message); a sheet closed meanwhile drops the answer. The list shows
// the photos that can be updated first, then the skipped ones, each group in selection order;
// every updatable photo starts chosen, skipped ones cannot be chosen. "读取 N 张" hands the
// chosen updates to Workspace::applyXMP, which writes them as one undoable edit under its own
// rules. 600 × 420 points; "取消" answers Escape, the apply button Return.

#include "ostrel/intake/XMP.hpp"
#include "pelorin/tools/CommandSheet.hpp"

#include <QCoroTask>
#include <optional>
#include <stop_token>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace pelorin {

class RowList;

class XMPSheet final : public CommandSheet {
  Q_OBJECT

public:
  explicit XMPSheet(Workspace& model, QWidget* parent = nullptr);
  // Cancels the reading.
  ~XMPSheet() override;

  // The library's sheet for the xmp action.
  static QDialog* make(Workspace& model, QWidget* parent);

  // None while reading; then every inspected photo's row in display order.
  const std::optional<std::vector<ostrel::XMP::Row>>& rows() const { return rows_; }
  const std::unordered_set<ostrel::Uuid>& included() const { return included_; }
  const std::unordered_set<ostrel::Uuid>& changes() const { return changes_; }

  // Chooses or leaves out the row of `id`; nothing for a row without an update.
  void setIncluded(const ostrel::Uuid& id, bool on);
  // "全选" / "取消全选".
  void toggleAll();
  // The apply button: hands the chosen updates to the workspace.
  void apply();

  QLabel* summary() const { return summary_; }
  QPushButton* toggleButton() const { return toggle_; }
  QPushButton* applyButton() const { return apply_; }
  RowList* list() const { return list_; }
  // The check box of the row at a display position (made on demand).
  QCheckBox* checkBox(std::size_t position) const;

protected:
  void closing() override { stop_.request_stop(); }

Q_SIGNALS:
  // The sidecars have been read and the rows are shown.
  void loaded();

private:
  QCoro::Task<> load(ostrel::CancelToken token);
  void showRows(std::vector<ostrel::XMP::Row> rows);
  QWidget* line(std::size_t position, QWidget* parent);
  void showChoice();

  std::optional<std::vector<ostrel::XMP::Row>> rows_;
  std::unordered_set<ostrel::Uuid> included_;
  std::unordered_set<ostrel::Uuid> changes_;
  std::stop_source stop_;

  QLabel* summary_ = nullptr;
  QStackedWidget* area_ = nullptr;
  RowList* list_ = nullptr;
  QLabel* failure_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QPushButton* apply_ = nullptr;
};

} // namespace pelorin
