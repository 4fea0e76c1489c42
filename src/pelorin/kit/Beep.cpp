/*
 * Sounding and installing share one function-local static, built empty on first use.
 */
#include "pelorin/kit/Beep.hpp"

#include <utility>

namespace pelorin::Beep {

namespace {

Sound& installed() {
  static Sound sound;
  return sound;
}

} // namespace

void sound() {
  if (const Sound& alert = installed()) {
    alert();
  }
}

Sound install(Sound sound) {
  // The returned alert can be installed again to restore it.
  return std::exchange(installed(), std::move(sound));
}

} // namespace pelorin::Beep
