/*
 * Checks how an index over a photo list turns an id into the photo's position, first over a large
 * list in reverse sample order and then over a short list with repeated ids. Both tests build the
 * index once and then only look ids up.
 */
#include "pelorin/workspace/PhotoIndex.hpp"

#include "fixtures/SamplePhotos.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using pelorin::PhotoIndex;

TEST(PhotoIndexTest, FindsEveryPhotoAtItsPositionAndNothingElse) {
  std::vector<ostrel::Photo> photos;
  // Samples are added backwards, so position 0 holds sample 19,999 and a position never equals its
  // sample number, except by none at all.
  for (int i = 0; i < 20'000; ++i) {
    photos.push_back(fixtures::samplePhoto(19'999 - i));
  }
  const PhotoIndex index(photos);
  ASSERT_EQ(index.size(), photos.size());
  // A stride of 97 probes 207 positions, from 0 to 19,982.
  for (std::size_t position = 0; position < photos.size(); position += 97) {
    EXPECT_EQ(index.find(photos[position].id), position);
    EXPECT_EQ(index.at(photos[position].id), position);
  }
  // Sample 20,000 is one past the highest used.
  const ostrel::Uuid unknown = fixtures::samplePhoto(20'000).id;
  EXPECT_FALSE(index.find(unknown));
  EXPECT_FALSE(index.contains(unknown));
  EXPECT_THROW(index.at(unknown), std::out_of_range);
  EXPECT_EQ(PhotoIndex().size(), 0u);
  EXPECT_FALSE(PhotoIndex().find(unknown));
}

// A damaged catalog may list one id twice: it is one entry, found where it first appears.
TEST(PhotoIndexTest, AnIdListedTwiceIsFoundAtItsFirstPosition) {
  const std::vector<ostrel::Photo> photos = {fixtures::samplePhoto(3), fixtures::samplePhoto(1),
                                             fixtures::samplePhoto(2), fixtures::samplePhoto(1),
                                             fixtures::samplePhoto(3)};
  const PhotoIndex index(photos);
  // Samples 3 and 1 each occur twice, so five photos give three entries.
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index.at(photos[0].id), 0u);
  EXPECT_EQ(index.at(photos[1].id), 1u);
  EXPECT_EQ(index.at(photos[2].id), 2u);
}

} // namespace
