#pragma once

// Reads the marks another program left in XMP sidecars beside the originals (star rating,
// colour label, keywords) and proposes them as updates of the photo records. Sidecar marks only
// fill what the catalog does not have yet: they never overwrite a rating or a label, never remove
// a keyword and never touch a field the user changed here. Nothing is ever written: the caller
// hands the chosen updates to the edit pipeline.
//
// Sidecars are untrusted input: they are read with one bounded read of a regular file and parsed
// by Expat in namespace mode with document type declarations, entity declarations and external
// entities refused.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class XMP {
public:
  XMP() = delete;

  // One proposal per inspected photo.
  struct Row {
    Photo before;                                 // the photo as passed in
    std::optional<std::filesystem::path> sidecar; // the sidecar found and read, if any
    std::optional<Photo> update;                  // the merged photo, when it brings something
    std::string message;                          // one line for the user

    const Uuid& id() const { return before.id; }
  };

  // The XML parser's own failure (a syntax error); shown to the user as "无法解析 XMP".
  class ParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  static constexpr std::size_t sizeLimit = 2 * 1024 * 1024;
  static constexpr std::size_t labelLimit = 128;
  static constexpr std::size_t keywordLimit = 256;
  static constexpr std::size_t keywordCountLimit = 4096;

  // One row per photo of `photos`, in order. `library` is the whole catalog; it decides whether
  // a sidecar named after a shared stem (IMG_1.xmp beside IMG_1.CR2 and IMG_1.JPG) belongs to
  // the photo. Throws only Cancelled.
  static std::vector<Row> preview(const std::vector<Photo>& photos,
                                  const std::vector<Photo>& library,
                                  const CancelToken& cancel = {});

  // Validates one XMP packet and returns `photo` with the packet's marks filled in. Throws
  // OstrelError with the user's message, or ParseError.
  static Photo merged(const Photo& photo, std::string_view data);

private:
  static Row inspect(const Photo& photo, const std::filesystem::path& stem, bool ambiguous);
  // The bytes of one candidate sidecar, or nothing when no such file exists.
  static std::optional<std::string> read(const std::filesystem::path& candidate);
};

} // namespace ostrel
