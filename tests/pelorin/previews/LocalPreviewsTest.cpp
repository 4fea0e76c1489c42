#include "pelorin/previews/LocalPreviews.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/SamplePhotos.hpp"
#include "fixtures/TempDir.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LocalPreviewsTest, RemovingAPhotoDeletesItsFolderOnly) {
  fixtures::TempDir dir;
  pelorin::LocalPreviews store(dir / "Offline");
  const ostrel::Photo photo = fixtures::samplePhoto(1);
  const ostrel::Photo other = fixtures::samplePhoto(2);
  dir.write("Offline/" + photo.id.text() + "/0123abcd.jpg", "preview");
  dir.write("Offline/" + other.id.text() + "/4567ef.jpg", "preview");

  fixtures::await(store.remove(photo));
  EXPECT_FALSE(std::filesystem::exists(dir / ("Offline/" + photo.id.text())));
  EXPECT_TRUE(std::filesystem::exists(dir / ("Offline/" + other.id.text() + "/4567ef.jpg")));

  // A photo without an offline preview, or a store without its folder, is no error.
  EXPECT_NO_THROW(fixtures::await(store.remove(photo)));
  pelorin::LocalPreviews empty(dir / "Nowhere");
  EXPECT_NO_THROW(fixtures::await(empty.remove(photo)));
}

TEST(LocalPreviewsTest, AFailedDeletionReachesTheCaller) {
  fixtures::TempDir dir;
  // A file where the store's root folder should be: nothing below it can be deleted.
  dir.write("Offline", "not a folder");
  pelorin::LocalPreviews store(dir / "Offline");
  const ostrel::Photo photo = fixtures::samplePhoto(1);
  EXPECT_THROW(fixtures::await(store.remove(photo)), std::filesystem::filesystem_error);
}

} // namespace
