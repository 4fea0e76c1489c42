/*
 * Edits one ExportDraft through a form and hands the resulting options to the workspace.
 * Construction builds the rows and buttons, then present() loads the saved defaults into them.
 * From then on each control's signal writes its own part of the draft and calls follow(), which
 * refreshes visibility, the naming sample and the buttons from the draft. The draft is the state
 * and the widgets only show it, so code that changes the draft must call follow() afterwards.
 * follow() uses widgets from the header, the form and the button row, so all three must exist
 * before it first runs.
 */
#include "pelorin/library/sheets/ExportSheet.hpp"

#include "ostrel/base/Error.hpp"
#include "pelorin/kit/Palette.hpp"
#include "pelorin/widgets/ElidedLabel.hpp"
#include "pelorin/previews/ExportSettings.hpp"
#include "pelorin/widgets/SegmentedControl.hpp"
#include "pelorin/widgets/SheetControls.hpp"
#include "pelorin/workspace/Workspace.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace pelorin {

using namespace SheetControls;
using ostrel::ExportOptions;

namespace {

constexpr int labelWidth = 96;
constexpr int rowHeight = 30;
constexpr int customFieldWidth = 72;
// The slider counts whole percent: 10 to 100.
constexpr int qualityMinimum = 10;
constexpr int qualityMaximum = 100;

// The length is passed explicitly because a string_view need not end in a null character.
QString text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The quality as the slider shows it: the nearest whole percent within its range.
int qualityStep(double quality) {
  // For example 0.937 becomes 93.7 and then step 94, while 0.05 becomes 5 and is raised to 10.
  const double percent = std::nearbyint(quality * 100);
  return static_cast<int>(std::clamp(percent, double(qualityMinimum), double(qualityMaximum)));
}

// A whole percentage in the user's locale, such as "94%".
QString percentText(double quality) {
  // Unlike the slider step, this is not held to the slider's range: it reports the draft's own
  // value, rounded.
  const QLocale locale;
  return locale.toString(static_cast<int>(std::nearbyint(quality * 100))) + locale.percent();
}

QLineEdit* promptedField(const QString& prompt, const QString& name, QWidget* parent) {
  QLineEdit* field = textField(name, parent);
  field->setPlaceholderText(prompt);
  return field;
}

QComboBox* picker(const QString& name, QWidget* parent) {
  auto* box = tabOnly(new QComboBox(parent));
  box->setAccessibleName(name);
  box->setFont(bodyFont());
  return box;
}

// The edge picker's entries: the original size, the presets, the typed size.
int edgeIndex(const ExportDraft::Edge& edge) {
  // With n presets the entries are 0 for the original size, 1 to n for the presets and n + 1 for
  // the typed size. edgeAt() reverses this mapping and edgeCell() adds the items in the same
  // order, so the three must change together.
  switch (edge.kind) {
  case ExportDraft::Edge::Kind::original:
    return 0;
  case ExportDraft::Edge::Kind::preset: {
    const auto& presets = ExportDraft::presetEdges;
    const auto found = std::find(presets.begin(), presets.end(), edge.pixels);
    return found == presets.end() ? 0 : 1 + static_cast<int>(found - presets.begin());
  }
  case ExportDraft::Edge::Kind::custom:
    return 1 + static_cast<int>(ExportDraft::presetEdges.size());
  }
  return 0;
}

ExportDraft::Edge edgeAt(int index) {
  const int presets = static_cast<int>(ExportDraft::presetEdges.size());
  // Also covers -1, which a combo box reports when it has no current item. Index 2 gives
  // presetEdges[1], because entry 0 is taken by the original size.
  if (index <= 0) {
    return ExportDraft::Edge::original();
  }
  if (index <= presets) {
    return ExportDraft::Edge::preset(ExportDraft::presetEdges[static_cast<std::size_t>(index - 1)]);
  }
  return ExportDraft::Edge::custom();
}

} // namespace

