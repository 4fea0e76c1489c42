#pragma once

// The file audit: looks at the original files of catalog photos and groups them as
// byte-identical files, visually similar pictures or bursts (shots at most two seconds apart in
// one folder). It never changes an original or the catalog. Visual signatures are in
// SimilarPhotos.hpp, verified copies of originals in VerifiedCopy.hpp.
//
// Work that reads files (hashing, signatures, capture times) runs in parallel over the photos on
// the oneTBB pool; grouping then walks the photos in the given order, so every result equals
// the one of a sequential walk. Every call checks the cancel token between photos (and between
// the chunks of a hash) and then throws `Cancelled`, returning nothing partial.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"
#include "ostrel/audit/SimilarPhotos.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::FileAudit {

// How photos are grouped; the titles are the mode picker's texts.
enum class Match { exact, visual, burst };

constexpr std::array<Match, 3> allMatches{Match::exact, Match::visual, Match::burst};

// "相同文件", "相似构图", "连续拍摄".
std::string_view title(Match match);

struct Result {
  // Each group holds at least two photos; groups are ordered by their first photo's path.
  std::vector<std::vector<Photo>> groups;
  // How many of the given photos could not be checked.
  int skipped = 0;

  bool operator==(const Result&) const = default;
};

// Groups `photos` in the given mode. Per-photo failures only count as skipped:
// - exact: no stamp, a missing or changed file, or a hash error. Photos whose byte count is
//   unique are never read and not skipped. Members keep the given order.
// - visual: a failed original check or no signature. Members keep the given order.
// - burst: a failed original check or no readable capture time. Members in capture-time order.
// Only failures of a photo's file or of its decoding count as skipped; any other error (running
// out of memory) ends the call and is thrown. Throws `Cancelled` when cancelled.
Result group(const std::vector<Photo>& photos, Match match, const CancelToken& cancel = {});

// The exact mode.
Result duplicates(const std::vector<Photo>& photos, const CancelToken& cancel = {});

// The SHA-256 digest of the photo's original, as 64 lowercase hexadecimal digits. Checks the
// original before and after reading it (the errors of `Photo::checkOriginal`), reads it in 1 MiB
// chunks and checks `cancel` before each chunk. A read error throws `OstrelError`.
std::string hash(const Photo& photo, const CancelToken& cancel = {});

// A capture time in the Exif form "yyyy:MM:dd HH:mm:ss" as seconds since 0001-01-01 00:00:00 of
// the proleptic Gregorian calendar, read as UTC. Nothing unless the text has exactly that form
// with a real date and time (months 1–12, days of the month, hours 0–23, minutes and seconds
// 0–59).
std::optional<std::int64_t> exifTime(std::string_view text);

} // namespace ostrel::FileAudit
