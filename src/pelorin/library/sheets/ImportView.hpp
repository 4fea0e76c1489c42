#pragma once

// The confirmation sheet of a scanned import: what the chosen files, folders or Lightroom
// Classic catalog would add (new, already catalogued, without original, skipped), the scan's
// warnings, and for a catalog its root folders, each of which the user may point at a local
// folder (the workspace then reads the catalog again and publishes a new request, which the
// window shows in a new sheet). It keeps nothing of its own: it shows the request it was made
// with and follows the workspace's busy text and local task; the workspace does all the work.
//
// While a job runs the sheet cannot be dismissed: Escape and the close button act as the
// cancel button, which then stops the job ("停止扫描").

#include "pelorin/workspace/ImportRequest.hpp"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

namespace pelorin {

class Workspace;

class ImportView final : public QDialog {
  Q_OBJECT

public:
  ImportView(Workspace& model, ImportRequest item, QWidget* parent = nullptr);

  const ImportRequest& item() const { return item_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The catalog's root list and the warnings area; null when not shown.
  QScrollArea* rootList() const { return roots_; }
  QScrollArea* warningsArea() const { return warnings_; }

  // The cancel button's action: stops the running job, else drops the request and closes.
  void reject() override;
  // Asks for a local folder for `root` and reads the catalog again with it mapped.
  void chooseFolder(const std::string& root);

private:
  void build();
  QWidget* heading();
  QWidget* counts();
  QWidget* rootRow(const std::string& root, QWidget* parent);
  void makeRootList(QLayout* column);
  void makeWarnings(QLayout* column);
  QWidget* actionRow();
  void followWork();

  Workspace& model_;
  ImportRequest item_;
  QPushButton* import_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QScrollArea* roots_ = nullptr;
  QScrollArea* warnings_ = nullptr;
  QWidget* spinner_ = nullptr;
  QLabel* busyText_ = nullptr;
};

} // namespace pelorin
