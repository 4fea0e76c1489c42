/*
 * Exports the photos in turn and tallies each outcome: written, failed with a line of text, or
 * cancelled, which ends the loop. After a cancellation the photos not reached appear in neither
 * tally.
 */
#include "pelorin/previews/ExportDelivery.hpp"

#include "ostrel/render/ExportFile.hpp"

#include <exception>

namespace pelorin {

std::string ExportDelivery::failureLine(const ostrel::Photo& photo, const std::string& message) {
  return std::filesystem::path(photo.path).filename().string() + " · " + message;
}

ExportDelivery ExportDelivery::run(const std::vector<ostrel::Photo>& photos,
                                   const std::filesystem::path& folder,
                                   const ostrel::ExportOptions& options, const Progress& progress,
                                   const ostrel::CancelToken& cancel) {
  ExportDelivery delivery;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (cancel.cancelled()) {
      delivery.cancelled = true;
      break;
    }
    const int index = static_cast<int>(i);
    if (progress) {
      progress(index);
    }
    try {
      // The number follows the photo's place in the list, so when the second of three fails, the
      // third is still exported as 3.
      ostrel::Renderer::exportPhoto(photos[i], folder, options, index + 1, cancel);
      ++delivery.exported;
    } catch (const ostrel::Cancelled&) {
      // Caught before the general handler, which would otherwise list a cancellation as a failure.
      delivery.cancelled = true;
      break;
    } catch (const std::exception& error) {
      delivery.failures.push_back(failureLine(photos[i], error.what()));
    }
  }
  return delivery;
}

} // namespace pelorin
