// How long the browser's name order and search take over a large catalog: 100,000 file names
// sorted by precomputed keys versus by comparing texts, and search keys made and searched.

#include "ostrel/base/Text.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

namespace Text = ostrel::Text;

// A mix of camera names, Chinese names and accented folder names, in a fixed random order.
std::vector<std::string> names(std::size_t count) {
  // The draws below index these tables with the literals 6 and 5, so a stem or extension added or
  // removed here needs its literal changed too.
  static const char* const stems[] = {"IMG_",         "DSC",        "_MG_",
                                      "\u7167\u7247", "Caf\u00E9 ", "\u5317\u4EAC\u6545\u5BAB-"};
  static const char* const extensions[] = {".JPG", ".jpg", ".CR3", ".heic", ".NEF"};
  // The constant seed restarts the sequence on each call, so both sort benchmarks get the same
  // names.
  std::mt19937 random(42);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // There are 6 × 20,000 × 5 = 600,000 possible names, so 100,000 draws are expected to repeat
    // some.
    out.push_back(std::string(stems[random() % 6]) + std::to_string(random() % 20000) +
                  extensions[random() % 5]);
  }
  return out;
}

std::vector<std::string> paths(std::size_t count) {
  std::vector<std::string> out;
  for (const auto& name : names(count)) {
    // The folder part has non-ASCII characters, so even a path ending in a plain camera name is
    // not pure ASCII, unlike the input of makeAsciiSearchKeys.
    out.push_back("/home/me/Pictures/2024/\u65C5\u884C/" + name);
  }
  return out;
}

void sortByKeys(benchmark::State& state) {
  const auto input = names(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Built anew inside the timed loop, so the figure includes making the keys as well as sorting
    // them. The index leads from a sorted key back to its name in the input.
    std::vector<std::pair<std::string, std::size_t>> keyed;
    keyed.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      keyed.emplace_back(Text::sortKey(input[i]), i);
    }
    // Only the keys are compared; names with equal keys stay in input order because the sort is
    // stable.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(keyed.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sortByCompare(benchmark::State& state) {
  const auto input = names(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Each iteration needs a fresh copy, since sorting in place would hand the next one an already
    // sorted list. The copy is part of the measured time.
    auto sorted = input;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return Text::compare(a, b) < 0; });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void makeSearchKeys(benchmark::State& state) {
  const auto input = paths(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (const auto& path : input) {
      benchmark::DoNotOptimize(Text::searchKey(path));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void makeAsciiSearchKeys(benchmark::State& state) {
  std::vector<std::string> input;
  for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i) {
    input.push_back("/Volumes/Card/DCIM/100CANON/IMG_" + std::to_string(i) + ".CR3");
  }
  for (auto _ : state) {
    for (const auto& path : input) {
      benchmark::DoNotOptimize(Text::searchKey(path));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void searchKeys(benchmark::State& state) {
  std::vector<std::string> keys;
  for (const auto& path : paths(static_cast<std::size_t>(state.range(0)))) {
    keys.push_back(Text::searchKey(path));
  }
  // The needle goes through the same conversion as the paths, so both sides are in the same form.
  // It is made once, before timing starts.
  const std::string needle = Text::searchKey("cafe 1234");
  for (auto _ : state) {
    std::size_t found = 0;
    for (const auto& key : keys) {
      found += Text::containsKey(key, needle) ? 1 : 0;
    }
    // Using the count keeps the compiler from dropping the searches as dead work.
    benchmark::DoNotOptimize(found);
  }
  // Counts paths searched, not matches: 3 iterations over 100,000 keys report 300,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(sortByKeys)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(sortByCompare)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(makeSearchKeys)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(makeAsciiSearchKeys)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeys)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
