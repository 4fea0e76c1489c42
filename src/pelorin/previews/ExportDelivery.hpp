#pragma once

// The export loop: writes the photos one after another into a folder through the render
// pipeline's export writer, and tells how it went. A photo that fails does not stop the run;
// its line names the original's file and gives the error's own text. A cancellation stops the
// run at the next check (before a photo, or inside the encoder and the writer, which then leave
// no file behind) and is never counted as a failure.
//
// `run` works on the calling thread and is meant for a thread off the GUI: the workspace's
// export task runs it on the thread pool and shows its progress (Workspace::exportTo).

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"
#include "ostrel/render/ExportOptions.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

struct ExportDelivery {
  // Photos written.
  int exported = 0;
  // One line per failed photo, in photo order: the original's file name, " · ", the message.
  std::vector<std::string> failures;
  // The run stopped because it was cancelled.
  bool cancelled = false;

  // Called with the 0-based index of the photo about to be written, on the running thread.
  using Progress = std::function<void(int index)>;

  // Exports `photos` into `folder` in order, the first as index 1 of the file names.
  static ExportDelivery run(const std::vector<ostrel::Photo>& photos,
                            const std::filesystem::path& folder,
                            const ostrel::ExportOptions& options, const Progress& progress,
                            const ostrel::CancelToken& cancel);

  // The failure line of a photo: its file name, " · " and the message.
  static std::string failureLine(const ostrel::Photo& photo, const std::string& message);

  bool operator==(const ExportDelivery&) const = default;
};

} // namespace pelorin
