#pragma once

// The one ISO 8601 date module: the service's timestamps ("2025-03-07T08:05:09.123Z") read into
// a Date, and a Date written in the form the service accepts ("2025-03-07T08:05:09Z").
//
// Only the extended internet form is read: a four-digit year, "-" between the date fields, "T",
// ":" between the time fields, optionally "." and one to nine digits of fractional seconds, and
// a zone that is "Z" or an offset "+hhmm" / "-hhmm" (also "+hh:mm"). Anything else, a field out
// of range or a day the month does not have, reads as nothing.

#include "ostrel/base/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct IsoDateOptions {
  // Reads a time without fractional seconds as nothing, as readers of millisecond timestamps
  // want.
  bool fractionRequired = false;
};

std::optional<Date> parseIsoDate(std::string_view text, IsoDateOptions options = {});

// The date in UTC with whole seconds (the fraction dropped) and the zone written as "Z".
std::string formatIsoDate(Date date);

} // namespace ostrel
