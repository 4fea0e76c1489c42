#pragma once

// The sheet in which the user picks photos of the local catalog for an existing cloud memory
// (LocalMemoryPicker holds the state, LocalPickerGridView draws the photos). The timeline page
// opens it for the memory on its wall; confirming hands the picked catalog photos, in catalog
// order, to `confirm`, and the page closes the sheet and opens the upload for them. The sheet
// never closes itself on confirming; "取消" (Escape) closes it without handing anything over.
//
// Window-modal, fixed 730 × 530, padding 18, items 12 apart: the header "添加到「title」" (one
// line, elided) with the search field "搜索本机照片" (180 wide) at its end, the grid, and the
// footer "清空选择", "取消" and "下一步 · N 张" (Return).
//
// GUI thread only.

#include "ostrel/model/Models.hpp"

#include <QDialog>
#include <QImage>
#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace pelorin {

class ElidedLabel;
class LocalMemoryPicker;
class LocalPickerGridView;
class PreviewCache;
template <class T> class PreviewMemory;
class Workspace;

class LocalMemoryPickerSheet : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 730;
  static constexpr int sheetHeight = 530;

  using Confirm = std::function<void(std::vector<ostrel::Photo>)>;

  // Thumbnails from the application's shared cache.
  LocalMemoryPickerSheet(Workspace& workspace, const QString& title, Confirm confirm,
                         QWidget* parent = nullptr);
  LocalMemoryPickerSheet(Workspace& workspace, const QString& title, Confirm confirm,
                         PreviewCache& cache, PreviewMemory<QImage>& memory,
                         QWidget* parent = nullptr);
  ~LocalMemoryPickerSheet() override;

  LocalMemoryPicker& picker() const { return *picker_; }
  LocalPickerGridView& grid() const { return *grid_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* clearButton() const { return clear_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* nextButton() const { return next_; }
  QString heading() const;

  // Hands the picked photos over, when any are picked.
  void confirm();

private:
  void refresh();

  LocalMemoryPicker* picker_ = nullptr;
  Confirm confirm_;
  ElidedLabel* heading_ = nullptr;
  QLineEdit* search_ = nullptr;
  LocalPickerGridView* grid_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* next_ = nullptr;
};

} // namespace pelorin
