#include "pelorin/previews/LocalPreviews.hpp"

#include "pelorin/workspace/Locations.hpp"

namespace pelorin {

LocalPreviews::LocalPreviews(std::filesystem::path root)
    : root_(std::move(root)), io_("pelorin-offline") {}

std::shared_ptr<LocalPreviews> LocalPreviews::shared() {
  static const std::shared_ptr<LocalPreviews> store = std::make_shared<LocalPreviews>(
      Locations::base(Locations::Directory::applicationSupport) / "Offline");
  return store;
}

QCoro::Task<> LocalPreviews::remove(ostrel::Photo photo) {
  // The folder's name is the id's text, so nothing in the record can lead outside the root; a
  // link in its place is removed, not followed.
  return Async::take(
      io_.submit([folder = root_ / photo.id.text()] { std::filesystem::remove_all(folder); }));
}

} // namespace pelorin
