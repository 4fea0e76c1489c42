#pragma once

// Stored bytes (uploaded and demo pictures), one file each, named by the lowercase hexadecimal
// SHA-256 of its content under a two-character fan-out folder. A file is written under a hidden
// temporary name, flushed and renamed into place, so a reader never sees a partial blob and a
// crash leaves at most a stray temporary that the next start removes.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

class BlobStore {
public:
  // Uses (and makes) `folder`, removing temporaries a crash left behind.
  explicit BlobStore(std::filesystem::path folder);

  // Stores `bytes` and returns their digest; storing the same bytes again changes nothing.
  std::string put(std::string_view bytes);
  // The bytes stored under `digest` (at most the first `limit`), or nothing when there are none
  // (or `digest` is not one).
  std::optional<std::string> read(std::string_view digest,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max()) const;

private:
  std::optional<std::filesystem::path> pathOf(std::string_view digest) const;

  std::filesystem::path folder_;
};

} // namespace standin