ExportSheet::ExportSheet(Workspace& model, QWidget* parent)
    : FramedSheet(model, LibraryAction::export_, QStringLiteral("导出"), parent),
      draft_(ExportOptions()) {
  // Read once at opening, so the naming sample stays with this photo for as long as the sheet
  // lives.
  firstExport_ = model.firstSelectedPhoto();
  frame()->addWidget(header());
  frame()->addWidget(form());
  // The button row is added last to stand at the foot, and choose_ must be set before present(),
  // whose follow() enables or disables it.
  choose_ = addButtons(QStringLiteral("选择文件夹…"), false, [this] { chooseFolder(); });
  present(ExportDraft(ExportSettings::formDefaults(model.databaseURL())));
}

ExportSheet::Sample ExportSheet::exportName(const std::optional<ostrel::Photo>& photo,
                                            const ExportOptions& options) {
  if (!photo) {
    return {};
  }
  try {
    // The sample is numbered as the first file. Only an OstrelError becomes a message shown in the
    // form; any other exception passes on to the caller.
    return {text(options.filename(*photo, 1)), true};
  } catch (const ostrel::OstrelError& error) {
    return {QString::fromUtf8(error.what()), false};
  }
}

QWidget* ExportSheet::header() {
  auto* box = new QWidget(this);
  box->setFixedWidth(contentWidth);
  auto* line = row(box, 8);
  // Counted while the sheet is being built; the title does not follow later changes of the
  // selection.
  const auto count = static_cast<qulonglong>(model().selection().selected().size());
  auto* title =
      plainLabel(QStringLiteral("导出 ") + QString::number(count) + QStringLiteral(" 张照片"), box,
                 headlineFont());
  title->setObjectName(QStringLiteral("title"));
  line->addWidget(title);
  line->addStretch(1);
  restore_ = pushButton(QStringLiteral("恢复默认"), box);
  restore_->setObjectName(QStringLiteral("restore"));
  connect(restore_, &QPushButton::clicked, this, &ExportSheet::restoreDefaults);
  line->addWidget(restore_);
  return box;
}

QLabel* ExportSheet::addRow(QGridLayout* grid, const QString& label, QWidget* field) {
  // An empty QGridLayout already reports one row, so the first row lands at index 1 and row 0
  // stays empty. Each later call appends below the last row.
  const int at = grid->rowCount();
  auto* name = secondaryLabel(label, grid->parentWidget());
  name->setFixedSize(labelWidth, rowHeight);
  name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(name, at, 0, Qt::AlignTop);
  // Every row is at least one control high, so the labels line up with their fields' first line.
  field->setMinimumHeight(rowHeight);
  grid->addWidget(field, at, 1, Qt::AlignTop);
  return name;
}

