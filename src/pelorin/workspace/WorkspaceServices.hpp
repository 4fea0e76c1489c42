#pragma once

// What the workspace asks of the world beyond the catalog, injectable so that tests can answer
// and drive it: the open panel and the confirmation alert, the file manager, the offline preview
// store, the clock and the two delays the workspace times. Default-constructed, it holds the
// application's own.

#include "pelorin/kit/Clock.hpp"
#include "pelorin/kit/Confirmation.hpp"
#include "pelorin/kit/FileChooser.hpp"
#include "pelorin/kit/FileReveal.hpp"
#include "pelorin/previews/LocalPreviews.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace pelorin {

struct WorkspaceTiming {
  // How long a status text stays after its last assignment.
  std::chrono::milliseconds status{2000};
  // How long the desk preferences wait after the last change before they are written, so that a
  // burst of changes (a slider drag, a run of arrow keys) writes once.
  std::chrono::milliseconds preferencesDelay{350};
};

struct WorkspaceServices {
  std::shared_ptr<FileChooser> chooser = FileChooser::standard();
  std::shared_ptr<Confirmation> confirmation = Confirmation::standard();
  std::shared_ptr<FileReveal> reveal = FileReveal::standard();
  std::shared_ptr<OfflinePreviewStore> offlinePreviews = LocalPreviews::shared();
  std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
  WorkspaceTiming timing;
  // Called off the GUI thread as the export reaches each photo (its index), before writing it:
  // tests stop an export at a photo of their choice. Empty in the application.
  std::function<void(int)> exportReaching;
};

} // namespace pelorin
