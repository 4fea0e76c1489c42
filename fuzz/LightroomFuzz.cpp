// Feeds arbitrary bytes to the Lightroom Classic reader as the contents of a catalog file. Every
// input must end in a batch or an OstrelError with the user's message; nothing may crash, hang or
// read past what the catalog names. Seeds: a catalog made from lightroom-seed.sql.

#include "ostrel/intake/Lightroom.hpp"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path catalogPath() {
  static const std::filesystem::path path = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "pelorin-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
      std::abort();
    }
    return std::filesystem::path(folder) / "Fuzz.lrcat";
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = catalogPath();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) {
    std::abort();
  }
  try {
    const auto batch = ostrel::Lightroom::read(path, {{"C:/Photos/", path.parent_path()}});
    for (const auto& photo : batch.photos) {
      if (photo.rating < 0 || photo.rating > 5 || photo.flag < -1 || photo.flag > 1 ||
          photo.path.empty() || photo.path.front() != '/') {
        std::abort();
      }
    }
  } catch (const ostrel::OstrelError&) {
  }
  return 0;
}
