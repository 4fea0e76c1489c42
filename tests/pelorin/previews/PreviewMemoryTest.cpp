#include "pelorin/previews/PreviewMemory.hpp"

#include "fixtures/TestImages.hpp"
#include "pelorin/previews/PixelImage.hpp"

#include <gtest/gtest.h>

namespace {

using ostrel::Photo;
using pelorin::ImageKey;
using pelorin::PreviewMemory;

Photo photoNumber(int index) {
  Photo photo;
  photo.id = ostrel::Uuid::random();
  photo.path = "/photos/" + std::to_string(index) + ".jpg";
  photo.stamp = ostrel::Stamp{100, ostrel::Date{1}};
  return photo;
}

// An opaque RGBA8 image of the given size whose pixels the engine rendered.
QImage renderedImage(int width, int height) {
  auto pixels = std::make_shared<imaging::PixelBuffer>();
  pixels->width = width;
  pixels->height = height;
  pixels->data.resize(pixels->rowBytes() * static_cast<std::size_t>(height));
  std::fill(pixels->data.begin(), pixels->data.end(), std::byte{0x80});
  return pelorin::imageOver(std::move(pixels));
}

TEST(PreviewMemoryTest, ImagesWrapTheRenderersPixelsWithoutACopy) {
  auto pixels = std::make_shared<imaging::PixelBuffer>();
  pixels->width = 3;
  pixels->height = 2;
  pixels->data.resize(24);
  pixels->data[4] = std::byte{200};
  const std::byte* memory = pixels->data.data();
  std::weak_ptr<imaging::PixelBuffer> owner = pixels;
  {
    QImage image = pelorin::imageOver(std::move(pixels));
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(memory));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(qRed(image.pixel(1, 0)), 200);
    const QImage copy = image;
    image = QImage();
    EXPECT_FALSE(owner.expired()); // the copy still holds the pixels
    EXPECT_EQ(pelorin::imageCost(copy), 12u * 2u);
  }
  EXPECT_TRUE(owner.expired()); // the last copy released them

  // Pixels in another format or space are not shown as if they were 8-bit sRGB.
  auto linear = std::make_shared<imaging::PixelBuffer>();
  linear->width = linear->height = 1;
  linear->colorSpace = imaging::ColorSpace::LinearSRGB;
  linear->data.resize(4);
  EXPECT_TRUE(pelorin::imageOver(linear).isNull());

  // A decoded 8-bit sRGB bitmap is wrapped too; a 16-bit linear one becomes 8-bit sRGB.
  const imaging::SharedBitmap eight =
      fixtures::makeTestBitmap(5, 4, imaging::SampleFormat::U8, imaging::Encoding::SRGB);
  const QImage wrapped = pelorin::imageOf(*eight);
  EXPECT_EQ(wrapped.size(), QSize(5, 4));
  EXPECT_EQ(std::memcmp(wrapped.constBits(), eight->data.data(), eight->data.size()), 0);
  const QImage converted = pelorin::imageOf(
      *fixtures::makeTestBitmap(5, 4, imaging::SampleFormat::U16, imaging::Encoding::LinearSRGB));
  EXPECT_EQ(converted.size(), QSize(5, 4));
  EXPECT_EQ(converted.format(), QImage::Format_RGBA8888);
}

TEST(PreviewMemoryTest, ImageDearerThanTheWholeMemoryIsRefusedAndChangesNothing) {
  PreviewMemory<QImage> memory({1, 0}); // 1 MiB
  const Photo photo = photoNumber(1);
  const QImage small = renderedImage(100, 100);
  memory.insert(small, ImageKey(photo), pelorin::imageCost(small));
  ASSERT_TRUE(memory.value(ImageKey(photo)));

  const QImage large = renderedImage(1024, 257); // 1,052,672 bytes > 1,048,576
  memory.insert(large, ImageKey(photo), pelorin::imageCost(large));
  ASSERT_TRUE(memory.value(ImageKey(photo)));
  EXPECT_EQ(memory.value(ImageKey(photo))->constBits(), small.constBits());
  EXPECT_EQ(memory.count(), 1u);

  // Exactly the limit still fits, evicting what was there.
  const QImage exact = renderedImage(1024, 256);
  memory.insert(exact, ImageKey(photoNumber(2)), pelorin::imageCost(exact));
  EXPECT_EQ(memory.count(), 1u);
  EXPECT_FALSE(memory.value(ImageKey(photo)));
}

TEST(PreviewMemoryTest, DevelopPreviewsKeepSevenEntriesThumbnailsAnyNumber) {
  PreviewMemory<QImage> previews(pelorin::developPreviewLimits);
  PreviewMemory<QImage> thumbnails(pelorin::thumbnailLimits);
  const QImage tiny = renderedImage(2, 2);
  std::vector<Photo> photos;
  for (int i = 0; i < 50; ++i) {
    photos.push_back(photoNumber(i));
    previews.insert(tiny, ImageKey(photos.back(), 2048), pelorin::imageCost(tiny));
    thumbnails.insert(tiny, ImageKey(photos.back()), pelorin::imageCost(tiny));
  }
  EXPECT_EQ(previews.count(), 7u);
  EXPECT_EQ(thumbnails.count(), 50u);
  // The seven most recent stay.
  EXPECT_TRUE(previews.value(ImageKey(photos[43], 2048)));
  EXPECT_FALSE(previews.value(ImageKey(photos[42], 2048)));
  // A key with another limit is another entry.
  EXPECT_FALSE(previews.value(ImageKey(photos[49])));

  // The thumbnail memory is bounded by bytes: 90 MiB of 520 × 347 images is 130 of them.
  const QImage thumbnail = renderedImage(520, 347);
  for (int i = 0; i < 200; ++i) {
    thumbnails.insert(thumbnail, ImageKey(photoNumber(i)), pelorin::imageCost(thumbnail));
  }
  EXPECT_EQ(thumbnails.count(), 90u * 1'048'576u / (520u * 4u * 347u));
  EXPECT_LE(thumbnails.totalCost(), 90u * 1'048'576u);
}

} // namespace
