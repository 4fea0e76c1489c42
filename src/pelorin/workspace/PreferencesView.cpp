/*
 * Shows the settings sheet and keeps it in step with the workspace, which holds the settings
 * themselves. A control writes through a workspace setter, and the workspace's change signals lead
 * back to refresh, which fills the widgets from its state. presentOver opens a sheet when the
 * workspace's show flag is set. The sheet closes through done, which refuses while a job is busy,
 * or directly through dismiss when the workspace clears the flag; both ways save the preferences.
 */
#include "pelorin/workspace/PreferencesView.hpp"

#include "pelorin/kit/DateText.hpp"
#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/NumberText.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace pelorin {

using namespace SheetControls;

namespace {

// The slider moves in hundredths of a point, so the size it sets is continuous for the eye.
constexpr double sliderScale = 100;
constexpr int padding = 24;
constexpr int iconSize = 16;

// Cuts the fraction off instead of rounding, so 176.99 shows as 176.
QString wholeNumber(double value) {
  return QString::fromStdString(NumberText::fixed(std::trunc(value), 0));
}

} // namespace

// Builds all the widgets before connecting and refreshing, since the refresh methods use the
// widget pointers without checking them.
PreferencesView::PreferencesView(Workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
  setWindowTitle(QStringLiteral("设置"));
  setWindowModality(Qt::WindowModal);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Palette::settingsSheet());
  // A disabled slider shows no accent.
  palette.setColor(QPalette::Disabled, QPalette::Highlight, Palette::tertiary());
  setPalette(palette);

  auto* sheet = column(this, 18);
  sheet->setContentsMargins(padding, padding, padding, padding);
  // The layout holds the dialog at its size hint, so the sheet grows and shrinks as the result row
  // appears and goes, and the user can't resize it.
  sheet->setSizeConstraint(QLayout::SetFixedSize);

  // Everything but the bottom row, which shows the busy text; disabled while it is set.
  content_ = new QWidget(this);
  content_->setFixedWidth(sheetWidth - 2 * padding);
  auto* stack = column(content_, 18);
  auto* title = row();
  title->addWidget(plainLabel(QStringLiteral("设置"), content_, titleFont()));
  title->addStretch();
  title->addWidget(secondaryLabel(version(), content_));
  stack->addLayout(title);
  stack->addWidget(buildPreferences());
  stack->addWidget(divider(content_));
  addCatalogRows(stack);
  stack->addWidget(buildResult());
  sheet->addWidget(content_);
  sheet->addWidget(buildBottom());

  // Each of these signals causes a full refresh, so no handler has to know which widgets depend on
  // which value.
  for (auto changed :
       {&Workspace::loadedChanged, &Workspace::busyChanged, &Workspace::photosChanged,
        &Workspace::backupDateChanged, &Workspace::sizeChanged, &Workspace::rememberFocusChanged,
        &Workspace::revealExportFolderChanged}) {
    connect(&workspace_, changed, this, &PreferencesView::refresh);
  }
  // A restore may have just created the folder of pre-restore copies, so its link is checked again
  // with each new result.
  connect(&workspace_, &Workspace::catalogResultChanged, this, [this] {
    refreshResult();
    checkRecoveryFolder();
  });
  connect(&workspace_, &Workspace::showPreferencesChanged, this,
          &PreferencesView::followShowPreferences);
  // The signals report only later changes; the state at opening has to be read here once.
  refresh();
  refreshResult();
  checkRecoveryFolder();
}

