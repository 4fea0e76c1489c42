/*
 * Compares a fixed list of photos two at a time, one of them held as the reference. `reference_`
 * and `index_` are positions in `photos_`; `step` and `swapSides` change these and then call
 * `showPositions`, which brings panes, counter and buttons into line. `select` leaves that cycle:
 * it closes the sheet and carries the choice to the workspace by photo id.
 */
#include "pelorin/tools/CompareSheet.hpp"

#include "pelorin/previews/PreviewWorker.hpp"
#include "pelorin/tools/CompareImage.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QFontDatabase>
#include <QShortcut>
#include <QVBoxLayout>

namespace pelorin {

namespace {

using namespace SheetControls;

constexpr int sheetWidth = 900;
constexpr int sheetHeight = 570;
constexpr int padding = 16;
constexpr int spacing = 14;

} // namespace

CompareSheet::CompareSheet(Workspace& model, std::vector<ostrel::Photo> photos, QWidget* parent)
    : CompareSheet(model, std::move(photos), PreviewWorker::shared(), parent) {}

CompareSheet::CompareSheet(Workspace& model, std::vector<ostrel::Photo> photos,
                           PreviewWorker& worker, QWidget* parent)
    : CommandSheet(model, LibraryAction::compare, parent), photos_(std::move(photos)) {
  // With fewer than two photos there is no candidate: the one photo (if any) is the reference.
  if (!canStep()) {
    index_ = 0;
  }
  setWindowTitle(QStringLiteral("对比选片"));
  setFixedSize(sheetWidth, sheetHeight);
  // `build` makes the widgets that `showPositions` and `closing` use without a null test, so it
  // comes first.
  build(worker);
  showPositions();
}

QDialog* CompareSheet::make(Workspace& model, QWidget* parent) {
  return new CompareSheet(model, model.selectedPhotos(), parent);
}

void CompareSheet::build(PreviewWorker& worker) {
  back_ = symbolButton(Symbol("chevron.left"), QStringLiteral("上一张  ←"), this);
  forward_ = symbolButton(Symbol("chevron.right"), QStringLiteral("下一张  →"), this);
  counter_ = plainLabel(QString(), this);
  QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  digits.setPixelSize(13);
  counter_->setFont(digits);
  auto* finished = pushButton(QStringLiteral("完成"), this);
  connect(back_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(forward_, &QPushButton::clicked, this, [this] { step(1); });
  // `reject` leads to `CommandSheet::done`, so the panes' renders stop and the action is cleared.
  connect(finished, &QPushButton::clicked, this, &QDialog::reject);
  for (const auto& [key, amount] : {std::pair{Qt::Key_Left, -1}, std::pair{Qt::Key_Right, 1}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [this, amount] { step(amount); });
  }

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(plainLabel(QStringLiteral("对比选片"), this, headlineFont()));
  header->addStretch(1);
  header->addWidget(back_);
  header->addWidget(counter_);
  header->addWidget(forward_);
  header->addSpacing(6);
  header->addWidget(finished);

  left_ = new CompareImage(worker, this);
  right_ = new CompareImage(worker, this);
  // Both read the positions when pressed, after any steps and swaps.
  connect(left_, &CompareImage::picked, this, [this] { select(reference_); });
  connect(right_, &CompareImage::picked, this, [this] { select(index_); });
  // Shares a row with the panes; hidden widgets take no room in a layout, so it fills the row when
  // both panes are hidden.
  nothing_ = secondaryLabel(QStringLiteral("没有可对比的照片"), this);
  nothing_->setAlignment(Qt::AlignCenter);
  auto* panes = new QHBoxLayout();
  panes->setSpacing(10);
  panes->addWidget(left_, 1);
  panes->addWidget(right_, 1);
  panes->addWidget(nothing_, 1);

  swap_ = pushButton(QStringLiteral("以右图为基准"), this);
  connect(swap_, &QPushButton::clicked, this, &CompareSheet::swapSides);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(spacing);
  column->addLayout(header);
  column->addLayout(panes, 1);
  column->addWidget(swap_, 0, Qt::AlignHCenter);
}

void CompareSheet::closing() {
  left_->cancel();
  right_->cancel();
}

void CompareSheet::step(int amount) {
  if (!canStep()) {
    return;
  }
  const int count = static_cast<int>(photos_.size());
  // Ends: the walk comes back to its start, which is not the reference, at the latest.
  do {
    // The added count handles the negative remainder C++ gives for a step back from 0: with 5
    // photos, -1 % 5 is -1, and (-1 + 5) % 5 is 4. The loop passes over the reference: with it at
    // 2, a step forward from 1 lands on 3.
    index_ = ((index_ + amount) % count + count) % count;
  } while (index_ == reference_);
  showPositions();
}

void CompareSheet::swapSides() {
  if (!canStep()) {
    return;
  }
  std::swap(index_, reference_);
  showPositions();
}

void CompareSheet::select(int position) {
  if (position < 0 || position >= static_cast<int>(photos_.size())) {
    return;
  }
  // Positions in `photos_` are not the workspace's, so the id carries the choice across.
  const ostrel::Uuid id = photos_[static_cast<std::size_t>(position)].id;
  // The workspace refuses commands while a sheet is shown: the sheet goes first.
  clearAction();
  accept();
  Workspace& workspace = model();
  const std::vector<std::size_t>& visible = workspace.selection().visible();
  for (std::size_t shown = 0; shown < visible.size(); ++shown) {
    // `visible` holds indexes into the workspace's photos, while `select` takes the position
    // within `visible`. A photo that is not visible matches nothing, and then neither selection
    // nor mark changes.
    if (workspace.photos()[visible[shown]].id != id) {
      continue;
    }
    ostrel::Selection selection = workspace.selection();
    selection.select(static_cast<std::ptrdiff_t>(shown), false, false);
    workspace.setSelection(std::move(selection));
    workspace.mark(1);
    return;
  }
}

void CompareSheet::showPositions() {
  const int count = static_cast<int>(photos_.size());
  const bool any = count > 0;
  left_->setVisible(any);
  right_->setVisible(canStep());
  nothing_->setVisible(!any);
  if (any) {
    // A pane given the photo it already shows starts no render, so a step renders for the right
    // pane alone.
    left_->setPhoto(photos_[static_cast<std::size_t>(reference_)]);
  }
  if (canStep()) {
    right_->setPhoto(photos_[static_cast<std::size_t>(index_)]);
  }
  // Counts from 1 with the reference included: with 5 photos, positions 1 and 3 read "2 / 5" and
  // "4 / 5", and an empty list reads "0 / 0".
  counter_->setText(QString::number(any ? index_ + 1 : 0) + QStringLiteral(" / ") +
                    QString::number(count));
  back_->setEnabled(canStep());
  forward_->setEnabled(canStep());
  swap_->setEnabled(canStep());
}

} // namespace pelorin
