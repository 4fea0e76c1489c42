/*
 * Lays out a fixed-size dialog around a LocalMemoryPicker and passes the picked photos to a
 * callback. The search field, grid and clear button act on the picker, and its selectionChanged
 * signal comes back to refresh(), which sets the footer's label and enabled states. The dialog
 * holds no picks of its own, so confirm() asks the picker anew for what to hand over.
 */
#include "pelorin/memories/LocalMemoryPickerSheet.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/LocalMemoryPicker.hpp"
#include "pelorin/memories/LocalPickerGridView.hpp"
#include "pelorin/previews/PreviewCache.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 18;
constexpr int spacing = 12;
constexpr int searchWidth = 180;

} // namespace

// Delegates with the preview stores PreviewCache provides; the other constructor lets the caller
// choose them.
LocalMemoryPickerSheet::LocalMemoryPickerSheet(Workspace& workspace, const QString& title,
                                               Confirm confirm, QWidget* parent)
    : LocalMemoryPickerSheet(workspace, title, std::move(confirm), PreviewCache::shared(),
                             PreviewCache::memory(), parent) {}

LocalMemoryPickerSheet::LocalMemoryPickerSheet(Workspace& workspace, const QString& title,
                                               Confirm confirm, PreviewCache& cache,
                                               PreviewMemory<QImage>& memory, QWidget* parent)
    : QDialog(parent), picker_(new LocalMemoryPicker(workspace, this)),
      confirm_(std::move(confirm)) {
  // Blocks the parent window while the sheet is open, not the whole application.
  setWindowModality(Qt::WindowModal);
  setFixedSize(sheetWidth, sheetHeight);
  setAutoFillBackground(true);
  QPalette palette = Palette::application();
  palette.setColor(QPalette::Window, Palette::settingsSheet());
  setPalette(palette);

  QVBoxLayout* stack = column(this, spacing);
  stack->setContentsMargins(padding, padding, padding, padding);

  QHBoxLayout* header = row(nullptr);
  heading_ = new ElidedLabel(this);
  heading_->setFont(headlineFont());
  // Joined rather than filled in with arg(), so a title containing something like %1 is shown as
  // it is.
  heading_->setText(QStringLiteral("添加到「") + title + QStringLiteral("」"));
  setWindowTitle(heading());
  header->addWidget(heading_, 1, Qt::AlignVCenter);
  search_ = textField(QStringLiteral("搜索本机照片"), this);
  search_->setPlaceholderText(QStringLiteral("搜索本机照片"));
  search_->setFixedWidth(searchWidth);
  header->addWidget(search_, 0, Qt::AlignVCenter);
  stack->addLayout(header);

  grid_ = new LocalPickerGridView(*picker_, cache, memory, this);
  // The stretch gives the grid all the height that header and footer leave.
  stack->addWidget(grid_, 1);

  QHBoxLayout* footer = row(nullptr);
  clear_ = tabOnly(pushButton(QStringLiteral("清空选择"), this));
  // Buttons in a QDialog are auto-default, so a focused one would take Return. Switching that off
  // here and on the cancel button leaves Return to the confirm button.
  clear_->setAutoDefault(false);
  connect(clear_, &QPushButton::clicked, picker_, &LocalMemoryPicker::clear);
  footer->addWidget(clear_);
  footer->addStretch(1);
  cancel_ = tabOnly(pushButton(QStringLiteral("取消"), this));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  footer->addWidget(cancel_);
  // Starts without a label; refresh() writes it, count included, at the end of the constructor.
  next_ = tabOnly(pushButton(QString(), this));
  markAsDefault(next_);
  connect(next_, &QPushButton::clicked, this, &LocalMemoryPickerSheet::confirm);
  footer->addWidget(next_);
  stack->addLayout(footer);

  connect(search_, &QLineEdit::textChanged, picker_, &LocalMemoryPicker::setFilter);
  connect(picker_, &LocalMemoryPicker::selectionChanged, this, &LocalMemoryPickerSheet::refresh);
  // The picker starts with the library's selection and has signalled nothing yet, so the footer is
  // filled in by hand once.
  refresh();
}

// QObject deletes children in the order they were added, and the picker was added before the grid.
// An explicit delete also takes the grid off the child list, so it is not deleted twice.
LocalMemoryPickerSheet::~LocalMemoryPickerSheet() {
  // The grid draws the picker: it goes first.
  delete grid_;
}

QString LocalMemoryPickerSheet::heading() const {
  return heading_->text();
}

void LocalMemoryPickerSheet::refresh() {
  const std::size_t count = picker_->selectedCount();
  // QString::number writes plain digits whatever the locale.
  next_->setText(QStringLiteral("下一步 · %1 张").arg(QString::number(static_cast<qulonglong>(count))));
  // The two buttons follow different rules. If 3 photos are picked and all have left the catalog,
  // the count is 0 and this button is off, yet the 3 ids can still be cleared.
  next_->setEnabled(count > 0);
  clear_->setEnabled(!picker_->selected().empty());
}

void LocalMemoryPickerSheet::confirm() {
  // Brings in a catalog change not yet announced, after which the button's enabled state may be
  // out of date; hence the second check before anything is handed over.
  picker_->follow();
  if (!picker_->canConfirm()) {
    return;
  }
  // Nothing here closes the sheet; the callback receives the photos while it is still open.
  confirm_(picker_->chosen());
}

} // namespace pelorin