// Builds the controls without giving them the draft's values, which is left to present(). Widgets
// are created in tab order from top to bottom, and each signal is connected only after its control
// has been filled, because follow() would otherwise run while later widgets are still null.
QWidget* ExportSheet::form() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("form"));
  box->setFixedWidth(contentWidth);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(1, 1);

  QStringList formats;
  for (const ExportOptions::Format format : ExportOptions::allFormats) {
    formats << text(ostrel::rawValue(format));
  }
  format_ = new SegmentedControl(formats, QStringLiteral("格式"), box);
  format_->setObjectName(QStringLiteral("format"));
  // The segments were made from allFormats in order, so a segment's index is also the index of its
  // format.
  connect(format_, &SegmentedControl::currentChanged, this, [this](int index) {
    draft_.options.format = ExportOptions::allFormats[static_cast<std::size_t>(index)];
    follow();
  });
  // The wrapper fills the column while the control inside keeps its own width at the left.
  auto* formatCell = new QWidget(box);
  row(formatCell, 0)->addWidget(format_, 0, Qt::AlignLeft);
  addRow(grid, QStringLiteral("格式"), formatCell);

  qualityRow_ = new QWidget(box);
  auto* qualityLine = row(qualityRow_, 10);
  quality_ = tabOnly(new QSlider(Qt::Horizontal, qualityRow_));
  quality_->setObjectName(QStringLiteral("quality"));
  quality_->setAccessibleName(QStringLiteral("质量"));
  // Raising the minimum moves the slider from 0 to 10 and emits valueChanged, so the range has to
  // be set before the connection below.
  quality_->setRange(qualityMinimum, qualityMaximum);
  quality_->setSingleStep(1);
  quality_->setPageStep(5);
  // Only the user's own moves reach here (the form sets the slider with its signals blocked).
  connect(quality_, &QSlider::valueChanged, this, [this](int step) {
    draft_.options.quality = step / 100.0;
    follow();
  });
  qualityLine->addWidget(quality_, 1);
  percent_ = plainLabel(QString(), qualityRow_);
  percent_->setObjectName(QStringLiteral("percent"));
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Wide enough for the longest value, 100%, so the slider keeps its length as the number of
  // digits changes.
  percent_->setFixedWidth(percent_->fontMetrics().horizontalAdvance(percentText(1)) + 4);
  qualityLine->addWidget(percent_);
  qualityLabel_ = addRow(grid, QStringLiteral("质量"), qualityRow_);

  addRow(grid, QStringLiteral("长边"), edgeCell(box));

  space_ = picker(QStringLiteral("色彩空间"), box);
  space_->setObjectName(QStringLiteral("space"));
  // Adding the first item makes it current and emits currentIndexChanged, so the items go in
  // before the connection. Their order matters too: index 1 is read as Display P3 here and in
  // present().
  space_->addItems({QStringLiteral("sRGB"), QStringLiteral("Display P3")});
  connect(space_, &QComboBox::currentIndexChanged, this, [this](int index) {
    draft_.options.displayP3 = index == 1;
    follow();
  });
  auto* spaceCell = new QWidget(box);
  row(spaceCell, 0)->addWidget(space_, 0, Qt::AlignLeft);
  addRow(grid, QStringLiteral("色彩空间"), spaceCell);

  prefix_ = optionField(QStringLiteral("沿用原名"), QStringLiteral("文件名前缀"),
                        &ExportOptions::prefix, box);
  prefix_->setObjectName(QStringLiteral("prefix"));
  addRow(grid, QStringLiteral("文件名前缀"), prefix_);

  sample_ = new ElidedLabel(box);
  sample_->setObjectName(QStringLiteral("sample"));
  sample_->setFont(captionFont());
  addRow(grid, QStringLiteral("命名示例"), sample_);

  watermark_ =
      optionField(QStringLiteral("无"), QStringLiteral("文字水印"), &ExportOptions::watermark, box);
  watermark_->setObjectName(QStringLiteral("watermark"));
  addRow(grid, QStringLiteral("文字水印"), watermark_);

  cameraInfo_ = checkBox(QStringLiteral("保留相机参数和拍摄时间"), box);
  cameraInfo_->setObjectName(QStringLiteral("cameraInfo"));
  connect(cameraInfo_, &QCheckBox::toggled, this, [this](bool on) {
    draft_.options.cameraInfo = on;
    follow();
  });
  cameraInfo_->setMinimumHeight(rowHeight);
  // Added without addRow() because the check box carries its own text; it stands in the field
  // column with no label beside it.
  grid->addWidget(cameraInfo_, grid->rowCount(), 1);
  return box;
}

// The member pointer selects which string option the field edits, so the prefix and the watermark
// share this code. textEdited fires for the user's typing but not for setText(), which is why
// present() can fill these fields without blocking signals.
QLineEdit* ExportSheet::optionField(const QString& prompt, const QString& name,
                                    std::string ExportOptions::*text, QWidget* parent) {
  QLineEdit* field = promptedField(prompt, name, parent);
  connect(field, &QLineEdit::textEdited, this, [this, text](const QString& value) {
    draft_.options.*text = value.toStdString();
    follow();
  });
  return field;
}

QWidget* ExportSheet::edgeCell(QWidget* parent) {
  auto* cell = new QWidget(parent);
  auto* stack = column(cell, 3);
  auto* line = new QHBoxLayout();
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  edge_ = picker(QStringLiteral("长边"), cell);
  edge_->setObjectName(QStringLiteral("edge"));
  edge_->addItem(QStringLiteral("原尺寸"));
  for (const int pixels : ExportDraft::presetEdges) {
    edge_->addItem(QString::number(pixels) + QStringLiteral(" px"));
  }
  edge_->addItem(QStringLiteral("自定义"));
  // Connected after the items are in, since the first one added would already emit. The typed text
  // lives apart in draft_.customEdge, so it survives a switch to a preset and back.
  connect(edge_, &QComboBox::currentIndexChanged, this, [this](int index) {
    draft_.edge = edgeAt(index);
    follow();
  });
  line->addWidget(edge_);

  customBox_ = new QWidget(cell);
  auto* custom = row(customBox_, 4);
  customEdge_ = promptedField(QString(), QStringLiteral("长边像素"), customBox_);
  customEdge_->setObjectName(QStringLiteral("customEdge"));
  customEdge_->setAlignment(Qt::AlignRight);
  customEdge_->setFixedWidth(customFieldWidth);
  connect(customEdge_, &QLineEdit::textEdited, this, [this](const QString& value) {
    draft_.customEdge = value.toStdString();
    follow();
  });
  custom->addWidget(customEdge_);
  custom->addWidget(secondaryLabel(QStringLiteral("px"), customBox_));
  line->addWidget(customBox_);
  line->addStretch(1);
  stack->addLayout(line);

  edgeError_ =
      plainLabel(QStringLiteral("请输入 1 到 65535 的整数"), cell, captionFont(), Palette::red());
  edgeError_->setObjectName(QStringLiteral("edgeError"));
  stack->addWidget(edgeError_);
  return cell;
}

