#pragma once

// The offline previews: small renders of originals, kept so that photos on disconnected volumes
// can still be shown. One folder per photo, named by the photo's id, inside the store's root (the
// folder "Offline" of the application-support base). The store works on its own serial executor,
// one operation at a time; callers await it from the GUI thread.
//
// So far the store only forgets photos that left the catalog; preparing and reading previews
// join it with the local batch jobs.

#include "pelorin/kit/SerialExecutor.hpp"
#include "pelorin/previews/OfflinePreviewStore.hpp"

#include <filesystem>
#include <memory>

namespace pelorin {

class LocalPreviews final : public OfflinePreviewStore {
public:
  explicit LocalPreviews(std::filesystem::path root);

  // The application's one store, made at first use.
  static std::shared_ptr<LocalPreviews> shared();

  const std::filesystem::path& root() const { return root_; }

  QCoro::Task<> remove(ostrel::Photo photo) override;

private:
  std::filesystem::path root_;
  SerialExecutor io_;
};

} // namespace pelorin
