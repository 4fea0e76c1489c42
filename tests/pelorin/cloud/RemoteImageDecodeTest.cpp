// The decoding step of remote pictures: what it gives, what it refuses, and where it runs.
#include "pelorin/cloud/RemoteImageDecode.hpp"

#include "fixtures/Await.hpp"
#include "fixtures/HostileImages.hpp"
#include "fixtures/Images.hpp"
#include "fixtures/JobGate.hpp"
#include "fixtures/TempDir.hpp"
#include "pelorin/cloud/RemoteImageError.hpp"
#include "pelorin/kit/Background.hpp"
#include "support/EventLoopWait.hpp"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <stop_token>

namespace {

using pelorin::RemoteImageError;

// The length is passed explicitly because encoded pictures hold zero bytes, at which a copy from a
// plain char pointer would end.
QByteArray bytesOf(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Encodes by way of a file, since writeJpeg takes a path; the bytes are read back while the
// directory object is still in scope.
QByteArray jpegOf(const fixtures::RgbImage& picture) {
  const fixtures::TempDir dir;
  fixtures::writeJpeg(dir / "picture.jpg", picture);
  return bytesOf(dir.read("picture.jpg"));
}

// Blocks until the decode ends and rethrows its failure, so tests can catch a RemoteImageError
// straight from this call. The empty last argument is a token that no stop source can trip.
QImage decode(QByteArray bytes, int pixels) {
  auto decoding = pelorin::decodeRemoteImage(std::move(bytes), pixels, {});
  return fixtures::await(pelorin::Async::take(std::move(decoding)));
}

TEST(RemoteImageDecodeTest, GivesAPremultipliedPictureWithinThePixels) {
  const QImage image = decode(jpegOf(fixtures::solid(1200, 900, 200, 40, 10)), 680);
  // The longer side sets the scale: 1200 becomes 680, and 900 × 680 / 1200 gives 510.
  EXPECT_EQ(image.size(), QSize(680, 510));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  const QColor centre = image.pixelColor(340, 255);
  // JPEG is lossy, so the colours may be a few steps off; alpha has to be exact.
  EXPECT_NEAR(centre.red(), 200, 4);
  EXPECT_NEAR(centre.green(), 40, 4);
  EXPECT_NEAR(centre.blue(), 10, 4);
  EXPECT_EQ(centre.alpha(), 255);
}

TEST(RemoteImageDecodeTest, BytesThatAreNoDownloadablePictureCannotBeDecoded) {
  const fixtures::TempDir dir;
  fixtures::writeTiff(dir / "picture.tif", fixtures::gradient(64, 48));
  const std::string jpeg = jpegOf(fixtures::gradient(64, 48)).toStdString();
  const std::pair<const char*, QByteArray> refused[] = {
      {"text", QByteArrayLiteral("{\"error\":\"not found\"}")},
      {"TIFF", bytesOf(dir.read("picture.tif"))},
      {"cut JPEG", bytesOf(jpeg.substr(0, jpeg.size() / 3))},
      {"huge claim", bytesOf(fixtures::jpegClaiming(jpeg, 20'000, 20'000))},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    // Caught by hand rather than with EXPECT_THROW, because the kind of the error is checked too.
    try {
      decode(bytes, 680);
      ADD_FAILURE() << "decoded";
    } catch (const RemoteImageError& error) {
      EXPECT_EQ(error.kind, RemoteImageError::Kind::cannotDecodeContentData);
    }
  }
}

// The decodes run on their own two threads: with both held busy, a decode waits, whatever the
// GUI thread and the global pool do meanwhile; a decode given up while it waits never runs.
TEST(RemoteImageDecodeTest, RunsOnTwoThreadsOfItsOwnAndSkipsWhatWasGivenUp) {
  EXPECT_EQ(pelorin::remoteImageDecoders().maxThreadCount(), 2);
  fixtures::JobGate gate;
  // Both jobs hold the gate by reference, so they must be awaited before the gate goes out of
  // scope, as the last lines do.
  auto first = pelorin::Async::run(pelorin::remoteImageDecoders(), [&gate] { gate.arrive("1"); });
  auto second = pelorin::Async::run(pelorin::remoteImageDecoders(), [&gate] { gate.arrive("2"); });
  // Without this wait a decode started below could still find a free thread and finish early.
  gate.waitForArrivals(2);

  std::stop_source giveUp;
  auto waiting = pelorin::decodeRemoteImage(jpegOf(fixtures::gradient(64, 48)), 32, {});
  auto givenUp = pelorin::decodeRemoteImage(QByteArrayLiteral("never decoded"), 32,
                                            ostrel::CancelToken(giveUp.get_token()));
  // Stopped before the gate opens, so the token is already tripped when a thread becomes free for
  // this decode.
  giveUp.request_stop();
  auto elsewhere = pelorin::Async::run([] { return 1; });
  ASSERT_TRUE(support::waitUntil([&] { return elsewhere.isFinished(); }));
  EXPECT_FALSE(waiting.isFinished());

  // Has to come before the awaits below: with both threads held, none of them could end.
  gate.open();
  EXPECT_EQ(fixtures::await(pelorin::Async::take(std::move(waiting))).width(), 32);
  // The bytes are no picture, so decoding them would have ended in a RemoteImageError; Cancelled
  // shows that the step was skipped.
  EXPECT_THROW(fixtures::await(pelorin::Async::take(std::move(givenUp))), ostrel::Cancelled);
  fixtures::await(pelorin::Async::take(std::move(first)));
  fixtures::await(pelorin::Async::take(std::move(second)));
}

} // namespace
