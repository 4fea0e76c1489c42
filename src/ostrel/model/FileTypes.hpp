#pragma once

// The file types the catalog takes: ordinary image formats and camera raw formats, named by their
// lower-case file-name extensions. They decide which files an import offers, which files a relink
// accepts and which originals count as raw.

#include "ostrel/base/Text.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ostrel {

struct FileTypes {
  // jpg, jpeg, heif, heic, tiff, tif, png.
  static const std::unordered_set<std::string_view>& ordinary() {
    static const std::unordered_set<std::string_view> set = {"jpg",  "jpeg", "heif", "heic",
                                                             "tiff", "tif",  "png"};
    return set;
  }

  // The 26 camera raw extensions.
  static const std::unordered_set<std::string_view>& raw() {
    static const std::unordered_set<std::string_view> set = {
        "arw", "sr2", "srf", "nef", "nrw", "dng", "cr2", "cr3", "crw", "raf", "orf", "rw2", "pef",
        "rwl", "3fr", "fff", "iiq", "raw", "erf", "mos", "srw", "mef", "mrw", "kdc", "dcr", "x3f"};
    return set;
  }

  // The file name's extension without the dot, ASCII letters lower-cased ("" when none).
  static std::string extension(const std::filesystem::path& url) {
    const std::string text = url.extension().string();
    return Text::asciiLowercased(std::string_view(text).substr(text.empty() ? 0 : 1));
  }

  // Whether a file of this name can be catalogued.
  static bool accepts(const std::filesystem::path& url) {
    const std::string type = extension(url);
    return ordinary().contains(type) || raw().contains(type);
  }

};

} // namespace ostrel
