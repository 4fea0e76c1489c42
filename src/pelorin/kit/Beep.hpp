#pragma once

// The alert sound, behind a seam. Controls sound it when they refuse what the user did (a typed
// value that is not a number, confirmed with Enter). The application installs the system's beep
// when it starts; until then, and in tests that install a recorder, nothing is heard.

#include <functional>

namespace pelorin::Beep {

using Sound = std::function<void()>;

// Sounds the installed alert; does nothing while none is installed.
void sound();

// Makes `sound` the alert and returns the one it replaces (possibly empty). GUI thread only.
Sound install(Sound sound);

} // namespace pelorin::Beep
