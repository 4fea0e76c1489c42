/*
 * Keeps one process-wide chooser in a function-local static, shared by the getter and the setter.
 */
#include "pelorin/kit/FileChooser.hpp"

namespace pelorin {

namespace {

class CancellingChooser final : public FileChooser {
public:
  std::vector<std::filesystem::path> choose(const ChooserRequest&) override { return {}; }
};

// Set and read on the GUI thread only.
std::shared_ptr<FileChooser>& installed() {
  static std::shared_ptr<FileChooser> chooser = std::make_shared<CancellingChooser>();
  return chooser;
}

} // namespace

std::shared_ptr<FileChooser> FileChooser::standard() {
  return installed();
}

void FileChooser::setStandard(std::shared_ptr<FileChooser> chooser) {
  // Null restores the cancelling chooser, so callers of standard() need no null check.
  installed() = chooser ? std::move(chooser) : std::make_shared<CancellingChooser>();
}

} // namespace pelorin
