#pragma once

// The modal question behind an interface: a message, an informative text and buttons in order;
// the answer is the chosen button. The window installs the dialog-based one as the standard one
// at start; tests hand one that answers for the user.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace pelorin {

struct ConfirmationButton {
  enum class Role {
    plain,       // goes on with the action
    cancel,      // leaves things as they are; Escape chooses it
    destructive, // goes on with an action that cannot be undone, drawn as a warning
  };

  QString title;
  Role role = Role::plain;
};

struct ConfirmationRequest {
  QString message;
  QString details;
  std::vector<ConfirmationButton> buttons;
  // The button that Return chooses, an index into `buttons`.
  std::size_t defaultButton = 0;
};

class Confirmation {
public:
  virtual ~Confirmation() = default;

  // Asks modally; the index of the chosen button, or nothing when the question was dismissed
  // without a choice.
  virtual std::optional<std::size_t> ask(const ConfirmationRequest& request) = 0;

  // The application's confirmation: the one installed with setStandard, else one that always
  // answers with nothing (a program without a window cannot ask).
  static std::shared_ptr<Confirmation> standard();
  static void setStandard(std::shared_ptr<Confirmation> confirmation);
};

} // namespace pelorin
