#pragma once

// Remote pictures against the stand-in: Anna signed in, her private photo, a published one, and
// pictures put on the first image host as they are (a 6000 × 4000 photo, a 1000 × 500 one, one
// stored under EXIF orientation 6, a JPEG whose header claims 20,000 × 20,000, text). Each
// address comes vetted as the cloud pages vet it; the journal judges what went over the wire.

#include "fixtures/Await.hpp"
#include "pelorin/account/AccountError.hpp"
#include "pelorin/cloud/FeedImage.hpp"
#include "pelorin/cloud/FeedPreviews.hpp"
#include "pelorin/cloud/RemoteImage.hpp"
#include "pelorin/cloud/RemoteImageError.hpp"
#include "pelorin/cloud/ServiceHosts.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"
#include "support/EventLoopWait.hpp"

#include <gtest/gtest.h>
#include <string>

namespace remoteimagetest {

using namespace std::chrono_literals;

// What a load ended with: the picture's size "W×H", or the kind of its failure.
inline std::string outcomeOf(QCoro::Task<QImage> load) {
  try {
    const QImage image = fixtures::await(std::move(load));
    return std::to_string(image.width()) + "×" + std::to_string(image.height());
  } catch (const pelorin::RemoteImageError& error) {
    return error.kind == pelorin::RemoteImageError::Kind::badServerResponse
               ? "badServerResponse"
               : "cannotDecodeContentData";
  } catch (const pelorin::TransportFailure& failure) {
    return failure.kind == pelorin::TransportFailure::Kind::timedOut ? "timed out"
                                                                     : "transfer failed";
  } catch (const pelorin::AccountError& error) {
    return error.message;
  } catch (const ostrel::Cancelled&) {
    return "(cancelled)";
  }
}

class RemoteImageFixture : public accounttest::AccountServiceTest {
public:
  void prepareService(support::StandinHarness& harness) override {
    standin::PhotoSeed seed;
    seed.jpeg = standin::makeDemoPhoto(1, 1200, 800, 1);
    privateRevision_ = standin::seedPhoto(harness->store(), anna_.id, seed).revisionId;
    seed.published = true;
    seed.visibility = standin::Visibility::Public;
    publishedRevision_ = standin::seedPhoto(harness->store(), anna_.id, seed).revisionId;
    hosted(harness, "wide.jpg", standin::makeDemoPhoto(2, 1000, 500, 1));
    hosted(harness, "turned.jpg", standin::makeDemoPhoto(1, 600, 400, 6));
    hosted(harness, "claim.jpg", standin::makeOverclaimingJpeg(20'000, 20'000));
    hosted(harness, "text.jpg", "{\"error\":\"这不是照片\"}");
    for (int i = 0; i < 4; ++i) {
      hosted(harness, "small/" + std::to_string(i) + ".jpg",
             standin::makeDemoPhoto(static_cast<std::size_t>(i), 96, 64, 1));
    }
    prepareImages(harness);
  }
  virtual void prepareImages(support::StandinHarness&) {}

  static void hosted(support::StandinHarness& harness, const std::string& key,
                     const std::string& bytes) {
    standin::seedHostedPicture(harness->store(), "test/" + key, bytes);
  }

  pelorin::ServiceHosts hosts() const {
    const pelorin::ServiceSettings service = settings();
    return {service.baseText(), service.imageHost1, service.imageHost2};
  }

  // `text` vetted for a private feed or the public square.
  pelorin::FeedImage vetted(const QString& text, bool privateFeed = false) const {
    const std::string bytes = text.toStdString();
    const auto image = pelorin::FeedImage::vetted(bytes, privateFeed, hosts());
    EXPECT_TRUE(image) << bytes;
    return *image;
  }
  // A picture put on the first image host by prepareService.
  pelorin::FeedImage onImageHost(const std::string& key) const {
    return vetted(harness_->image(1, QString::fromStdString("/test/" + key)));
  }
  // The list variant of a revision on the service host.
  pelorin::FeedImage revisionPicture(const std::string& revision, bool privateFeed) const {
    return vetted(QString::fromStdString("/api/photo-revisions/" + revision +
                                         "/file?variant=list"),
                  privateFeed);
  }

  std::string load(const pelorin::FeedImage& image, int pixels = 680) {
    return outcomeOf(image.load(account(), pixels));
  }

  std::size_t hold(const std::string& path) {
    return standin().hostile().add(standin::parseHostileRule("path=" + path + " times=0 hold"));
  }
  void waitHeld(std::size_t rule, int occurrence) {
    ASSERT_TRUE(support::waitUntil(
        [&] { return standin().hostile().waitHeld(rule, occurrence, 0ms); }));
  }

  // Turns the event loop until the controller has its picture or has failed.
  static bool settled(const pelorin::RemoteImage& image) {
    return support::waitUntil([&] { return image.bitmap() || image.failed(); });
  }

  std::vector<standin::JournalEntry> requestsFor(const std::string& path) {
    return standin().journal().entriesFor(path);
  }

  std::string privateRevision_, publishedRevision_;
  pelorin::FeedPreviews previews_;
};

} // namespace remoteimagetest