// The group has a widget of its own so that refresh can disable it as a whole until the catalog
// has loaded.
QWidget* PreferencesView::buildPreferences() {
  preferences_ = new QWidget(content_);
  auto* group = column(preferences_, 12);

  rememberFocus_ = checkBox(QStringLiteral("启动时定位到上次浏览的照片"), preferences_);
  connect(rememberFocus_, &QCheckBox::toggled, this,
          [this](bool on) { workspace_.setRememberFocus(on); });
  group->addWidget(rememberFocus_);

  revealExportFolder_ =
      checkBox(QStringLiteral("导出完成后在文件管理器中打开文件夹"), preferences_);
  connect(revealExportFolder_, &QCheckBox::toggled, this,
          [this](bool on) { workspace_.setRevealExportFolder(on); });
  group->addWidget(revealExportFolder_);

  auto* sizeRow = row(nullptr, 10);
  sizeRow->addWidget(plainLabel(QStringLiteral("缩略图大小"), preferences_));
  size_ = tabOnly(new QSlider(Qt::Horizontal, preferences_));
  size_->setAccessibleName(QStringLiteral("缩略图大小"));
  size_->setFixedWidth(180);
  // In slider units this is 11600 to 31000; an arrow key moves one point (100) and a page step ten
  // (1000).
  size_->setRange(static_cast<int>(DeskPreferences::minimumSize * sliderScale),
                  static_cast<int>(DeskPreferences::maximumSize * sliderScale));
  size_->setSingleStep(static_cast<int>(sliderScale));
  size_->setPageStep(static_cast<int>(10 * sliderScale));
  // Connected only after the range is set: setRange moves a new slider from 0 up to 11600, which
  // would otherwise store 116 as the size and use sizeText_ before it exists.
  connect(size_, &QSlider::valueChanged, this, &PreferencesView::setSizeFromSlider);
  sizeRow->addWidget(size_);
  sizeText_ = secondaryLabel(QString(), preferences_);
  // Room for three digits, so the row does not shift while the size changes.
  sizeText_->setMinimumWidth(sizeText_->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  sizeRow->addWidget(sizeText_);
  sizeRow->addStretch();
  QPushButton* defaults = pushButton(QStringLiteral("恢复默认"), preferences_);
  connect(defaults, &QPushButton::clicked, this, [this] {
    // Only these four: the order, its direction, the focus and the backup date stay.
    const DeskPreferences standard;
    // The controls are not set here; they follow through the change signals connected to refresh.
    workspace_.setSize(standard.size);
    workspace_.setShowSidebar(standard.sidebar);
    workspace_.setRememberFocus(standard.rememberFocus);
    workspace_.setRevealExportFolder(standard.revealExportFolder);
  });
  sizeRow->addWidget(defaults);
  group->addLayout(sizeRow);
  return preferences_;
}

void PreferencesView::addCatalogRows(QVBoxLayout* stack) {
  auto* local = row();
  local->addWidget(symbolLabel(Symbol("externaldrive"), Palette::primary(), content_));
  local->addWidget(plainLabel(QStringLiteral("本机图库"), content_, headlineFont()));
  count_ = secondaryLabel(QString(), content_);
  local->addWidget(count_);
  local->addStretch();
  QPushButton* show = linkButton(QStringLiteral("在文件管理器中显示"), content_);
  connect(show, &QPushButton::clicked, this,
          [this] { workspace_.services().reveal->reveal(workspace_.databaseURL()); });
  local->addWidget(show);
  stack->addLayout(local);

  auto* last = row();
  last->addWidget(secondaryLabel(QStringLiteral("上次备份"), content_));
  last->addStretch();
  backupDate_ = plainLabel(QString(), content_);
  last->addWidget(backupDate_);
  stack->addLayout(last);

  auto* buttons = row();
  backup_ = pushButton(QStringLiteral("备份图库…"), content_);
  connect(backup_, &QPushButton::clicked, this, [this] { workspace_.chooseBackupFolder(); });
  buttons->addWidget(backup_);
  QPushButton* check = pushButton(QStringLiteral("校验备份…"), content_);
  // The flag separates two uses of one chooser: false only checks the backup, true restores from
  // it. This button needs no member because refresh, which disables its two neighbours until the
  // catalog has loaded, leaves it alone.
  connect(check, &QPushButton::clicked, this, [this] { workspace_.chooseBackup(false); });
  buttons->addWidget(check);
  restore_ = pushButton(QStringLiteral("从备份恢复…"), content_);
  connect(restore_, &QPushButton::clicked, this, [this] { workspace_.chooseBackup(true); });
  buttons->addWidget(restore_);
  buttons->addStretch();
  recovery_ = linkButton(QStringLiteral("恢复前副本"), content_);
  connect(recovery_, &QPushButton::clicked, this,
          [this] { workspace_.services().reveal->open(workspace_.recoveryFolder()); });
  buttons->addWidget(recovery_);
  stack->addLayout(buttons);

  stack->addWidget(plainLabel(QStringLiteral("仅备份图库索引和调整，不含原片。"), content_,
                              calloutFont(), Palette::secondary()));
}

QWidget* PreferencesView::buildResult() {
  // One parent for icon, message and link lets refreshResult hide the whole row at once.
  result_ = new QWidget(content_);
  auto* line = row(result_);
  resultIcon_ = new QLabel(result_);
  resultIcon_->setFixedSize(iconSize, iconSize);
  line->addWidget(resultIcon_, 0, Qt::AlignTop);
  resultMessage_ = plainLabel(QString(), result_);
  resultMessage_->setWordWrap(true);
  resultMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // At most three lines.
  resultMessage_->setMaximumHeight(3 * resultMessage_->fontMetrics().lineSpacing());
  line->addWidget(resultMessage_, 1);
  resultFile_ = linkButton(QStringLiteral("显示文件"), result_);
  connect(resultFile_, &QPushButton::clicked, this, [this] {
    // Read at the moment of the click, so the link follows the latest result and not the one
    // present when the row was built.
    const std::optional<CatalogResult>& result = workspace_.catalogResult();
    if (result && result->file) {
      workspace_.services().reveal->reveal(*result->file);
    }
  });
  line->addWidget(resultFile_, 0, Qt::AlignTop);
  return result_;
}

QWidget* PreferencesView::buildBottom() {
  auto* bottom = new QWidget(this);
  auto* line = row(bottom);
  busyIndicator_ = new QProgressBar(bottom);
  // An empty range makes Qt show a moving bar without a percentage, as the length of the job is
  // not known here.
  busyIndicator_->setRange(0, 0);
  busyIndicator_->setTextVisible(false);
  busyIndicator_->setFixedSize(64, 6);
  line->addWidget(busyIndicator_);
  busyText_ = secondaryLabel(QString(), bottom);
  line->addWidget(busyText_);
  line->addStretch();
  done_ = pushButton(QStringLiteral("完成"), bottom);
  markAsDefault(done_);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  line->addWidget(done_);
  return bottom;
}

QString PreferencesView::version() {
  // Version "1.2" gives "Pelorin 1.2"; without a version the name stands alone, with no trailing
  // space.
  const QString number = QCoreApplication::applicationVersion();
  return number.isEmpty() ? QStringLiteral("Pelorin") : QStringLiteral("Pelorin ") + number;
}

// Shows nothing itself: it installs a listener that opens a new sheet whenever the flag changes to
// true, so it is to be called once for a window. With the window as context object, the connection
// ends when the window is destroyed.
void PreferencesView::presentOver(QWidget* window, Workspace& workspace) {
  QObject::connect(
      &workspace, &Workspace::showPreferencesChanged, window, [window, workspace = &workspace] {
        // A sheet that is already a direct child of the window means a repeated signal must not
        // stack a second one on it.
        if (!workspace->showPreferences() ||
            window->findChild<PreferencesView*>(QString(), Qt::FindDirectChildrenOnly)) {
          return;
        }
        auto* sheet = new PreferencesView(*workspace, window);
        // Without this a closed sheet would remain a hidden child, and the search above would find
        // it and block every later opening.
        connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
        // open returns at once, unlike exec, so no nested event loop runs inside the signal
        // handler.
        sheet->open();
      });
}

// Accepting and rejecting, by button, Escape or closing the window, both arrive at this virtual
// method, so the one test keeps the sheet open during a job.
void PreferencesView::done(int result) {
  if (workspace_.busy()) {
    return;
  }
  dismiss(result);
}

// Closes without the busy test. The flag is cleared only if it is still set, because
// followShowPreferences comes here after the workspace has already cleared it.
void PreferencesView::dismiss(int result) {
  if (workspace_.showPreferences()) {
    workspace_.setShowPreferences(false);
  }
  // The base method is named explicitly; a plain done would run the busy test again.
  QDialog::done(result);
  workspace_.savePreferences();
}

void PreferencesView::followShowPreferences() {
  // The visibility test keeps a sheet that is already closed, but not yet deleted, from being
  // dismissed a second time.
  if (!workspace_.showPreferences() && isVisible()) {
    dismiss(QDialog::Accepted);
  }
}

void PreferencesView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The folder can appear or vanish on disk without any workspace signal, so each showing looks
  // again.
  checkRecoveryFolder();
}

