#pragma once

// The upload's processing over real TLS against the stand-in: generated originals, a queue over
// a real file, and what the service stored for each photo, judged against a local render. No
// transfer may carry the session (the journal is looked at when a test ends).

#include "UploadHarness.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/TempDir.hpp"
#include "ostrel/base/Files.hpp"
#include "ostrel/render/ExportOptions.hpp"
#include "pelorin/upload/CloudUpload.hpp"
#include "standin/http/Hostile.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "standin/store/Library.hpp"
#include "standin/store/Objects.hpp"
#include "support/AccountHarness.hpp"

#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace uploadtest {

using accounttest::failureOf;
using pelorin::CloudUpload;
using pelorin::UploadState;

// The upload's own settings, for comparing a local render with what the service stored.
inline std::string localRenderWith(const ostrel::Photo& photo, const ostrel::CancelToken& token) {
  ostrel::ExportOptions options;
  options.quality = 0.94;
  return options.encode(photo, token);
}
inline std::string localRender(const ostrel::Photo& photo) {
  return localRenderWith(photo, {});
}

class ProcessingTest : public accounttest::AccountServiceTest {
public:
  void TearDown() override {
    // No transfer ever carries the session.
    for (const auto& entry : journal()) {
      if (entry.method == "PUT") {
        EXPECT_FALSE(entry.header("Authorization")) << entry.target;
        EXPECT_FALSE(entry.header("Cookie")) << entry.target;
      }
    }
    queue_.reset();
    AccountServiceTest::TearDown();
  }

  // A JPEG of `image` padded after its end to `size` bytes, which it must not exceed.
  static void writePadded(const std::filesystem::path& path, const fixtures::RgbImage& image,
                          std::uintmax_t size) {
    fixtures::writeJpeg(path, image);
    ASSERT_LE(std::filesystem::file_size(path), size);
    std::filesystem::resize_file(path, size);
  }

  // Original `n`: a photo-like JPEG of its own (with room for another picture of the same file
  // size), developed a little.
  ostrel::Photo original(int n, int width = 96, int height = 64) {
    const std::filesystem::path path =
        (originals_ / accounttest::numbered("DSC_", 100 + n)).string() + ".JPG";
    fixtures::writeJpeg(path,
                        fixtures::photoLike(width, height, static_cast<std::uint32_t>(n + 1)));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + (64 << 10));
    ostrel::Photo photo(path);
    photo.recipe.exposure = 0.1 * n;
    photo.recipe.contrast = 0.2;
    return photo;
  }
  std::vector<ostrel::Photo> originals(int count) {
    std::vector<ostrel::Photo> list;
    for (int n = 0; n < count; ++n) {
      list.push_back(original(n));
    }
    return list;
  }

  CloudUpload& queue() {
    if (!queue_) {
      queue_ = std::make_unique<CloudUpload>(signedIn(), folder_.path());
      fixtures::await(queue_->restore());
    }
    return *queue_;
  }

  // Starts a batch and runs it to its end; the run's failure, "(none)" for success.
  std::string upload(const std::vector<ostrel::Photo>& photos, std::string title = {},
                     std::optional<pelorin::DestinationCard> destination = std::nullopt) {
    fixtures::await(queue().start(photos, std::move(title), std::move(destination)));
    return failureOf(queue().run());
  }
  std::string resume() { return failureOf(queue().run()); }

  // The queue file as it is now. A decoded state may refer to its text, which the test keeps.
  UploadState onDisk() {
    return UploadState::decode(
        texts_.emplace_back(ostrel::Files::readBounded(queue().file(), 1 << 24)));
  }

  std::size_t count(std::string_view method, std::string_view path = "*") {
    std::size_t found = 0;
    for (const auto& entry : journal()) {
      const std::string_view target(entry.target);
      const std::string_view bare = target.substr(0, target.find('?'));
      if (entry.method == method && standin::globMatches(path, bare)) {
        ++found;
      }
    }
    return found;
  }

  // A private memory of Anna's as the upload sheet hands it over.
  pelorin::DestinationCard memory(const std::string& id) {
    standin::MemoryRecord record;
    record.id = id;
    record.userId = anna_.id;
    record.title = "旅行 " + id;
    record.visibility = standin::Visibility::Private;
    standin::seedMemory(standin().store(), record);
    return {id, record.title, true, std::string("PRIVATE"), std::nullopt, std::int64_t{0}};
  }

  std::vector<std::string> memoryPhotos(const std::string& id) {
    return standin().store().read(
        [&](standin::Database& database) { return standin::memoryPhotoIds(database, id); });
  }

  // The bytes the service keeps for the current revision of cloud photo `id`, with that revision.
  std::pair<std::string, std::string> stored(const std::string& id) {
    return standin().store().read([&](standin::Database& database) {
      const auto photo = standin::findPhoto(database, id);
      if (!photo) {
        return std::pair<std::string, std::string>();
      }
      const auto revision = standin::findRevision(database, photo->currentRevisionId);
      const auto object = standin::findObject(database, revision->objectKey);
      return std::pair(*standin().store().blobs().read(object->blob), revision->id);
    });
  }

  // Every photo linked to the cloud photo the service stored for it, with the stored JPEG's
  // digest, which is that of a local render.
  void expectLinked(const std::vector<ostrel::Photo>& photos) {
    const UploadState state = onDisk();
    for (const ostrel::Photo& photo : photos) {
      const pelorin::UploadLink* link = state.links.find(photo.id.text());
      ASSERT_TRUE(link) << photo.path;
      const auto [bytes, revision] = stored(link->photoID);
      EXPECT_EQ(link->revision, revision);
      EXPECT_EQ(link->digest, pelorin::digest(bytes));
      EXPECT_EQ(link->digest, pelorin::digest(localRender(photo)));
    }
  }

  fixtures::TempDir folder_;
  fixtures::TempDir originals_;
  std::unique_ptr<CloudUpload> queue_;
  std::deque<std::string> texts_;
};

} // namespace uploadtest
