#include "pelorin/kit/Prompt.hpp"

namespace pelorin {

namespace {

class UnansweredAlerts final : public Alerts {
public:
  std::shared_ptr<AlertPrompt> ask(const ConfirmationRequest&, QObject*) override {
    auto prompt = std::make_shared<AlertPrompt>();
    // Settling before returning leaves the future finished with an empty answer, so an awaiting
    // coroutine continues as after a user's cancel instead of getting Cancelled.
    prompt->settle(std::nullopt);
    return prompt;
  }
};

class UnansweredSavePanels final : public SavePanels {
public:
  std::shared_ptr<SavePrompt> ask(const SaveRequest&, QObject*) override {
    auto prompt = std::make_shared<SavePrompt>();
    prompt->settle(std::nullopt);
    return prompt;
  }
};

// Set and read on the GUI thread only.
std::shared_ptr<Alerts>& installedAlerts() {
  // Created on first use and returned by reference, so setStandard() can assign to it.
  static std::shared_ptr<Alerts> alerts = std::make_shared<UnansweredAlerts>();
  return alerts;
}

std::shared_ptr<SavePanels>& installedSavePanels() {
  static std::shared_ptr<SavePanels> panels = std::make_shared<UnansweredSavePanels>();
  return panels;
}

} // namespace

std::shared_ptr<Alerts> Alerts::standard() {
  return installedAlerts();
}

void Alerts::setStandard(std::shared_ptr<Alerts> alerts) {
  installedAlerts() = alerts ? std::move(alerts) : std::make_shared<UnansweredAlerts>();
}

std::shared_ptr<SavePanels> SavePanels::standard() {
  return installedSavePanels();
}

void SavePanels::setStandard(std::shared_ptr<SavePanels> panels) {
  installedSavePanels() = panels ? std::move(panels) : std::make_shared<UnansweredSavePanels>();
}

} // namespace pelorin
