#pragma once

// IEEE 754 binary16 conversion in portable code (no F16C needed), round to nearest even, so
// that half-float renders are the same bytes on every machine.

#include <cstdint>

namespace imaging {

std::uint16_t floatToHalf(float value);
float halfToFloat(std::uint16_t half);

} // namespace imaging