void ExportSheet::present(const ExportDraft& draft) {
  draft_ = draft;
  const ExportOptions& options = draft_.options;
  {
    // These controls also emit when set from code. Unblocked, each would write back into the draft
    // and call follow() on a half-filled form; the slider would turn a saved 0.937 into 0.94.
    const QSignalBlocker blockFormat(format_);
    const QSignalBlocker blockQuality(quality_);
    const QSignalBlocker blockEdge(edge_);
    const QSignalBlocker blockSpace(space_);
    const QSignalBlocker blockCamera(cameraInfo_);
    const auto& formats = ExportOptions::allFormats;
    format_->setCurrent(static_cast<int>(std::find(formats.begin(), formats.end(), options.format) -
                                         formats.begin()));
    // The slider shows the nearest step; the draft keeps the exact value until the user moves it.
    quality_->setValue(qualityStep(options.quality));
    edge_->setCurrentIndex(edgeIndex(draft_.edge));
    space_->setCurrentIndex(options.displayP3 ? 1 : 0);
    cameraInfo_->setChecked(options.cameraInfo);
  }
  customEdge_->setText(QString::fromStdString(draft_.customEdge));
  prefix_->setText(QString::fromStdString(options.prefix));
  watermark_->setText(QString::fromStdString(options.watermark));
  // One refresh once everything is loaded stands in for the blocked signals.
  follow();
}

void ExportSheet::follow() {
  // Only JPEG shows the quality row. The draft keeps its quality while the row is hidden, so
  // returning to JPEG brings the same value back.
  const bool jpeg = draft_.options.format == ExportOptions::Format::jpeg;
  qualityLabel_->setVisible(jpeg);
  qualityRow_->setVisible(jpeg);
  percent_->setText(percentText(draft_.options.quality));
  customBox_->setVisible(draft_.edge.kind == ExportDraft::Edge::Kind::custom);
  // Empty when the draft cannot be turned into options, which the form reports as an error in the
  // typed edge.
  const std::optional<ExportOptions> output = draft_.output();
  edgeError_->setVisible(!output);

  const Sample sample = exportName();
  sample_->setText(sample.text);
  sample_->setToolTip(sample.text);
  sample_->setColor(sample.valid ? Palette::secondary() : Palette::red());

  // An empty output also compares unequal, so the defaults can be restored from an invalid typed
  // edge. The button is off only when the form already equals the built-in defaults.
  restore_->setEnabled(output != ExportOptions());
  choose_->setEnabled(sample.valid && output.has_value());
}

void ExportSheet::restoreDefaults() {
  present(ExportDraft(ExportOptions()));
}

void ExportSheet::chooseFolder() {
  const std::optional<ExportOptions> output = draft_.output();
  // This method is public, so it repeats the conditions that enable the button instead of relying
  // on them.
  if (!output || !exportName().valid) {
    return;
  }
  // The workspace asks for the folder with the sheet open and closes it once one is chosen; a
  // cancelled panel leaves the form as it is.
  const QPointer<ExportSheet> self(this);
  // The sheet may be closed or destroyed during this call, so the QPointer is tested before any
  // member is used again.
  model().chooseOutput(*output);
  // Shown on its own, the sheet closes itself when the choice ended the command.
  if (self && !model().action() && isVisible()) {
    accept();
  }
}

} // namespace pelorin
