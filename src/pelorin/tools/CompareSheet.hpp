#pragma once

// The compare sheet: two of the selected photos side by side, large — the reference on the left,
// the candidate on the right. The arrows (buttons or the Left and Right keys) step the candidate
// round the other photos, wrapping at both ends and skipping the reference; "以右图为基准" makes
// the candidate the reference; "选用" under a pane picks that photo: the sheet closes, the photo
// becomes the only selection of the grid and is flagged as picked through the edit pipeline (one
// undoable step). A photo that the grid does not show (a filter hides it) is not selected or
// flagged; picking it only closes the sheet.
//
// The sheet is built for the photos it is given, fixed for its life. It is meant for two or more;
// with one it shows that photo alone and with none a short text, and in both cases stepping and
// swapping are off — no position outside the list is ever read. 900 × 570 points; "完成"
// answers Escape and closes without any change.

#include "ostrel/model/Models.hpp"
#include "pelorin/tools/CommandSheet.hpp"

#include <vector>

class QLabel;
class QPushButton;

namespace pelorin {

class CompareImage;
class PreviewWorker;

class CompareSheet final : public CommandSheet {
  Q_OBJECT

public:
  CompareSheet(Workspace& model, std::vector<ostrel::Photo> photos, QWidget* parent = nullptr);
  CompareSheet(Workspace& model, std::vector<ostrel::Photo> photos, PreviewWorker& worker,
               QWidget* parent = nullptr);

  // The library's sheet for the compare action: the workspace's selected photos in grid order.
  static QDialog* make(Workspace& model, QWidget* parent);

  const std::vector<ostrel::Photo>& photos() const { return photos_; }
  // The positions of the candidate (right) and the reference (left).
  int index() const { return index_; }
  int reference() const { return reference_; }
  // Stepping and swapping need two photos.
  bool canStep() const { return photos_.size() >= 2; }

  // Moves the candidate by `amount` positions, skipping the reference.
  void step(int amount);
  // The candidate becomes the reference and the reference the candidate.
  void swapSides();
  // Picks the photo at `position`.
  void select(int position);

  CompareImage* left() const { return left_; }
  CompareImage* right() const { return right_; }
  QLabel* counter() const { return counter_; }

protected:
  void closing() override;

private:
  void build(PreviewWorker& worker);
  void showPositions();

  std::vector<ostrel::Photo> photos_;
  int index_ = 1;
  int reference_ = 0;

  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  QLabel* counter_ = nullptr;
  QPushButton* swap_ = nullptr;
  CompareImage* left_ = nullptr;
  CompareImage* right_ = nullptr;
  QLabel* nothing_ = nullptr;
};

} // namespace pelorin
