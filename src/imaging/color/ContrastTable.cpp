// The contrast table's entries, from the exact curves, and the few tables kept.

#include "imaging/color/ContrastTable.hpp"

#include <algorithm>
#include <array>
#include <mutex>

namespace imaging {

namespace {

std::shared_ptr<const ContrastTable> buildTable(float contrast) {
  auto table = std::make_shared<ContrastTable>();
  table->contrast = contrast;
  const double c = contrast;
  // The stretch moves black too: with c = 1.5, x = 0 gives decode(−0.25), a negative value, which
  // is why each sign needs its own half.
  const auto f = [c](double x) { return srgbDecode((srgbEncode(x) - 0.5) * c + 0.5); };
  constexpr int steps = ContrastTable::steps;
  for (int sign = 0; sign < 2; ++sign) {
    const double direction = sign == 0 ? 1 : -1;
    float* half = table->entries + sign * ContrastTable::entriesPerSign;
    double start = f(direction * std::ldexp(1.0, ContrastTable::lowestOctave));
    for (int octave = 0; octave < ContrastTable::octaves; ++octave) {
      for (int step = 0; step < steps; ++step) {
        // At the last step the mantissa factor reaches 2, which is the next octave's start, so
        // `start = end` carries over octave borders and f runs only once per entry.
        const double x =
            std::ldexp(1.0 + (step + 1) / double(steps), octave + ContrastTable::lowestOctave);
        const double end = f(direction * x);
        float* entry = half + (octave * steps + step) * 2;
        entry[0] = static_cast<float>(start);
        // The rise is taken from the rounded start, not the exact one, so that start plus rise
        // still lands on the exact end and neighbouring chords meet up to rounding.
        entry[1] = static_cast<float>(end - static_cast<double>(entry[0]));
        start = end;
      }
    }
  }
  return table;
}

} // namespace

std::shared_ptr<const ContrastTable> contrastTable(float contrast) {
  // The last few tables, the most recent first.
  static std::mutex mutex;
  static std::array<std::shared_ptr<const ContrastTable>, 4> kept;
  {
    // Held for the search only; building evaluates f thousands of times and would block other
    // threads.
    const std::lock_guard lock(mutex);
    const auto found = std::find_if(kept.begin(), kept.end(), [contrast](const auto& table) {
      // Slots are null until filled. Contrasts must match exactly, as a table is right for its own
      // c alone.
      return table && table->contrast == contrast;
    });
    if (found != kept.end()) {
      // Moves the hit to the front and keeps the others in order: a b c d with c found becomes c a
      // b d.
      std::rotate(kept.begin(), found, found + 1);
      return kept.front();
    }
  }
  // Two threads may build the same table at once; both are equal.
  auto table = buildTable(contrast);
  const std::lock_guard lock(mutex);
  // Brings the least recently used slot to the front to be overwritten; a caller still holding
  // that table keeps it alive through its shared_ptr.
  std::rotate(kept.begin(), kept.end() - 1, kept.end());
  kept.front() = table;
  return table;
}

} // namespace imaging
