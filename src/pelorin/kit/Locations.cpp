#include "pelorin/kit/Locations.hpp"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelorin::Locations {
namespace {

namespace fs = std::filesystem;

// The value of an environment variable when it is an absolute path.
std::optional<fs::path> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return std::nullopt;
  }
  return fs::path(value);
}

// The user's home folder: $HOME, else the password database's entry.
fs::path home() {
  if (auto value = absoluteVariable("HOME")) {
    return *value;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  return fs::path("/");
}

// The user's XDG folder of that kind.
fs::path userFolder(Directory directory) {
  if (directory == Directory::caches) {
    return absoluteVariable("XDG_CACHE_HOME").value_or(home() / ".cache");
  }
  return absoluteVariable("XDG_DATA_HOME").value_or(home() / ".local" / "share");
}

} // namespace

fs::path base(Directory directory) {
  if (auto root = absoluteVariable("PELORIN_HOME")) {
    return *root / (directory == Directory::caches ? "Caches" : "Library");
  }
  return userFolder(directory) / "Pelorin";
}

const fs::path& database() {
  static const fs::path value = base(Directory::applicationSupport) / "Library.sqlite";
  return value;
}

const fs::path& previews() {
  static const fs::path value = base(Directory::caches) / "Previews";
  return value;
}

} // namespace pelorin::Locations
