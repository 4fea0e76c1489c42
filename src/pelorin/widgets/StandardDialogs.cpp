#include "pelorin/widgets/StandardDialogs.hpp"

#include "pelorin/kit/Icons.hpp"
#include "pelorin/kit/Palette.hpp"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTreeView>
#include <algorithm>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <memory>

namespace pelorin {

namespace {

constexpr int alertIconSize = 40;

// Qt's file dialog chooses either files or folders. For a request that allows both, the dialog
// runs in folder mode with files shown and selectable, and accepting takes whatever exists among
// the selected entries instead of insisting on a folder.
class MixedFileDialog final : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

  void allowFiles() {
    mixed_ = true;
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
      if (QItemSelectionModel* selection = view->selectionModel()) {
        // Queued: after the dialog's own update, which in folder mode refuses a file.
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                &MixedFileDialog::followSelection, Qt::QueuedConnection);
      }
    }
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      connect(name, &QLineEdit::textChanged, this, &MixedFileDialog::followSelection,
              Qt::QueuedConnection);
    }
  }

  // The accepting button, enabled whenever everything chosen exists, files as well as folders.
  void followSelection() {
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* open = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (open == nullptr) {
      return;
    }
    const QStringList chosen = selectedFiles();
    open->setEnabled(!chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(),
                                                      [](const QString& path) {
                                                        return QFileInfo::exists(path);
                                                      }));
  }

  void accept() override {
    if (!mixed_) {
      QFileDialog::accept();
      return;
    }
    const QStringList chosen = selectedFiles();
    for (const QString& path : chosen) {
      if (!QFileInfo::exists(path)) {
        return;
      }
    }
    if (!chosen.isEmpty()) {
      QDialog::accept();
    }
  }

private:
  bool mixed_ = false;
};

QString nameFilter(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) {
    patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
  }
  return patterns.join(QLatin1Char(' '));
}

void configure(MixedFileDialog& dialog, const ChooserRequest& request) {
  // The desktop's chooser (through the XDG portal, when one runs) picks files or folders, never
  // both: a request for both takes Qt's own dialog.
  const bool mixed = request.folders && request.files;
  dialog.setOption(QFileDialog::DontUseNativeDialog, mixed);
  dialog.setWindowTitle(request.title);
  if (mixed) {
    dialog.resize(860, 520);
  }
  dialog.setLabelText(QFileDialog::Accept, request.prompt);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::ReadOnly, !request.createFolders);
  if (!request.extensions.isEmpty()) {
    dialog.setNameFilter(nameFilter(request.extensions));
  }
  if (request.folders) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !request.files);
    if (request.files) {
      dialog.allowFiles();
    }
  } else {
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  // Sizes in full ("425 字节"), not cut to the column's first width.
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    details->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  }
}

// The window a dialog belongs to: the sheet open over the window, else the application's main
// window, never a passing popup or nothing (a dialog without a parent opens in a corner of the
// screen, unframed by some window managers).
QWidget* dialogParent() {
  if (QWidget* sheet = QApplication::activeModalWidget()) {
    return sheet;
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) != nullptr && window->isVisible()) {
      return window;
    }
  }
  return QApplication::activeWindow();
}

QMessageBox::ButtonRole roleOf(ConfirmationButton::Role role) {
  switch (role) {
  case ConfirmationButton::Role::cancel:
    return QMessageBox::RejectRole;
  case ConfirmationButton::Role::destructive:
    return QMessageBox::DestructiveRole;
  case ConfirmationButton::Role::plain:
    break;
  }
  return QMessageBox::AcceptRole;
}

} // namespace

std::vector<std::filesystem::path> DialogFileChooser::choose(const ChooserRequest& request) {
  MixedFileDialog dialog(dialogParent());
  configure(dialog, request);
  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  std::vector<std::filesystem::path> chosen;
  for (const QString& path : dialog.selectedFiles()) {
    chosen.emplace_back(QFileInfo(path).absoluteFilePath().toStdString());
    if (!request.multiple) {
      break;
    }
  }
  return chosen;
}

