// Loading remote pictures from the stand-in: which requests go out (the token only where a
// private feed needs it, nothing followed), which answers fail, what the decoded pictures look
// like, and how the controller behind the image views loads, falls back, caches and gives up.
#include "RemoteImageHarness.hpp"

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using pelorin::RemoteImage;
using remoteimagetest::RemoteImageFixture;

// Adds nothing to the fixture and leaves prepareImages empty, so these tests do without the costly
// large photo that RemoteImageSizeTest puts on the host.
class RemoteImageTest : public RemoteImageFixture {};

TEST_F(RemoteImageTest, OnlyPrivateServicePicturesCarryTheToken) {
  signedIn();
  const std::string revisionFile = "/api/photo-revisions/" + privateRevision_ + "/file";
  const std::string publishedFile = "/api/photo-revisions/" + publishedRevision_ + "/file";
  const std::string hostedFile = "/revisions/" + publishedRevision_ + "/list.jpg";
  // The seeded photo is 1200 × 800: at 680 wide its height is 800 × 680 / 1200 = 453.3, rounded to
  // 453.
  EXPECT_EQ(load(revisionPicture(privateRevision_, true)), "680×453");
  EXPECT_EQ(load(revisionPicture(publishedRevision_, false)), "680×453");
  // Vetted for a private feed, yet on the image host: the table below expects no token here, so
  // the feed being private is not enough, the picture must also be on the service host.
  EXPECT_EQ(load(vetted(harness_->image(1, QString::fromStdString(hostedFile)), true)),
            "680×453");
  // The private picture asked for as the public square would: refused, the session kept.
  EXPECT_EQ(load(revisionPicture(privateRevision_, false)), "无法读取照片");
  // A 401 on a picture asked for without the token says nothing about the session, so the
  // credentials must survive it.
  EXPECT_TRUE(account().credentials());

  const auto entries = journal();
  // Fatal on a mismatch, because the loop below indexes the four expected rows by the journal's
  // length. The loads were awaited one by one, so the journal has them in the order of the table.
  ASSERT_EQ(entries.size(), 4u);
  const struct {
    std::string path;
    bool token;
    int status;
  } expected[] = {{revisionFile, true, 200},
                  {publishedFile, false, 200},
                  {hostedFile, false, 200},
                  {revisionFile, false, 401}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].target);
    // Only the start is compared, since the service pictures' targets go on with "?variant=list".
    EXPECT_TRUE(entries[i].target.starts_with(expected[i].path));
    EXPECT_EQ(entries[i].status, expected[i].status);
    EXPECT_EQ(entries[i].header("Accept"), "image/*");
    EXPECT_EQ(entries[i].header("Authorization").has_value(), expected[i].token);
    EXPECT_FALSE(entries[i].header("Cookie").has_value());
  }
}

TEST_F(RemoteImageTest, AnyAnswerButTheWholePictureFails) {
  const auto picture = onImageHost("wide.jpg");
  const std::string path = "/test/wide.jpg";
  const std::string elsewhere = "/test/turned.jpg";
  const struct {
    std::string rule;
    std::string outcome;
  } cases[] = {
      {"status=302 location=" + accounttest::encoded(harness_->image(1, QString::fromStdString(
                                                         elsewhere)).toStdString()),
       "badServerResponse"},
      {"status=307 location=" + accounttest::encoded(harness_->image(2, QString::fromStdString(
                                                         elsewhere)).toStdString()),
       "badServerResponse"},
      {"status=204", "badServerResponse"},
      {"status=206 body=abc", "badServerResponse"},
      {"status=404", "badServerResponse"},
      {"truncated", "cannotDecodeContentData"},
      {"cut", "transfer failed"},
  };
  // Three kinds of failure are told apart. A status other than 200 is a bad response, even a 206
  // with a body; a "truncated" answer gets as far as the decoder and fails there; a "cut" one
  // fails as a transfer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // Drops the previous case's rule, so that it cannot answer this case's request.
    standin().hostile().clear();
    hostile("path=" + path + " " + c.rule);
    EXPECT_EQ(load(picture), c.outcome);
  }
  // No rule is needed here: the host serves JSON text under a .jpg name, and the decoder turns it
  // down.
  EXPECT_EQ(load(onImageHost("text.jpg")), "cannotDecodeContentData");
  // Redirects are answers: where they point was never asked for.
  EXPECT_TRUE(requestsFor(elsewhere).empty());
}

