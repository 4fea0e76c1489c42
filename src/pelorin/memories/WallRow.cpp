#include "pelorin/memories/WallRow.hpp"

#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

constexpr double targetFactor = 4.6;
constexpr double lowestTarget = 158;
constexpr double highestTarget = 250;
// Below this share of the width, a photo left alone for the end is an orphan.
constexpr double orphanShare = 0.5;
// A row that gives its last photo to the orphan may grow to this many targets…
constexpr double shortenedCeiling = 1.5;
// …and the final pair must stay at least this many targets tall.
constexpr double pairFloor = 0.75;
constexpr double rowCap = 1.85;
constexpr double lastRowCap = 1.35;

} // namespace

double WallRow::target(double width) {
  const double a = width / targetFactor;
  return a < lowestTarget ? lowestTarget : std::min(a, highestTarget);
}

std::vector<WallRow> WallRow::layout(std::span<const double> ratios, double width) {
  std::vector<WallRow> rows;
  layout(ratios, width, rows);
  return rows;
}

void WallRow::layout(std::span<const double> ratios, double width, std::vector<WallRow>& rows) {
  rows.clear();
  if (!(width > 0) || std::isinf(width) || ratios.empty()) {
    return;
  }
  const double a = target(width);
  const auto n = static_cast<int>(ratios.size());
  const auto r = [&](int i) { return ratios[static_cast<std::size_t>(i)]; };
  // At most one row per photo.
  rows.reserve(ratios.size());
  int start = 0;
  while (true) {
    double sum = r(start);
    int k = 1;
    double h = width / sum;
    while (start + k < n && h > a) {
      const double next = (width - gap * k) / (sum + r(start + k));
      if (h - a < std::abs(next - a)) {
        break;
      }
      sum += r(start + k);
      h = next;
      ++k;
    }
    int end = start + k;
    if (end == n - 1 && k >= 3 && a * r(n - 1) < orphanShare * width) {
      const double shortened = (width - gap * (k - 2)) / (sum - r(n - 2));
      const double pair = (width - gap) / (r(n - 2) + r(n - 1));
      if (shortened <= shortenedCeiling * a && pair >= pairFloor * a) {
        end = n - 2;
        h = shortened;
      }
    }
    const double cap = (end == n && start > 0 ? lastRowCap : rowCap) * a;
    rows.push_back({start, end, h < cap ? h : cap});
    if (end == n) {
      return;
    }
    start = end;
  }
}

} // namespace pelorin