namespace {

// The message box of a request, its buttons in the request's order.
QMessageBox* alertBox(const ConfirmationRequest& request, QWidget* parent,
                      std::vector<QPushButton*>& buttons) {
  auto* box = new QMessageBox(parent);
  // The application's own alert symbol, as its sheets show it, not the toolkit's.
  box->setIconPixmap(QPixmap::fromImage(Icons::image(Symbol("exclamationmark.triangle"),
                                                     QSize(alertIconSize, alertIconSize),
                                                     Palette::orange(), box->devicePixelRatioF())));
  // Messages carry file names and paths: shown as they are, never as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(request.message);
  box->setInformativeText(request.details);
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  for (const ConfirmationButton& button : request.buttons) {
    buttons.push_back(box->addButton(button.title, roleOf(button.role)));
    if (button.role == ConfirmationButton::Role::cancel && !box->escapeButton()) {
      box->setEscapeButton(buttons.back());
    }
  }
  if (request.defaultButton < buttons.size()) {
    box->setDefaultButton(buttons[request.defaultButton]);
  }
  return box;
}

std::optional<std::size_t> chosenButton(const QMessageBox& box,
                                        const std::vector<QPushButton*>& buttons) {
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    if (box.clickedButton() == buttons[index]) {
      return index;
    }
  }
  return std::nullopt;
}

// The window a panel asked for near `near` belongs to.
QWidget* panelParent(QObject* near) {
  if (auto* widget = qobject_cast<QWidget*>(near)) {
    return widget->window();
  }
  return dialogParent();
}

// Ties a panel on screen to its prompt: the panel's end answers, the prompt's close removes the
// panel. The panel deletes itself once it has finished.
template <class Answer, class Panel, class Read>
void tieToPrompt(Panel* panel, const std::shared_ptr<Prompt<Answer>>& prompt, Read read) {
  panel->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(panel, &QDialog::finished, panel,
                   [panel, weak = std::weak_ptr<Prompt<Answer>>(prompt), read](int result) {
                     if (auto held = weak.lock()) {
                       held->settle(read(*panel, result));
                     }
                   });
  prompt->onClose([guarded = QPointer<Panel>(panel)] {
    if (guarded) {
      guarded->close();
    }
  });
}

} // namespace

std::optional<std::size_t> DialogConfirmation::ask(const ConfirmationRequest& request) {
  std::vector<QPushButton*> buttons;
  std::unique_ptr<QMessageBox> box(alertBox(request, dialogParent(), buttons));
  box->exec();
  return chosenButton(*box, buttons);
}

std::shared_ptr<AlertPrompt> DialogAlerts::ask(const ConfirmationRequest& request, QObject* near) {
  auto prompt = std::make_shared<AlertPrompt>();
  auto buttons = std::make_shared<std::vector<QPushButton*>>();
  QMessageBox* box = alertBox(request, panelParent(near), *buttons);
  box->setWindowModality(Qt::WindowModal);
  tieToPrompt<std::optional<std::size_t>>(box, prompt, [buttons](const QMessageBox& shown, int) {
    return chosenButton(shown, *buttons);
  });
  box->open();
  return prompt;
}

std::shared_ptr<SavePrompt> DialogSavePanels::ask(const SaveRequest& request, QObject* near) {
  auto prompt = std::make_shared<SavePrompt>();
  auto* dialog = new QFileDialog(panelParent(near));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(request.title);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(request.filter);
  dialog->setDefaultSuffix(request.defaultSuffix);
  dialog->selectFile(request.suggestedName);
  tieToPrompt<std::optional<std::filesystem::path>>(
      dialog, prompt,
      [](const QFileDialog& shown, int result) -> std::optional<std::filesystem::path> {
        const QStringList chosen = shown.selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty() || chosen.front().isEmpty()) {
          return std::nullopt;
        }
        return std::filesystem::path(QFileInfo(chosen.front()).absoluteFilePath().toStdString());
      });
  dialog->open();
  return prompt;
}

void installStandardDialogs() {
  FileChooser::setStandard(std::make_shared<DialogFileChooser>());
  Confirmation::setStandard(std::make_shared<DialogConfirmation>());
  Alerts::setStandard(std::make_shared<DialogAlerts>());
  SavePanels::setStandard(std::make_shared<DialogSavePanels>());
}

} // namespace pelorin
