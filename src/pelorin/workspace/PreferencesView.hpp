#pragma once

// The settings sheet of the window: it edits some of the desk preferences (remembering the last
// photo, revealing the export folder, the thumbnail size), shows the local catalog with its photo
// count and the date of the last backup, and hosts the three catalog buttons of the backup and
// restore commands with the row that shows their last outcome.
//
// The sheet follows the workspace, its only input: it is shown while `showPreferences` is true
// (the window's sheets do that through LibrarySheets, `presentOver` over a bare window) and
// closes when that turns false. "完成", Return, Escape and the window's
// close button dismiss it, but none of them does anything while a busy text is set; the sheet is
// disabled then. Whenever it goes away it saves the desk preferences at once.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QProgressBar;
class QSlider;
class QVBoxLayout;

namespace pelorin {

class Workspace;

class PreferencesView : public QDialog {
  Q_OBJECT

public:
  static constexpr int sheetWidth = 488;

  explicit PreferencesView(Workspace& workspace, QWidget* parent = nullptr);

  // "Pelorin " followed by the application's version, or "Pelorin" alone without one.
  static QString version();

  // Opens a sheet over `window` whenever the workspace's `showPreferences` turns true and no
  // sheet is open there; each sheet deletes itself once dismissed.
  static void presentOver(QWidget* window, Workspace& workspace);

  // Escape, "完成" and the close button end here: nothing happens while a busy text is set.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QWidget* buildPreferences();
  void addCatalogRows(QVBoxLayout* stack);
  QWidget* buildResult();
  QWidget* buildBottom();

  // Reads the workspace into the controls.
  void refresh();
  void refreshResult();
  // "恢复前副本" is offered only while the recovery folder exists.
  void checkRecoveryFolder();
  // Goes away and saves the preferences, whatever the busy text.
  void dismiss(int result);
  void followShowPreferences();
  void setSizeFromSlider(int position);

  Workspace& workspace_;
  QWidget* content_ = nullptr;
  QWidget* preferences_ = nullptr;
  QCheckBox* rememberFocus_ = nullptr;
  QCheckBox* revealExportFolder_ = nullptr;
  QSlider* size_ = nullptr;
  QLabel* sizeText_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* backupDate_ = nullptr;
  QPushButton* backup_ = nullptr;
  QPushButton* restore_ = nullptr;
  QPushButton* recovery_ = nullptr;
  QWidget* result_ = nullptr;
  QLabel* resultIcon_ = nullptr;
  QLabel* resultMessage_ = nullptr;
  QPushButton* resultFile_ = nullptr;
  QProgressBar* busyIndicator_ = nullptr;
  QLabel* busyText_ = nullptr;
  QPushButton* done_ = nullptr;
};

} // namespace pelorin