TEST_F(RemoteImageTest, OversizedAnswersAreCutOffAtTheCap) {
  const auto picture = onImageHost("wide.jpg");
  const std::string path = "/test/wide.jpg";
  // 100 MiB announced: refused on the announcement, long before the body could arrive.
  hostile("path=" + path + " huge=104857600");
  EXPECT_EQ(load(picture), "transfer failed");
  // 160 MiB in chunks, the length never announced: cut off once past the 64 MiB cap. (Far
  // beyond the cap, so that what the connection's buffers take in meanwhile cannot hold the
  // rest and the stand-in sees the connection closed.)
  standin().hostile().clear();
  hostile("path=" + path + " huge=167772160 chunked");
  EXPECT_EQ(load(picture), "transfer failed");

  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = requestsFor(path);
    return entries.size() == 2 && entries[0].delivery == standin::BodyDelivery::Closed &&
           entries[1].delivery == standin::BodyDelivery::Closed;
  }));
  const auto entries = requestsFor(path);
  EXPECT_LT(entries[0].bodyBytesSent, std::size_t{32} << 20);
  // Without an announced length the client has to read up to the cap, and buffers take in more on
  // top, so the bound asks only that the 160 MiB were not sent in full.
  EXPECT_LT(entries[1].bodyBytesSent, std::size_t{160} << 20);
}

TEST_F(RemoteImageTest, AHeaderClaimingTwentyThousandSquaredAllocatesNothing) {
  // ru_maxrss is the peak of the whole process and does not fall again, so the difference below
  // counts only what this load adds to the highest use so far.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(load(onImageHost("claim.jpg"), 2560), "cannotDecodeContentData");
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss counts KiB: the picture it claims would be 1.6 GB. Under AddressSanitizer the
  // peak also holds the shadow and quarantine of everything the load itself allocates (the TLS
  // session, the reply, the threads), so the bound there is wider, still far below the claim.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long bound = 256 * 1024;
#else
  // In KiB, thus 64 MiB. The claimed picture at four bytes a pixel would take 20,000 × 20,000 × 4
  // = 1,600,000,000 bytes, about 1,562,500 KiB.
  constexpr long bound = 64 * 1024;
#endif
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, bound);
}

// A fixture of its own, so that only the test that needs the 6000 × 4000 photo has to make it. The
// base's prepareService calls the override last, after its own pictures are in place.
class RemoteImageSizeTest : public RemoteImageFixture {
  void prepareImages(support::StandinHarness& harness) override {
    hosted(harness, "large.jpg", standin::makeDemoPhoto(3, 6000, 4000, 1));
  }
};

TEST_F(RemoteImageSizeTest, PicturesAreReducedToTheirSizeUprightAndNeverEnlarged) {
  // 4000 × 2560 / 6000 = 1706.7, rounded up to 1707. The next picture is narrower than the 2560
  // asked for and keeps its size.
  EXPECT_EQ(load(onImageHost("large.jpg"), 2560), "2560×1707");
  EXPECT_EQ(load(onImageHost("wide.jpg"), 2560), "1000×500");

  // Stored turned a quarter, shown as a landscape: sky above, hills below.
  const QImage turned = fixtures::await(onImageHost("turned.jpg").load(account(), 2560));
  // Decoding without regard to the orientation would give the sides swapped, 400 × 600.
  ASSERT_EQ(turned.size(), QSize(600, 400));
  // Sampled five rows from the top and from the bottom edge: the size alone would not tell an
  // upright picture from one standing on its head.
  const QColor sky = turned.pixelColor(300, 5);
  const QColor hills = turned.pixelColor(300, 395);
  EXPECT_GT(sky.blue(), 180);
  EXPECT_GT(sky.blue(), sky.red());
  EXPECT_LT(hills.blue(), 120);
}

