/*
 * Records the outcome of entering the sandbox in state shared by the whole process, which test
 * fixtures read to run or skip.
 */
#include "support/LoopbackSandbox.hpp"

#include "standin/Config.hpp"
#include "standin/Sandbox.hpp"

namespace support {

namespace {

bool entered = false;
std::string refusal = "the program has not entered it";

} // namespace

bool enterTestSandbox() {
  try {
    standin::enterLoopbackSandbox({standin::HostNames::fromBuild().all(), std::nullopt});
    entered = true;
    refusal.clear();
  } catch (const standin::SandboxError& error) {
    // Rethrowing leaves `entered` and `refusal` untouched; only an unprivileged refusal becomes a
    // skip reason.
    if (standin::runningAsRoot() || !error.refused()) {
      throw;
    }
    refusal = error.what();
  }
  return entered;
}

bool sandboxEntered() {
  return entered;
}
const std::string& sandboxRefusal() {
  return refusal;
}

} // namespace support
