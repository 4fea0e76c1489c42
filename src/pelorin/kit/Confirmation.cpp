/*
 * Keeps one process-wide confirmation in a function-local static, which the getter copies out and
 * the setter replaces.
 */
#include "pelorin/kit/Confirmation.hpp"

namespace pelorin {

namespace {

class UnansweredConfirmation final : public Confirmation {
public:
  std::optional<std::size_t> ask(const ConfirmationRequest&) override { return std::nullopt; }
};

// Set and read on the GUI thread only.
std::shared_ptr<Confirmation>& installed() {
  static std::shared_ptr<Confirmation> confirmation = std::make_shared<UnansweredConfirmation>();
  return confirmation;
}

} // namespace

std::shared_ptr<Confirmation> Confirmation::standard() {
  return installed();
}

void Confirmation::setStandard(std::shared_ptr<Confirmation> confirmation) {
  // A null argument puts the unanswering one back, so standard() never returns null.
  installed() = confirmation ? std::move(confirmation) : std::make_shared<UnansweredConfirmation>();
}

} // namespace pelorin