TEST_F(RemoteImageTest, WithoutASourceNothingLoads) {
  const auto cached = onImageHost("small/0.jpg");
  // The cache is keyed by the address as text. Putting a picture in by hand lets the third case
  // draw a preview that was never downloaded.
  previews_.insert(QString::fromLatin1(cached.address()), QImage(8, 8, QImage::Format_RGB32));
  // A setup holds the source, the picture to fall back on, and whether the view is large. With no
  // source a small view shows a symbol and a large one shows progress, unless the second picture
  // is in the cache.
  const struct {
    RemoteImage::Setup setup;
    RemoteImage::Drawing::Kind kind;
  } cases[] = {
      {{std::nullopt, std::nullopt, false}, RemoteImage::Drawing::Kind::symbol},
      {{std::nullopt, std::nullopt, true}, RemoteImage::Drawing::Kind::progress},
      {{std::nullopt, cached, true}, RemoteImage::Drawing::Kind::picture},
  };
  for (const auto& c : cases) {
    RemoteImage image(account(), previews_, c.setup);
    image.appear();
    EXPECT_FALSE(image.loading());
    EXPECT_EQ(image.drawing().kind, c.kind);
    if (c.kind == RemoteImage::Drawing::Kind::symbol) {
      EXPECT_EQ(image.drawing().symbol->name(), "photo");
    }
  }
  // Neither the missing source nor the cached second picture may lead to a request.
  EXPECT_TRUE(journal().empty());
}

TEST_F(RemoteImageTest, TwoSmallViewsOfOneAddressDownloadItOnce) {
  const auto picture = onImageHost("wide.jpg");
  RemoteImage first(account(), previews_, {picture, std::nullopt, false});
  first.appear();
  // A failure settles the controller too, hence the separate check for the bitmap.
  ASSERT_TRUE(settled(first));
  ASSERT_TRUE(first.bitmap());
  // A small view reduces its source to 680 wide: 1000 × 500 becomes 680 × 340.
  EXPECT_EQ(first.bitmap()->size(), QSize(680, 340));

  RemoteImage second(account(), previews_, {picture, std::nullopt, false});
  second.appear();
  // Drawn at once, from the page's cache.
  ASSERT_TRUE(second.bitmap());
  // Copies of one image share their cacheKey, while a second decode would have a new one; equal
  // keys mean the very picture the first view loaded.
  EXPECT_EQ(second.bitmap()->cacheKey(), first.bitmap()->cacheKey());
  EXPECT_EQ(requestsFor("/test/wide.jpg").size(), 1u);
}

TEST_F(RemoteImageTest, ALargeViewDrawsTheCachedPreviewWhileItsPictureLoads) {
  const auto preview = onImageHost("small/1.jpg");
  const auto detail = onImageHost("wide.jpg");
  RemoteImage small(account(), previews_, {preview, std::nullopt, false});
  small.appear();
  ASSERT_TRUE(settled(small));

  // Added before the large view appears, so that its request is sure to be caught.
  const std::size_t held = hold("/test/wide.jpg");
  RemoteImage large(account(), previews_, {detail, preview, true});
  large.appear();
  // Once the request is held, the large view is known to be loading still, and what it draws can
  // only be the preview.
  waitHeld(held, 1);
  EXPECT_EQ(large.drawing().kind, RemoteImage::Drawing::Kind::picture);
  EXPECT_EQ(large.drawing().picture.cacheKey(), small.bitmap()->cacheKey());
  standin().hostile().release(held, 1);
  ASSERT_TRUE(settled(large));
  // The large view gets the photo at its own 1000 × 500, where a small one would have 680 × 340.
  EXPECT_EQ(large.drawing().picture.size(), QSize(1000, 500));
  // A large picture is never cached.
  EXPECT_FALSE(previews_.find(QString::fromLatin1(detail.address())));
}

