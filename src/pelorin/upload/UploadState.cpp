#include "pelorin/upload/UploadState.hpp"

#include "ostrel/base/Sha256.hpp"
#include "ostrel/base/Uuid.hpp"
#include "pelorin/account/ServiceId.hpp"

#include <mutex>
#include <span>
#include <unordered_set>
#include <variant>

namespace pelorin {

std::string digest(std::string_view bytes) {
  return ostrel::Sha256::of(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::filesystem::path queueFile(const std::filesystem::path& folder, std::string_view owner) {
  return folder / (digest(owner) + ".json");
}

bool isUuidText(std::string_view text) {
  return ostrel::Uuid::parse(text).has_value();
}

// MARK: Photos

struct UploadPhotos::Shared {
  std::vector<ostrel::Photo> photos;

  mutable std::once_flag distinctOnce;
  mutable bool distinct = false;

  // The encoded array, or the failure to write it; filled once under the lock.
  mutable std::mutex mutex;
  mutable std::variant<std::monostate, std::string, ostrel::JsonError> encoded;
};

UploadPhotos::UploadPhotos() : shared_(std::make_shared<Shared>()) {}

UploadPhotos::UploadPhotos(std::vector<ostrel::Photo> photos) {
  auto shared = std::make_shared<Shared>();
  shared->photos = std::move(photos);
  shared_ = std::move(shared);
}

const std::vector<ostrel::Photo>& UploadPhotos::list() const {
  return shared_->photos;
}

UploadPhotos UploadPhotos::without(std::size_t index) const {
  std::vector<ostrel::Photo> photos = list();
  if (index < photos.size()) {
    photos.erase(photos.begin() + static_cast<std::ptrdiff_t>(index));
  }
  return UploadPhotos(std::move(photos));
}

bool UploadPhotos::distinct() const {
  std::call_once(shared_->distinctOnce, [shared = shared_.get()] {
    std::unordered_set<ostrel::Uuid> seen;
    seen.reserve(shared->photos.size());
    shared->distinct = true;
    for (const ostrel::Photo& photo : shared->photos) {
      if (!seen.insert(photo.id).second) {
        shared->distinct = false;
        return;
      }
    }
  });
  return shared_->distinct;
}

const std::string& UploadPhotos::encoded() const {
  const std::lock_guard lock(shared_->mutex);
  if (std::holds_alternative<std::monostate>(shared_->encoded)) {
    try {
      shared_->encoded = ostrel::toJson(shared_->photos);
    } catch (const ostrel::JsonError& error) {
      shared_->encoded = error;
    }
  }
  if (const auto* failure = std::get_if<ostrel::JsonError>(&shared_->encoded)) {
    throw *failure;
  }
  return std::get<std::string>(shared_->encoded);
}

bool UploadPhotos::operator==(const UploadPhotos& other) const {
  return shared_ == other.shared_ || list() == other.list();
}

void write(ostrel::JsonWriter& out, const UploadPhotos& photos) {
  out.encoded(photos.encoded());
}

void read(ostrel::JsonValue in, UploadPhotos& photos) {
  std::vector<ostrel::Photo> list;
  read(in, list);
  photos = UploadPhotos(std::move(list));
}

bool scan(ostrel::JsonCursor& in, UploadPhotos& photos) {
  std::vector<ostrel::Photo> list;
  if (!scan(in, list)) {
    return false;
  }
  photos = UploadPhotos(std::move(list));
  return true;
}

// MARK: Batch

std::optional<std::size_t> UploadBatch::current() const {
  if (ids.size() < photos.size()) {
    return ids.size();
  }
  return std::nullopt;
}

bool UploadBatch::valid() const {
  if (photos.empty() || !photos.distinct() || ids.size() > photos.size()) {
    return false;
  }
  for (const std::string& id : ids) {
    if (!isUuidText(id)) {
      return false;
    }
  }
  if (memoryAttempted && (current() || title.empty() || destination)) {
    return false;
  }
  if (destination &&
      (!validServiceId(destination->id) || photos.size() > destinationLimit || !title.empty())) {
    return false;
  }
  if (pending && (!current() || !session || session->empty() || !isUuidText(pending->photoID) ||
                  pending->token.empty() || pending->digest.empty())) {
    return false;
  }
  return true;
}

bool UploadBatch::canSkip() const {
  return photos.size() >= 2 && current() && !(pending && pending->transferred);
}

// MARK: State

UploadState UploadState::decode(std::string_view text) {
  UploadState state;
  if (ostrel::scanJson(text, state)) {
    return state;
  }
  return ostrel::fromJson<UploadState>(text);
}

std::string UploadState::encode() const {
  return ostrel::toJson(*this);
}

} // namespace pelorin
