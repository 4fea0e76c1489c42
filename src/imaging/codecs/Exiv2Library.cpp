/*
 * Applies the process-wide Exiv2 settings under one once_flag, so concurrent first callers wait
 * until they are complete.
 */
#include "imaging/codecs/Exiv2Library.hpp"

#include <exiv2/exiv2.hpp>
#include <mutex>

namespace imaging {

void prepareExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::enableBMFF(true);
  });
}

} // namespace imaging
