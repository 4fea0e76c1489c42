#pragma once

// The records of an account's upload queue file and their JSON form. The file holds one
// `UploadState`: whose file it is, the one upload job (`UploadBatch`: the photos, where they go,
// how far the job has come, the photo in flight) and, for every local photo the account ever
// uploaded, the cloud photo it became (`UploadLink`), keyed by the photo's id in upper case.
//
// Reading is the codec's: a required key missing, null or of the wrong type fails the whole
// document; an absent optional key is no value, and writing leaves an absent value's key out.
// The photos of a batch are whole catalog records in their own JSON form. They are the bulk of a
// file and change only when a batch starts or a photo is skipped, so `UploadPhotos` shares one
// list between copies and encodes it once; each later document splices that text in.
//
// Plain values; usable on any thread.

#include "ostrel/base/Json.hpp"
#include "ostrel/base/JsonCursor.hpp"
#include "ostrel/model/Fields.hpp"
#include "ostrel/model/Models.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace pelorin {

// The SHA-256 of `bytes` as 64 lowercase hexadecimal digits. It names the queue file (the bytes
// of the user id) and fingerprints rendered JPEGs and damaged queue files.
std::string digest(std::string_view bytes);

// The queue file of the user `owner` in the uploads folder: the digest of the id's UTF-8 bytes
// and ".json", so the id itself never shows in a file name.
std::filesystem::path queueFile(const std::filesystem::path& folder, std::string_view owner);

// True for UUID text: 36 characters, hexadecimal digits in either case, hyphens at 8, 13, 18, 23.
bool isUuidText(std::string_view text);

// The photos of a batch, in upload order: an immutable list shared by every copy of the batch,
// with its JSON array encoded at most once (on whichever thread first asks).
class UploadPhotos {
public:
  UploadPhotos();
  explicit UploadPhotos(std::vector<ostrel::Photo> photos);

  const std::vector<ostrel::Photo>& list() const;
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const ostrel::Photo& operator[](std::size_t index) const { return list()[index]; }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }

  // A new list without the photo at `index`.
  UploadPhotos without(std::size_t index) const;
  // No two photos share an id; counted once per list.
  bool distinct() const;
  // The compact JSON array of the records; throws ostrel::JsonError when a record cannot be
  // written (a NaN in a recipe), and again on every later call.
  const std::string& encoded() const;

  // The same list, or lists of equal records.
  bool operator==(const UploadPhotos& other) const;

private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
};

void write(ostrel::JsonWriter& out, const UploadPhotos& photos);
void read(ostrel::JsonValue in, UploadPhotos& photos);
bool scan(ostrel::JsonCursor& in, UploadPhotos& photos);

// The cloud photo a local photo became.
struct UploadLink {
  std::string photoID;
  // The cloud revision of that upload, when the completion answer named one.
  std::optional<std::string> revision;
  // The digest of the JPEG that was uploaded.
  std::string digest;

  static constexpr std::tuple fields{
      ostrel::Field<UploadLink, std::string>{"photoID", &UploadLink::photoID},
      ostrel::Field<UploadLink, std::optional<std::string>>{"revision", &UploadLink::revision},
      ostrel::Field<UploadLink, std::string>{"digest", &UploadLink::digest},
  };

  bool operator==(const UploadLink&) const = default;
};

// The links of an account: local photo id (upper-case UUID text) to the cloud photo it became,
// in the byte order of the keys. They only grow, one per finished photo, and every save writes
// all of them, so they are kept in 256 parts by the first two digits of the key: a copy shares
// every part, a change copies the one part it touches, and each part encodes its members once, which
// later documents reference instead of encoding tens of thousands of links again.
class UploadLinks {
public:
  using Map = std::map<std::string, UploadLink>;

  UploadLinks();
  UploadLinks(std::initializer_list<Map::value_type> links);
  explicit UploadLinks(Map links);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The link of `key`, or nullptr.
  const UploadLink* find(const std::string& key) const;
  const UploadLink& at(const std::string& key) const;
  bool contains(const std::string& key) const { return find(key) != nullptr; }

  void insert_or_assign(const std::string& key, UploadLink link);
  // The link of `key`, made empty when missing, to be changed in place.
  UploadLink& operator[](const std::string& key);
  void clear();

  // Every link in key order.
  Map map() const;
  void forEach(const std::function<void(const std::string&, const UploadLink&)>& visit) const;

  // The members of the JSON object in key order, as consecutive pieces without the braces,
  // valid while this value or a copy of it lives. Throws ostrel::JsonError when a link cannot be
  // written.
  std::vector<std::string_view> encodedMembers() const;

  bool operator==(const UploadLinks& other) const;
  bool operator==(const Map& other) const { return map() == other; }

private:
  struct Part;
  Part& ownPart(const std::string& key);

