// Presigned uploads to the storage host and pictures from the image hosts, through the client's
// HTTP stack: only a signed, unexpired address takes a JPEG; uploads stay private; the image
// hosts serve public pictures whole or reduced.
#include "standin/images/Jpeg.hpp"
#include "standin/store/Objects.hpp"
#include "support/LoopbackSandbox.hpp"
#include "support/StandinHarness.hpp"

#include <gtest/gtest.h>

namespace {

// The samples follow a ramp that wraps at 256 (sample 36 is 252, sample 37 is 3), so the same size
// gives the same bytes each time. The width is widened to size_t before the product is formed, so
// the buffer size is not computed in int.
std::string jpeg(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = static_cast<unsigned char>(i * 7);
  }
  return standin::encodeJpeg(rgb, width, height, 85);
}

const support::RawHeaders jpegHeaders{{"Content-Type", "image/jpeg"}};

class StorageHostTest : public support::RunningStandinTest {
protected:
  QString presign(const std::string& key) {
    return QString::fromStdString((*harness_)->presignUpload(key));
  }

  std::optional<standin::StoredObject> object(const std::string& key) {
    return (*harness_)->store().read(
        [&](standin::Database& database) { return standin::findObject(database, key); });
  }
};

TEST_F(StorageHostTest, ASignedUnexpiredAddressTakesOneJpeg) {
  auto probe = harness_->probe();
  const auto picture = QByteArray::fromStdString(jpeg(320, 200));
  const auto address = presign("uploads/a.jpg");
  const auto stored = probe.send("PUT", address, jpegHeaders, picture);
  ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
  const auto saved = object("uploads/a.jpg");
  ASSERT_TRUE(saved.has_value());
  // The ETag is the blob's name in the store, wrapped in double quotes.
  EXPECT_EQ(stored.header("ETag"), QByteArray::fromStdString("\"" + saved->blob + "\""));
  EXPECT_EQ(saved->width, 320);
  EXPECT_EQ(saved->height, 200);
  EXPECT_FALSE(saved->isPublic);
  // An upload is not public: the image hosts do not serve it.
  EXPECT_EQ(probe.get(harness_->image(1, "/uploads/a.jpg")).status, 404);

  // The path changes while the signature stays, so the 403 shows that the object key is part of
  // what is signed.
  auto forged = address;
  forged.replace("uploads/a.jpg", "uploads/b.jpg");
  EXPECT_EQ(probe.send("PUT", forged, jpegHeaders, picture).status, 403);
  // Replaces the last character of the address with one that is sure to differ: a final 0 becomes
  // 1, anything else becomes 0.
  auto resigned = address;
  resigned.chop(1);
  EXPECT_EQ(probe.send("PUT", resigned + (address.endsWith('0') ? "1" : "0"), jpegHeaders, picture)
                .status,
            403);
  // The address is still valid here, so these three refusals come from the type, the bytes and the
  // method in turn.
  EXPECT_EQ(probe.send("PUT", address, {{"Content-Type", "image/png"}}, picture).status, 415);
  EXPECT_EQ(probe.send("PUT", address, jpegHeaders, "not a picture").status, 400);
  EXPECT_EQ(probe.get(address).status, 405);

  // One millisecond past fifteen minutes is too late for a request that was answered with 200
  // earlier.
  harness_->clock().advance(std::chrono::minutes(15) + std::chrono::milliseconds(1));
  EXPECT_EQ(probe.send("PUT", address, jpegHeaders, picture).status, 403);
}

TEST_F(StorageHostTest, ImageHostsServePublicPicturesWholeOrReduced) {
  const auto picture = jpeg(800, 600);
  // The bytes go in first because the object row names them by digest. Writing straight to the
  // store allows the public flag to be set, which an upload leaves false.
  const auto digest = (*harness_)->store().blobs().put(picture);
  (*harness_)->store().write([&](standin::Database& database) {
    standin::putObject(database,
                       {"demo/big.jpg", digest, "image/jpeg",
                        static_cast<std::int64_t>(picture.size()), 800, 600, true},
                       0);
  });
  auto probe = harness_->probe();
  const auto whole = probe.get(harness_->image(2, "/demo/big.jpg"));
  EXPECT_EQ(whole.body.toStdString(), picture);
  // A scale of 1/8 would give 100 pixels, less than the 180 asked for, so 2/8 is taken, and the
  // height follows as 600 * 2/8 = 150.
  const auto reduced = probe.get(harness_->image(1, "/demo/big.jpg?w=180"));
  ASSERT_EQ(reduced.status, 200);
  const auto size = standin::jpegSize(reduced.body.toStdString());
  ASSERT_TRUE(size.has_value());
  // The smallest DCT scale that still covers 180 pixels: 2/8 of 800.
  EXPECT_EQ(size->width, 200);
  EXPECT_EQ(size->height, 150);
  EXPECT_EQ(probe.get(harness_->image(1, "/demo/big.jpg?w=0")).status, 400);
  EXPECT_EQ(probe.get(harness_->image(1, "/demo/missing.jpg")).status, 404);
  EXPECT_EQ(probe.send("DELETE", harness_->image(1, "/demo/big.jpg")).status, 405);
}

} // namespace
