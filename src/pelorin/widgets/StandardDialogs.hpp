#pragma once

// The dialog-based file chooser and confirmation that the window installs as the standard ones
// (see kit/FileChooser.hpp and kit/Confirmation.hpp): Qt's own file dialog and message box, modal
// over the active window.

#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/kit/FileChooser.hpp"

namespace pelorin {

class DialogFileChooser final : public FileChooser {
public:
  std::vector<std::filesystem::path> choose(const ChooserRequest& request) override;
};

class DialogConfirmation final : public Confirmation {
public:
  std::optional<std::size_t> ask(const ConfirmationRequest& request) override;
};

// Makes the two the standard chooser and confirmation of the application.
void installStandardDialogs();

} // namespace pelorin