TEST_F(RemoteImageTest, ARefusedSourceFallsBackAndTheFallbackIsKeptUnderTheSource) {
  const auto source = onImageHost("small/2.jpg");
  const auto fallback = onImageHost("wide.jpg");
  const std::string elsewhere = harness_->image(2, "/test/small/3.jpg").toStdString();
  // times=0 keeps the rule in force for every request, so the source cannot succeed later and
  // stand in for the cached fallback.
  hostile("path=/test/small/2.jpg times=0 status=302 location=" + accounttest::encoded(elsewhere));
  RemoteImage image(account(), previews_, {source, fallback, false});
  image.appear();
  ASSERT_TRUE(settled(image));
  ASSERT_TRUE(image.bitmap());
  EXPECT_FALSE(image.failed());
  // The fallback comes at its full 1000 × 500, not cut to the 680 wide of a small view's source.
  EXPECT_EQ(image.bitmap()->size(), QSize(1000, 500));
  EXPECT_TRUE(requestsFor("/test/small/3.jpg").empty());

  // Later small views of the source draw the fallback from the cache, without a request.
  RemoteImage later(account(), previews_, {source, fallback, false});
  later.appear();
  // Checked right after appear(), with no turn of the event loop between, so the picture can only
  // come from the cache.
  ASSERT_TRUE(later.bitmap());
  EXPECT_EQ(later.bitmap()->size(), QSize(1000, 500));
  EXPECT_EQ(requestsFor("/test/small/2.jpg").size(), 1u);
  EXPECT_EQ(requestsFor("/test/wide.jpg").size(), 1u);
}

TEST_F(RemoteImageTest, ASignOutDuringAPrivateLoadFailsAtOnceWithoutTheFallback) {
  signedIn();
  const auto source = revisionPicture(privateRevision_, true);
  const auto fallback = onImageHost("wide.jpg");
  const std::size_t held = hold("/api/photo-revisions/*");
  RemoteImage image(account(), previews_, {source, fallback, false});
  image.appear();
  waitHeld(held, 1);
  // The order matters: the request is out with the token, the session ends, and only then is the
  // answer let go, so it comes back to an account that is signed out.
  fixtures::await(account().clearSession(false));
  standin().hostile().release(held, 1);
  ASSERT_TRUE(settled(image));
  EXPECT_TRUE(image.failed());
  EXPECT_EQ(image.drawing().symbol->name(), "wifi.exclamationmark");
  // A refused source does lead to the fallback, as in the test above; a load that lost its session
  // does not.
  EXPECT_TRUE(requestsFor("/test/wide.jpg").empty());
  // The private picture must not stay in the cache after the sign-out either.
  EXPECT_EQ(previews_.count(), 0u);
}

TEST_F(RemoteImageTest, HidingMidLoadAbortsTheReplyAndNeitherFailsNorStores) {
  const auto picture = onImageHost("wide.jpg");
  hostile("path=/test/wide.jpg trickle=20");
  RemoteImage image(account(), previews_, {picture, std::nullopt, false});
  image.appear();
  // Waits until part of the body is on its way, so that hiding interrupts a running reply and not
  // a request still to be sent.
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = requestsFor("/test/wide.jpg");
    return !entries.empty() && entries[0].bodyBytesSent > 0;
  }));
  image.disappear();
  ASSERT_TRUE(support::waitUntil([&] {
    const auto entries = requestsFor("/test/wide.jpg");
    return !entries.empty() && entries[0].delivery == standin::BodyDelivery::Closed;
  }));
  // Gives whatever the aborted load left in the event queue its chance to run before the state is
  // checked.
  QCoreApplication::processEvents();
  // Hiding leaves the controller neither loaded nor failed, so settled() would be of no use here.
  EXPECT_FALSE(image.failed());
  EXPECT_FALSE(image.bitmap());
  EXPECT_FALSE(image.loading());
  EXPECT_EQ(previews_.count(), 0u);
}

