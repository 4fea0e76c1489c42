/*
 * Builds the dialog around a CloudPicker it owns, which holds the picks and the state of loading
 * and saving. The save button calls the picker, whose changed signal leads back to refresh(),
 * where the widgets are set from the picker's state alone. Loading begins when the dialog is first
 * shown, not when it is constructed. During a transfer both reject() and closeEvent() refuse to
 * close, and the picker's saved signal accepts the dialog.
 */
#include "pelorin/memories/CloudMemoryPickerSheet.hpp"

#include "pelorin/kit/Palette.hpp"
#include "pelorin/memories/CloudPickerGridView.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/widgets/SheetControls.hpp"

#include <QCloseEvent>

namespace pelorin {

using namespace SheetControls;

namespace {

constexpr int padding = 18;
constexpr int spacing = 14;

QColor sheetBackground() {
  return QColor::fromRgbF(0.12f, 0.12f, 0.12f);
}

} // namespace

CloudMemoryPickerSheet::CloudMemoryPickerSheet(Account& account, FeedPreviews& previews,
                                               const QString& title,
                                               std::optional<CloudPicker::Excluded> excluded,
                                               CloudPicker::Save save,
                                               std::vector<std::string> selection,
                                               QWidget* parent)
    : QDialog(parent), picker_(new CloudPicker(account, std::move(excluded), std::move(save),
                                               std::move(selection), this)) {
  // heading() asks the picker for its mode, so picker_ must already exist; the initializer list
  // sees to that.
  setWindowTitle(heading());
  setWindowModality(Qt::WindowModal);
  setFixedSize(sheetWidth, sheetHeight);
  setAutoFillBackground(true);
  QPalette palette = Palette::application();
  palette.setColor(QPalette::Window, sheetBackground());
  setPalette(palette);

  QVBoxLayout* stack = column(this, spacing);
  stack->setContentsMargins(padding, padding, padding, padding);

  QHBoxLayout* header = row(nullptr, 8);
  heading_ = plainLabel(heading(), this, headlineFont());
  header->addWidget(heading_);
  header->addStretch(1);
  title_ = new ElidedLabel(this);
  title_->setText(title);
  title_->setColor(Palette::secondary());
  header->addWidget(title_, 0, Qt::AlignVCenter);
  stack->addLayout(header);

  grid_ = new CloudPickerGridView(account, previews, *picker_, this);
  stack->addWidget(grid_, 1);

  QHBoxLayout* footer = row(nullptr, 8);
  issue_ = plainLabel(QString(), this, bodyFont(), Palette::orange());
  issue_->setWordWrap(true);
  // Wrapped text gets the height of two lines at most, so a long message cannot squeeze the grid.
  issue_->setMaximumHeight(2 * issue_->fontMetrics().lineSpacing());
  makeSelectable(issue_);
  footer->addWidget(issue_, 1);
  saving_ = new Spinner(this);
  footer->addWidget(saving_);
  footer->addStretch(0);
  cancel_ = tabOnly(pushButton(QStringLiteral("取消"), this));
  // Push buttons in a QDialog are auto-default unless told otherwise, and a focused 取消 would then
  // take Return from the save button.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &CloudMemoryPickerSheet::reject);
  footer->addWidget(cancel_);
  save_ = tabOnly(pushButton(QString(), this));
  markAsDefault(save_);
  connect(save_, &QPushButton::clicked, picker_, &CloudPicker::save);
  footer->addWidget(save_);
  stack->addLayout(footer);

  connect(picker_, &CloudPicker::changed, this, &CloudMemoryPickerSheet::refresh);
  // The picker emits saved while transferring() is still true, so this has to lead to accept();
  // reject() would refuse at that moment.
  connect(picker_, &CloudPicker::saved, this, &QDialog::accept);
  // The save button was made without text; this first call labels it and sets the initial state of
  // the other widgets.
  refresh();
}

CloudMemoryPickerSheet::~CloudMemoryPickerSheet() {
  // The grid draws the picker: it goes first.
  delete grid_;
}

QString CloudMemoryPickerSheet::heading() const {
  return picker_->addMode() ? QStringLiteral("从云端图库添加") : QStringLiteral("选择云端照片");
}

void CloudMemoryPickerSheet::refresh() {
  const CloudPicker& picker = *picker_;
  // QString::number writes plain digits whatever the locale.
  const QString count = QString::number(static_cast<qulonglong>(picker.selection().size()));
  save_->setText(picker.addMode() ? QStringLiteral("添加 %1 张").arg(count)
                                  : QStringLiteral("确定 · %1 张").arg(count));
  // canSave() is also false while a page loads. The other controls are disabled only by a
  // transfer, so 取消 keeps working during a load.
  save_->setEnabled(picker.canSave());
  issue_->setText(picker.issue().value_or(QString()));
  issue_->setVisible(picker.issue().has_value());
  saving_->setVisible(picker.transferring());
  const bool idle = !picker.transferring();
  heading_->setEnabled(idle);
  title_->setEnabled(idle);
  grid_->setEnabled(idle);
  cancel_->setEnabled(idle);
}

// Both Escape and the cancel button arrive here.
void CloudMemoryPickerSheet::reject() {
  if (picker_->transferring()) {
    return;
  }
  QDialog::reject();
}

void CloudMemoryPickerSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets a show event each time it is shown again; the flag keeps later ones from
  // starting another load.
  if (!shown_) {
    shown_ = true;
    picker_->start();
  }
}

void CloudMemoryPickerSheet::closeEvent(QCloseEvent* event) {
  // The window's close button sends a close event rather than calling reject() directly, so the
  // transfer is checked here as well.
  if (picker_->transferring()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

} // namespace pelorin
