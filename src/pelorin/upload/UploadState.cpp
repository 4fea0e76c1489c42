#include "pelorin/upload/UploadState.hpp"

#include "ostrel/base/Sha256.hpp"
#include "ostrel/base/Uuid.hpp"
#include "pelorin/account/ServiceId.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <stdexcept>
#include <variant>

namespace pelorin {

std::string digest(std::string_view bytes) {
  return ostrel::Sha256::of(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::filesystem::path queueFile(const std::filesystem::path& folder, std::string_view owner) {
  return folder / (digest(owner) + ".json");
}

bool isUuidText(std::string_view text) {
  // Checked without making the id: every save checks each finished photo's cloud id, so this
  // runs a thousand times for a large batch. Each character's kind (1 a hexadecimal digit, 2 a
  // hyphen) must be the kind its place wants.
  static constexpr std::array<std::uint8_t, 256> kinds = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : std::string_view("0123456789abcdefABCDEF")) {
      table[static_cast<unsigned char>(c)] = 1;
    }
    table['-'] = 2;
    return table;
  }();
  static constexpr std::array<std::uint8_t, 36> wanted = [] {
    std::array<std::uint8_t, 36> places{};
    places.fill(1);
    places[8] = places[13] = places[18] = places[23] = 2;
    return places;
  }();
  if (text.size() != wanted.size()) {
    return false;
  }
  unsigned mismatch = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    mismatch |= static_cast<unsigned>(kinds[static_cast<unsigned char>(text[i])] ^ wanted[i]);
  }
  return mismatch == 0;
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
    // Every restore asks this of tens of thousands of photos: the ids sorted in one block find
    // a repeat as neighbours, without a node allocated per photo, and in n log n steps whatever
    // ids a hostile file holds.
    std::vector<std::array<std::uint64_t, 2>> ids(shared->photos.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::memcpy(ids[i].data(), shared->photos[i].id.bytes().data(), sizeof(ids[i]));
    }
    std::sort(ids.begin(), ids.end());
    shared->distinct = std::adjacent_find(ids.begin(), ids.end()) == ids.end();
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
  out.referenced(photos.encoded());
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

// MARK: Links

struct UploadLinks::Part {
  Map links;

  // The members' text, or the failure to write it; filled once under the lock.
  mutable std::mutex mutex;
  mutable std::variant<std::monostate, std::string, ostrel::JsonError> encoded;

