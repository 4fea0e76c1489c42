#pragma once

// Memories for the memory wall: the demo's third user (陈雨) owns one each of 0, 1, 3 and 3,000
// photos, the large one for screenshots, and benchmarks and tests make one of any size. Their
// photos run through the shapes 1:3 to 4:1 in a scattered order, so justified rows come out
// uneven as real memories do; photos of one shape share one small picture, which the blob store
// keeps once, so even 10,000 photos seed in moments.

#include "standin/base/Clock.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace standin {

class LibraryWriter;
class Store;

// Width ÷ height of the seeded photos, from the tallest to the widest.
inline constexpr std::array<double, 10> shapes = {1.0 / 3, 0.5, 2.0 / 3,  0.75, 1.0,
                                                  4.0 / 3, 1.5, 16.0 / 9, 3.0,  4.0};

// The shape (index into `shapes`) of photo `index`: common shapes (4:3, 3:2, 2:3, 1:1) often,
// extreme ones now and then, in an order without a short period.
std::size_t shapeOf(int index);

// A demo landscape in `palette` of shape `shape` (index into `shapes`), `longEdge` on its long
// edge, upright.
std::string shapePhoto(std::size_t palette, std::size_t shape, int longEdge);

// One small JPEG per shape, made on first use (480 points on the long edge).
class ShapePictures {
public:
  const std::string& of(std::size_t shape);

private:
  std::array<std::string, shapes.size()> pictures_;
};

// The photo counts of the demo user's wall memories, in seeding order.
inline constexpr std::array<int, 4> wallDemoSizes = {0, 1, 3, 3000};

// Adds a memory titled `title` of `count` new photos of `userId` inside the writer's
// transaction; gives the memory's id.
std::string addWallMemory(LibraryWriter& writer, Millis now, const std::string& userId,
                          const std::string& title, int count);

// The demo's wall memories (wallDemoSizes) of `userId`.
void addWallDemo(LibraryWriter& writer, Millis now, const std::string& userId);

// The same as addWallMemory in a write transaction of its own.
std::string seedWallMemory(Store& store, const std::string& userId, const std::string& title,
                           int count);

} // namespace standin
