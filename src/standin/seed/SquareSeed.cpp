/*
 * Fills the public feed with numbered cards whose kind follows from their index alone, so the same
 * count gives the same mix each time. squareCardPlan decides mostly by the last digit of the
 * index; seedSquare turns each plan into a published photo and, for a memory card, adds private
 * photos and a memory around it. The whole run is one write transaction with one clock reading,
 * and card `index` is dated `index` seconds before it.
 */
#include "standin/seed/SquareSeed.hpp"

#include "standin/base/Database.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/seed/WallSeed.hpp"
#include "standin/store/Store.hpp"

#include <vector>

namespace standin {

namespace {

constexpr Millis second = 1000;

} // namespace

SquareCardPlan squareCardPlan(int index) {
  SquareCardPlan plan;
  plan.memory = index % 10 == 9;
  // For index 9 this is 1 + 333 % 200 = 134 photos, for index 19 it is 1 + 703 % 200 = 104.
  plan.photos = plan.memory ? 1 + (index * 37) % 200 : 1;
  // Digit 9 is not among these, so memory cards go to the user without a name.
  plan.named = index % 10 == 0 || index % 10 == 3 || index % 10 == 6;
  plan.sized = index % 10 != 5;
  plan.shape = shapeOf(index);
  return plan;
}

void seedSquare(Store& store, const std::string& namedUser, const std::string& anonymousUser,
                int count) {
  store.write([&](Database& database) {
    const Millis now = store.now();
    LibraryWriter writer(database, store.blobs(), now);
    ShapePictures pictures;
    for (int index = 0; index < count; ++index) {
      const SquareCardPlan plan = squareCardPlan(index);
      const std::string& owner = plan.named ? namedUser : anonymousUser;
      // The first card is the newest.
      const Millis made = now - static_cast<Millis>(index) * second;
      PhotoSeed seed;
      seed.filename = "SQUARE_" + std::to_string(index + 1) + ".jpg";
      seed.title = "广场 " + std::to_string(index + 1);
      seed.visibility = Visibility::Public;
      seed.jpeg = pictures.of(plan.shape);
      seed.published = true;
      seed.createdAt = made;
      const SeededPhoto published = writer.photo(owner, seed);
      // The writer records the picture's real size, so it has to be wiped afterwards.
      if (!plan.sized) {
        database.run("UPDATE revisions SET width = 0, height = 0 WHERE id = ?",
                     {SqlValue(std::string_view(published.revisionId))});
      }
      std::vector<std::string> photoIds{published.photoId};
      // The memory's other photos stay private: only its cover is on the square.
      for (int more = 1; plan.memory && more < plan.photos; ++more) {
        PhotoSeed other;
        other.filename = "SQUARE_" + std::to_string(index + 1) + "_" + std::to_string(more) + ".jpg";
        other.jpeg = pictures.of(shapeOf(index + more));
        other.createdAt = made;
        photoIds.push_back(writer.photo(owner, other).photoId);
      }
      if (plan.memory) {
        MemoryRecord memory;
        memory.userId = owner;
        memory.title = "广场回忆 " + std::to_string(index + 1);
        memory.visibility = Visibility::Public;
        memory.createdAt = made;
        // The cover is read before the list is moved away on the next line.
        memory.coverPhotoId = photoIds.front();
        memory.photoIds = std::move(photoIds);
        writer.memory(std::move(memory));
      }
    }
  });
}

} // namespace standin
