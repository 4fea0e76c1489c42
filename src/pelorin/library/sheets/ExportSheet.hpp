#pragma once

// The export form: how the selected photos are exported. Format, JPEG quality, long edge (a
// preset, the original size or a typed size), colour space, a file-name prefix with a sample of
// the first photo's export name, a text watermark and whether camera fields are kept.
//
// It opens with the defaults saved beside the catalog (format, long edge, quality, colour
// space; see ExportSettings::formDefaults), never with the previous opening's prefix, watermark
// or camera choice. "恢复默认" puts back the built-in defaults without saving anything.
// "选择文件夹…" asks the workspace for the destination folder with the sheet still open: a chosen
// folder closes the sheet, saves the defaults and starts the export; a cancelled panel leaves
// the form as it was. "取消" and Escape close it without saving anything; Return is
// "选择文件夹…" when it is enabled.
//
// The quality slider steps in whole percent and writes n / 100 only when the user moves it: a
// saved quality between two steps stays as saved until then.

#include "ostrel/model/Models.hpp"
#include "pelorin/library/sheets/FramedSheet.hpp"
#include "pelorin/previews/ExportDraft.hpp"

#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;

namespace pelorin {

class ElidedLabel;
class SegmentedControl;

class ExportSheet : public FramedSheet {
  Q_OBJECT

public:
  // The naming sample: a file name, or the reason the prefix cannot name files.
  struct Sample {
    QString text;
    bool valid = false;
  };

  explicit ExportSheet(Workspace& model, QWidget* parent = nullptr);

  const ExportDraft& draft() const { return draft_; }
  // The photo the naming sample names: the first photo the export would write.
  const std::optional<ostrel::Photo>& firstExport() const { return firstExport_; }
  // The sample for `photo` as the first file of an export with `options` (long edge aside):
  // empty and invalid without a photo, the prefix's error message when it cannot name files.
  static Sample exportName(const std::optional<ostrel::Photo>& photo,
                           const ostrel::ExportOptions& options);
  Sample exportName() const { return exportName(firstExport_, draft_.options); }

  // "恢复默认": the built-in defaults, not saved.
  void restoreDefaults();
  // "选择文件夹…".
  void chooseFolder();

private:
  QWidget* header();
  QWidget* form();
  QWidget* edgeCell(QWidget* parent);
  // A text field that writes the user's edits into the draft's option `text`.
  QLineEdit* optionField(const QString& prompt, const QString& name,
                         std::string ostrel::ExportOptions::*text, QWidget* parent);
  // Adds a labelled row and gives its label.
  QLabel* addRow(QGridLayout* grid, const QString& label, QWidget* field);
  // Puts the draft into the controls without reporting it back as a change.
  void present(const ExportDraft& draft);
  void follow();

  ExportDraft draft_;
  std::optional<ostrel::Photo> firstExport_;

  QPushButton* restore_ = nullptr;
  SegmentedControl* format_ = nullptr;
  QLabel* qualityLabel_ = nullptr;
  QWidget* qualityRow_ = nullptr;
  QSlider* quality_ = nullptr;
  QLabel* percent_ = nullptr;
  QComboBox* edge_ = nullptr;
  QWidget* customBox_ = nullptr;
  QLineEdit* customEdge_ = nullptr;
  QLabel* edgeError_ = nullptr;
  QComboBox* space_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  ElidedLabel* sample_ = nullptr;
  QLineEdit* watermark_ = nullptr;
  QCheckBox* cameraInfo_ = nullptr;
  QPushButton* choose_ = nullptr;
};

} // namespace pelorin
