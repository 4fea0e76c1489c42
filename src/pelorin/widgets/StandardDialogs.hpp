#pragma once

// The dialog-based file chooser, confirmation, alerts and save panels that the window installs
// as the standard ones (see kit/FileChooser.hpp, kit/Confirmation.hpp and kit/Prompt.hpp): Qt's
// own file dialog and message box, modal over the active window.

#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/kit/FileChooser.hpp"
#include "pelorin/kit/Prompt.hpp"

namespace pelorin {

class DialogFileChooser final : public FileChooser {
public:
  std::vector<std::filesystem::path> choose(const ChooserRequest& request) override;
};

class DialogConfirmation final : public Confirmation {
public:
  std::optional<std::size_t> ask(const ConfirmationRequest& request) override;
};

// The panels that do not block: a window-modal message box and save dialog, opened with
// open(); closing the prompt closes them.
class DialogAlerts final : public Alerts {
public:
  std::shared_ptr<AlertPrompt> ask(const ConfirmationRequest& request, QObject* near) override;
};

class DialogSavePanels final : public SavePanels {
public:
  std::shared_ptr<SavePrompt> ask(const SaveRequest& request, QObject* near) override;
};

// Makes the four the standard panels of the application.
void installStandardDialogs();

} // namespace pelorin