TEST_F(RemoteImageTest, ARetryClearsTheFailureAndLoadsAgain) {
  const auto picture = onImageHost("wide.jpg");
  // Without times= the rule is spent on the first request, and the retry below reaches the real
  // picture.
  hostile("path=/test/wide.jpg status=404");
  RemoteImage image(account(), previews_, {picture, std::nullopt, true});
  image.appear();
  ASSERT_TRUE(settled(image));
  EXPECT_TRUE(image.failed());
  // The view is set up as large, and after a failure it offers a retry.
  EXPECT_EQ(image.drawing().kind, RemoteImage::Drawing::Kind::retry);

  image.retry();
  EXPECT_EQ(image.attempt(), 1);
  EXPECT_FALSE(image.failed());
  // retry() starts the load itself: progress is drawn before the event loop has turned.
  EXPECT_EQ(image.drawing().kind, RemoteImage::Drawing::Kind::progress);
  ASSERT_TRUE(settled(image));
  EXPECT_EQ(image.bitmap()->size(), QSize(1000, 500));
}

TEST_F(RemoteImageTest, AnIdleStallPastTheTimeoutFails) {
  // The short timeout is set before the view is made, so that its load runs under it; the hanging
  // answer then fails within the time settled() waits.
  account(300ms);
  hostile("path=/test/wide.jpg hang");
  RemoteImage image(account(), previews_, {onImageHost("wide.jpg"), std::nullopt, false});
  image.appear();
  ASSERT_TRUE(settled(image));
  EXPECT_TRUE(image.failed());
}

TEST_F(RemoteImageTest, FortySmallViewsOnOneHostKeepAtMostSixConnections) {
  const std::size_t held = hold("/revisions/*");
  // Owned here until the end, since each controller has to outlive its load.
  std::vector<std::unique_ptr<RemoteImage>> views;
  for (int i = 0; i < 40; ++i) {
    // Forty addresses of one picture: the host reduces it to each asked width.
    const auto picture = vetted(harness_->image(1, QStringLiteral("/revisions/%1/list.jpg?w=%2")
                                                       .arg(QString::fromStdString(
                                                                publishedRevision_))
                                                       .arg(100 + i)));
    views.push_back(std::make_unique<RemoteImage>(account(), previews_,
                                                  RemoteImage::Setup{picture, std::nullopt, false}));
    views.back()->appear();
  }
  // Each held request holds its connection; the seventh arrives only once one is answered.
  for (int i = 1; i <= 40; ++i) {
    // The first five rounds only wait. Round 6 releases request 1, whose connection then carries
    // request 7; round 7 waits for that one and releases request 2, and so on to round 40, which
    // releases request 35.
    waitHeld(held, i);
    if (i >= 6) {
      standin().hostile().release(held, i - 5);
    }
  }
  // Requests 36 to 40 are still held after the loop above.
  for (int i = 36; i <= 40; ++i) {
    standin().hostile().release(held, i);
  }
  ASSERT_TRUE(support::waitUntil([&] {
    return std::all_of(views.begin(), views.end(), [](const auto& view) { return view->bitmap(); });
  }));
  // Exactly six: the limit is kept, and it is also reached, so the loads do run side by side.
  EXPECT_EQ(standin().hostile().mostHeld(), 6u);
  // The widths in the queries make forty addresses, so the cache cannot merge them; the journal is
  // searched by the path without the query.
  EXPECT_EQ(requestsFor("/revisions/" + publishedRevision_ + "/list.jpg").size(), 40u);
}

} // namespace