  const std::string& members() const {
    const std::lock_guard lock(mutex);
    if (std::holds_alternative<std::monostate>(encoded)) {
      try {
        std::string object = ostrel::toJson(links);
        // The object's braces go; its members stay in written form.
        encoded = object.substr(1, object.size() - 2);
      } catch (const ostrel::JsonError& error) {
        encoded = error;
      }
    }
    if (const auto* failure = std::get_if<ostrel::JsonError>(&encoded)) {
      throw *failure;
    }
    return std::get<std::string>(encoded);
  }
};

namespace {

// A byte's place among the upper-case hexadecimal digits, never decreasing with the byte: the
// digits 0 to 15, what lies below "0" 0, between "9" and "A" 9, above "F" 15.
std::size_t hexRank(unsigned char byte) {
  if (byte < '0') {
    return 0;
  }
  if (byte <= '9') {
    return byte - '0';
  }
  if (byte < 'A') {
    return 9;
  }
  return byte <= 'F' ? 10 + (byte - 'A') : 15;
}

bool isHexDigit(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F');
}

// Keys are upper-case UUID text, so their first two digits spread them over all 256 parts; a
// first byte alone would use only 16. The part never decreases with the key in byte order, so
// the parts written one after another keep the keys' order whatever the keys are.
std::size_t partOf(const std::string& key) {
  if (key.empty()) {
    return 0;
  }
  const auto first = static_cast<unsigned char>(key[0]);
  std::size_t second = 0;
  if (!isHexDigit(first)) {
    second = first < '0' ? 0 : 15;
  } else if (key.size() > 1) {
    second = hexRank(static_cast<unsigned char>(key[1]));
  }
  return hexRank(first) * 16 + second;
}

} // namespace

UploadLinks::UploadLinks() = default;

UploadLinks::UploadLinks(std::initializer_list<Map::value_type> links)
    : UploadLinks(Map(links)) {}

UploadLinks::UploadLinks(Map links) {
  std::array<std::shared_ptr<Part>, 256> made;
  while (!links.empty()) {
    auto node = links.extract(links.begin());
    auto& part = made[partOf(node.key())];
    if (!part) {
      part = std::make_shared<Part>();
    }
    part->links.insert(std::move(node));
    ++size_;
  }
  std::move(made.begin(), made.end(), parts_.begin());
}

const UploadLink* UploadLinks::find(const std::string& key) const {
  const auto& part = parts_[partOf(key)];
  if (!part) {
    return nullptr;
  }
  const auto found = part->links.find(key);
  return found == part->links.end() ? nullptr : &found->second;
}

const UploadLink& UploadLinks::at(const std::string& key) const {
  const UploadLink* link = find(key);
  if (!link) {
    throw std::out_of_range("no upload link for this photo");
  }
  return *link;
}

UploadLinks::Part& UploadLinks::ownPart(const std::string& key) {
  auto& part = parts_[partOf(key)];
  if (part && part.use_count() == 1) {
    // Held by this value alone (and made mutable): changed in place, its text made again.
    auto& own = const_cast<Part&>(*part);
    own.encoded = std::monostate();
    return own;
  }
  auto own = std::make_shared<Part>();
  if (part) {
    own->links = part->links;
  }
  part = own;
  return *own;
}

void UploadLinks::insert_or_assign(const std::string& key, UploadLink link) {
  Part& part = ownPart(key);
  if (part.links.insert_or_assign(key, std::move(link)).second) {
    ++size_;
  }
}

UploadLink& UploadLinks::operator[](const std::string& key) {
  Part& part = ownPart(key);
  const auto [slot, added] = part.links.try_emplace(key);
  if (added) {
    ++size_;
  }
  return slot->second;
}

void UploadLinks::clear() {
  parts_ = {};
  size_ = 0;
}

void UploadLinks::forEach(
    const std::function<void(const std::string&, const UploadLink&)>& visit) const {
  for (const auto& part : parts_) {
    if (part) {
      for (const auto& [key, link] : part->links) {
        visit(key, link);
      }
    }
  }
}

UploadLinks::Map UploadLinks::map() const {
  Map all;
  forEach([&all](const std::string& key, const UploadLink& link) {
    all.emplace_hint(all.end(), key, link);
  });
  return all;
}

std::vector<std::string_view> UploadLinks::encodedMembers() const {
  std::vector<std::string_view> pieces;
  for (const auto& part : parts_) {
    if (part && !part->links.empty()) {
      if (!pieces.empty()) {
        pieces.emplace_back(",");
      }
      pieces.emplace_back(part->members());
    }
  }
  return pieces;
}

bool UploadLinks::operator==(const UploadLinks& other) const {
  if (size_ != other.size_) {
    return false;
  }
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const auto& mine = parts_[i];
    const auto& theirs = other.parts_[i];
    if (mine == theirs) {
      continue;
    }
    const bool mineEmpty = !mine || mine->links.empty();
    const bool theirsEmpty = !theirs || theirs->links.empty();
    if (mineEmpty != theirsEmpty || (!mineEmpty && mine->links != theirs->links)) {
      return false;
    }
  }
  return true;
}

void write(ostrel::JsonWriter& out, const UploadLinks& links) {
  std::vector<std::string_view> pieces = links.encodedMembers();
  pieces.insert(pieces.begin(), "{");
  pieces.emplace_back("}");
  out.referenced(pieces);
}

void read(ostrel::JsonValue in, UploadLinks& links) {
  UploadLinks::Map map;
  read(in, map);
  links = UploadLinks(std::move(map));
}

bool scan(ostrel::JsonCursor& in, UploadLinks& links) {
  UploadLinks::Map map;
  if (!scan(in, map)) {
    return false;
  }
  links = UploadLinks(std::move(map));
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
  const auto uuid = [](const std::string& id) { return isUuidText(id); };
  return std::all_of(ids.begin(), ids.end(), uuid) && validBesidesIds();
}

bool UploadBatch::validBesidesIds() const {
  if (photos.empty() || !photos.distinct() || ids.size() > photos.size()) {
    return false;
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
