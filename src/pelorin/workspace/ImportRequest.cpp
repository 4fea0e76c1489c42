/*
 * Tells a catalog import from a plain one by its first file alone.
 */
#include "pelorin/workspace/ImportRequest.hpp"

#include "ostrel/base/Text.hpp"

namespace pelorin {

bool ImportRequest::isCatalog() const {
  return !files.empty() && ostrel::Text::lowercased(files.front().extension().string()) == ".lrcat";
}

} // namespace pelorin
