#pragma once

#include <stdexcept>
#include <string>

namespace imaging {

// A failure inside the engine or a codec: a corrupt, truncated or oversized file, an unsupported
// format, a failed encode. The text is technical; callers in ostrel turn it into their own
// user-facing message.
class ImagingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace imaging