  std::array<std::shared_ptr<const Part>, 256> parts_;
  std::size_t size_ = 0;
};

// Written by reference to the parts' own encodings: the links must outlive the writer's text.
void write(ostrel::JsonWriter& out, const UploadLinks& links);
void read(ostrel::JsonValue in, UploadLinks& links);
bool scan(ostrel::JsonCursor& in, UploadLinks& links);

// One upload job of an account.
struct UploadBatch {
  // The photo in flight: its ticket, and whether its bytes reached the storage.
  struct Pending {
    std::string photoID;
    std::string objectKey;
    std::string token;
    std::string digest;
    bool transferred = false;

    static constexpr std::tuple fields{
        ostrel::Field<Pending, std::string>{"photoID", &Pending::photoID},
        ostrel::Field<Pending, std::string>{"objectKey", &Pending::objectKey},
        ostrel::Field<Pending, std::string>{"token", &Pending::token},
        ostrel::Field<Pending, std::string>{"digest", &Pending::digest},
        ostrel::Field<Pending, bool>{"transferred", &Pending::transferred},
    };

    bool operator==(const Pending&) const = default;
  };

  // The existing private memory the photos go to.
  struct Destination {
    std::string id;
    std::string title;

    static constexpr std::tuple fields{
        ostrel::Field<Destination, std::string>{"id", &Destination::id},
        ostrel::Field<Destination, std::string>{"title", &Destination::title},
    };

    bool operator==(const Destination&) const = default;
  };

  // The most photos one batch may add to an existing memory.
  static constexpr std::size_t destinationLimit = 1000;

  UploadPhotos photos;
  // The title of a new private memory made at the end; "" for none.
  std::string title;
  std::optional<Destination> destination;
  // The cloud ids of the photos finished so far: the n-th belongs to the n-th photo.
  std::vector<std::string> ids;
  std::optional<std::string> session;
  // The client's id of the current photo's attempt (UUID text).
  std::string clientID;
  std::optional<Pending> pending;
  // The request that makes the new memory has been sent.
  bool memoryAttempted = false;

  static constexpr std::tuple fields{
      ostrel::Field<UploadBatch, UploadPhotos>{"photos", &UploadBatch::photos},
      ostrel::Field<UploadBatch, std::string>{"title", &UploadBatch::title},
      ostrel::Field<UploadBatch, std::optional<Destination>>{"destination",
                                                             &UploadBatch::destination},
      ostrel::Field<UploadBatch, std::vector<std::string>>{"ids", &UploadBatch::ids},
      ostrel::Field<UploadBatch, std::optional<std::string>>{"session", &UploadBatch::session},
      ostrel::Field<UploadBatch, std::string>{"clientID", &UploadBatch::clientID},
      ostrel::Field<UploadBatch, std::optional<Pending>>{"pending", &UploadBatch::pending},
      ostrel::Field<UploadBatch, bool>{"memoryAttempted", &UploadBatch::memoryAttempted},
  };

  // The position of the photo being uploaded: the number of finished ones, while a photo is
  // left; nothing once every photo is finished.
  std::optional<std::size_t> current() const;

  // The rules a loaded batch must pass, in order: photos; distinct photo ids; no more cloud ids
  // than photos; cloud ids are UUID text; a memory attempt only when every photo is finished,
  // with a title and without a destination; a destination only with a valid service id, at
  // most `destinationLimit` photos and no title; a pending photo only for a current photo, with
  // a non-empty session, a UUID photo id, a token and a digest. Nothing else is looked at.
  bool valid() const;
  // Every rule of `valid()` but the one on the cloud ids' form, for a writer that checked each
  // id once, when it was added.
  bool validBesidesIds() const;
  // The current photo may be dropped: at least two photos, one is current, and its bytes have
  // not been transferred yet.
  bool canSkip() const;

  bool operator==(const UploadBatch&) const = default;
};

// The whole queue file of one account.
struct UploadState {
  std::string owner;
  std::optional<UploadBatch> batch;
  // Keyed by the local photo's id as upper-case UUID text.
  UploadLinks links;

  static constexpr std::tuple fields{
      ostrel::Field<UploadState, std::string>{"owner", &UploadState::owner},
      ostrel::Field<UploadState, std::optional<UploadBatch>>{"batch", &UploadState::batch},
      ostrel::Field<UploadState, UploadLinks>{"links", &UploadState::links},
  };

  // Reads a queue document: the written form straight, anything else through the general path.
  // Throws ostrel::JsonError.
  static UploadState decode(std::string_view text);
  // The compact document. Throws ostrel::JsonError when a value cannot be written.
  std::string encode() const;

  bool operator==(const UploadState&) const = default;
};

} // namespace pelorin
