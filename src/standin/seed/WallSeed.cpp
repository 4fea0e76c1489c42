/*
 * Builds each memory's photos from at most ten small pictures, one per shape. shapeOf picks a
 * shape for each photo index, ShapePictures makes that shape's JPEG once and hands it out again,
 * and addWallMemory stores the photos one by one before the memory that lists them. addWallMemory
 * works in its caller's transaction; seedWallMemory opens one itself.
 */
#include "standin/seed/WallSeed.hpp"

#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Store.hpp"

#include <cmath>
#include <vector>

namespace standin {

namespace {

constexpr Millis minute = 60 * 1000;
constexpr int longEdge = 480;

} // namespace

std::size_t shapeOf(int index) {
  constexpr std::array<std::size_t, 16> common = {6, 5, 2, 6, 4, 5, 7, 3,
                                                  6, 2, 5, 1, 6, 8, 5, 0};
  // 7 has no common factor with 16, so every slot comes up once in each block of 16, and the 3
  // added per block shifts the order. Index 17 gives (119 + 3) % 16 = 10, which is shape 5 (4:3).
  const auto scattered = static_cast<std::size_t>((index * 7 + index / 16 * 3) % 16);
  // Shape 9 (4:1) is not in the table and comes only from here, at 11, 34, 57 and so on.
  return index % 23 == 11 ? 9 : common[scattered];
}

std::string shapePhoto(std::size_t palette, std::size_t shape, int longEdge) {
  const double ratio = shapes[shape];
  // `longEdge` is the width from 1:1 up and the height below: with 480, 4:1 gives 480 × 120 and
  // 1:3 gives 160 × 480.
  const int width = ratio >= 1 ? longEdge : static_cast<int>(std::lround(longEdge * ratio));
  const int height = ratio >= 1 ? static_cast<int>(std::lround(longEdge / ratio)) : longEdge;
  return makeDemoPhoto(palette, width, height, 1);
}

const std::string& ShapePictures::of(std::size_t shape) {
  auto& jpeg = pictures_[shape];
  if (jpeg.empty()) {
    jpeg = shapePhoto(shape, shape, longEdge);
  }
  return jpeg;
}

std::string addWallMemory(LibraryWriter& writer, Millis now, const std::string& userId,
                          const std::string& title, int count) {
  ShapePictures pictures;
  MemoryRecord memory;
  memory.userId = userId;
  memory.title = title;
  memory.description = "一面照片墙：" + std::to_string(count) + " 张不同比例的照片。";
  memory.visibility = count % 2 == 0 ? Visibility::Shared : Visibility::Private;
  memory.timeStart = now - count * minute;
  memory.mainCity = "杭州";
  memory.createdAt = now;
  memory.photoIds.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    PhotoSeed seed;
    seed.filename = "WALL_" + std::to_string(index + 1) + ".jpg";
    seed.jpeg = pictures.of(shapeOf(index));
    seed.takenAt = now - (count - index) * minute;
    seed.createdAt = now - (count - index) * minute;
    memory.photoIds.push_back(writer.photo(userId, seed).photoId);
  }
  if (!memory.photoIds.empty()) {
    memory.coverPhotoId = memory.photoIds.front();
  }
  return writer.memory(std::move(memory));
}

void addWallDemo(LibraryWriter& writer, Millis now, const std::string& userId) {
  for (const int count : wallDemoSizes) {
    // Moving `now` back by `count` milliseconds gives the memories distinct creation times, the
    // smallest being the newest.
    addWallMemory(writer, now - count, userId, "照片墙 · " + std::to_string(count) + " 张", count);
  }
}

std::string seedWallMemory(Store& store, const std::string& userId, const std::string& title,
                           int count) {
  return store.write([&](Database& database) {
    LibraryWriter writer(database, store.blobs(), store.now());
    return addWallMemory(writer, store.now(), userId, title, count);
  });
}

} // namespace standin