void PreferencesView::setSizeFromSlider(int position) {
  // Position 17650 sets 176.5 points. The label then reads the size back from the workspace, so it
  // shows what was stored, here 176.
  workspace_.setSize(position / sliderScale);
  sizeText_->setText(wholeNumber(workspace_.size()));
}

void PreferencesView::refresh() {
  const bool busy = workspace_.busy().has_value();
  const bool loaded = workspace_.loaded();
  // Disabling the parent disables everything inside it; the finish button lies outside and is
  // disabled separately.
  content_->setEnabled(!busy);
  done_->setEnabled(!busy);
  busyIndicator_->setVisible(busy);
  busyText_->setVisible(busy);
  busyText_->setText(workspace_.busy().value_or(QString()));

  preferences_->setEnabled(loaded);
  {
    // Without the blocker, setChecked would emit toggled and write the value straight back to the
    // workspace. The braces end the block before the next control.
    const QSignalBlocker quiet(rememberFocus_);
    rememberFocus_->setChecked(workspace_.rememberFocus());
  }
  {
    const QSignalBlocker quiet(revealExportFolder_);
    revealExportFolder_->setChecked(workspace_.revealExportFolder());
  }
  // During a drag the handle leads and the workspace follows; setting the value here could pull it
  // from under the pointer.
  if (!size_->isSliderDown()) {
    const QSignalBlocker quiet(size_);
    // Rounded because a product such as 17628.9999 would lose a whole unit in a plain cast.
    size_->setValue(static_cast<int>(std::lround(workspace_.size() * sliderScale)));
  }
  sizeText_->setText(wholeNumber(workspace_.size()));

  count_->setVisible(loaded);
  count_->setText(QString::fromStdString(
                      NumberText::fixed(static_cast<double>(workspace_.photos().size()), 0)) +
                  QStringLiteral(" 张"));
  backupDate_->setText(workspace_.backupDate()
                           ? DateText::abbreviatedDateTime(*workspace_.backupDate())
                           : QStringLiteral("尚未备份"));
  backup_->setEnabled(loaded);
  restore_->setEnabled(loaded);
}

void PreferencesView::refreshResult() {
  const std::optional<CatalogResult>& result = workspace_.catalogResult();
  result_->setVisible(result.has_value());
  // The old text and icon stay in the hidden row until the next result overwrites them.
  if (!result) {
    return;
  }
  const Symbol symbol =
      result->failed ? Symbol("exclamationmark.triangle") : Symbol("checkmark.circle");
  const QColor tint = result->failed ? Palette::orange() : Palette::green();
  // Rendered for the screen's pixel ratio, so the icon stays sharp on a scaled display.
  resultIcon_->setPixmap(
      Icons::icon(symbol, tint).pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
  resultMessage_->setText(result->message);
  // The label is cut off after three lines; the tooltip carries the full message.
  resultMessage_->setToolTip(result->message);
  resultFile_->setVisible(result->file.has_value());
}

void PreferencesView::checkRecoveryFolder() {
  // With an error code the check doesn't throw: a missing or unreadable folder counts as none and
  // hides the link.
  std::error_code unreadable;
  recovery_->setVisible(std::filesystem::is_directory(workspace_.recoveryFolder(), unreadable));
}

} // namespace pelorin
