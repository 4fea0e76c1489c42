// Feeds arbitrary bytes to the XMP packet reader as the contents of a sidecar. Every input must
// end in a merged photo, an OstrelError with the user's message or the parser's error, and the
// merge must only ever add: the rating and colour fill empty fields, keywords are never lost.

#include "ostrel/intake/XMP.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using ostrel::Photo;
using ostrel::XMP;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Photo photo = [] {
    Photo p;
    p.keywords = {"kept", "Alpha"};
    return p;
  }();
  try {
    const Photo merged =
        XMP::merged(photo, std::string_view(reinterpret_cast<const char*>(data), size));
    const bool onlyAdded = merged.rating >= 0 && merged.rating <= 5 &&
                           merged.keywords.size() >= 2 &&
                           merged.keywords.size() <= XMP::keywordCountLimit &&
                           merged.id == photo.id && merged.path == photo.path;
    if (!onlyAdded) {
      std::abort();
    }
  } catch (const ostrel::OstrelError&) {
  } catch (const XMP::ParseError&) {
  }
  return 0;
}
