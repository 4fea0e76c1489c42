#include "ostrel/base/ParallelMap.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <tbb/parallel_for.h>
#include <vector>

namespace {

using namespace ostrel;

TEST(ParallelMapTest, AnswersComeInIndexOrder) {
  for (const std::size_t grain : {1, 7, 64}) {
    const std::vector<std::string> answers = parallelMap(
        1000, {}, [](std::size_t index) { return std::to_string(index * index); }, grain);
    ASSERT_EQ(answers.size(), 1000u);
    for (std::size_t index = 0; index < answers.size(); ++index) {
      ASSERT_EQ(answers[index], std::to_string(index * index)) << "grain " << grain;
    }
  }
  EXPECT_TRUE(parallelMap(0, {}, [](std::size_t) { return 1; }).empty());
}

TEST(ParallelMapTest, WorkWithoutAnswerVisitsEveryIndexOnce) {
  std::vector<std::atomic<int>> visits(5000);
  parallelMap(
      visits.size(), {}, [&](std::size_t index) { ++visits[index]; }, 16);
  for (std::size_t index = 0; index < visits.size(); ++index) {
    ASSERT_EQ(visits[index], 1) << index;
  }
}

TEST(ParallelMapTest, CancellationStopsNewItemsAndThrows) {
  std::stop_source before;
  before.request_stop();
  std::atomic<int> started = 0;
  EXPECT_THROW(parallelMap(100, CancelToken(before.get_token()), [&](std::size_t) { ++started; }),
               Cancelled);
  EXPECT_EQ(started, 0);

  // Cancelled by an item of the loop itself: the items that had not started never start.
  std::stop_source during;
  const CancelToken cancel(during.get_token());
  EXPECT_THROW(parallelMap(
                   100000, cancel,
                   [&](std::size_t index) {
                     ++started;
                     if (index == 10) {
                       during.request_stop();
                     }
                   },
                   1),
               Cancelled);
  EXPECT_LT(started, 100000);
}

TEST(ParallelMapTest, AFailureStopsTheLoopAndComesOutOfTheCall) {
  std::atomic<int> started = 0;
  try {
    parallelMap(100000, {}, [&](std::size_t index) {
      ++started;
      if (index == 5) {
        throw std::runtime_error("item 5");
      }
      return index;
    });
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "item 5");
  }
  EXPECT_LT(started, 100000);
}

// While the caller waits for the loop, it must not pick up other work of the pool (as a GUI
// thread must not run someone's render tiles inside a keystroke). Here the other work is the
// rest of an outer loop whose every item runs a map: without isolation, a thread waiting inside
// one item's map starts another item.
TEST(ParallelMapTest, TheCallerHelpsOnlyWithItsOwnLoop) {
  thread_local bool mapping = false;
  std::atomic<int> startedInsideAMap = 0;
  const auto outerItem = [&](const tbb::blocked_range<int>&) {
    if (mapping) {
      ++startedInsideAMap;
    }
    mapping = true;
    const auto sums = parallelMap(64, {}, [](std::size_t index) {
      std::vector<std::size_t> values(256, index);
      return std::accumulate(values.begin(), values.end(), std::size_t{0});
    });
    mapping = false;
    EXPECT_EQ(sums[3], 3u * 256);
  };
  // Whether a waiting thread steals depends on timing, so the outer loop runs several times.
  for (int round = 0; round < 10; ++round) {
    tbb::parallel_for(tbb::blocked_range<int>(0, 400, 1), outerItem, tbb::simple_partitioner());
  }
  EXPECT_EQ(startedInsideAMap, 0);
}

} // namespace
