// The cloud library's pictures over real TLS, the journal the judge: who gets which revision's
// picture through the service host's two image paths, the variants made on first request within
// their long side, upright and decodable, the published pictures on the image hosts (a token
// sent there refused), media records in both address forms, pictures kept byte for byte across
// a restart, and requests held until the test releases them.
#include "standin/api/MediaWriter.hpp"
#include "standin/base/Json.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/images/Exif.hpp"
#include "standin/images/Jpeg.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/Organizations.hpp"
#include "support/StandinHarness.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <array>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
using standin::MediaScope;
using standin::Variant;
using ::testing::HasSubstr;

// Original is left out: it is served exactly as uploaded, so the tests compare it byte for byte
// and not by size and likeness.
constexpr std::array<Variant, 3> reducedVariants = {Variant::Thumbnail, Variant::List,
                                                    Variant::Detail};

// A null `variant` leaves the query off, while an empty one still gives "?variant=". The two are
// different requests: the first is answered with a picture, the second is refused with 400.
std::string revisionPath(const std::string& revision, const char* variant = nullptr) {
  return "/api/photo-revisions/" + revision + "/file" +
         (variant ? std::string("?variant=") + variant : std::string());
}

// `name` holds the variant and the extension together, so a test can get either half wrong:
// "huge.jpg" is answered with 400 and "detail.png" with 404.
std::string filePath(const std::string& photo, const char* name) {
  return "/api/files/" + photo + "/" + name;
}

// With `upright` the EXIF orientation is applied to the pixels; without it they come back as
// stored. The conversion to RGB888 gives the three bytes per pixel that meanDifference() counts
// on. A JPEG that can't be read gives a null image.
QImage decoded(const std::string& jpeg, bool upright) {
  QBuffer buffer;
  buffer.setData(QByteArray::fromStdString(jpeg));
  QImageReader reader(&buffer, "jpeg");
  reader.setAutoTransform(upright);
  return reader.read().convertToFormat(QImage::Format_RGB888);
}

// The mean difference per sample between `picture` and `reference` scaled to its size, 0 to 255.
double meanDifference(const QImage& picture, const QImage& reference) {
  // Ignoring the aspect ratio gives the copy exactly the size of `picture`, even where rounding
  // made its sides slightly off the reference's ratio, so each row and sample has its counterpart.
  const QImage scaled =
      reference.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double total = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const uchar* a = picture.constScanLine(y);
    const uchar* b = scaled.constScanLine(y);
    // The loop runs over width × 3 samples and not over the bytes of the scan line, because QImage
    // pads its lines to four bytes and the padding means nothing.
    for (int x = 0; x < picture.width() * 3; ++x) {
      total += std::abs(int(a[x]) - int(b[x]));
    }
  }
  // The product is taken in double, so a large picture can't overflow an int. A picture that
  // failed to decode is 0 × 0, which makes this 0 / 0, a NaN; it isn't below any limit, so the
  // caller's EXPECT_LT fails as it should.
  return total / (double(picture.width()) * picture.height() * 3);
}

// Sets up four users with different rights over anna's photos: anna owns them, cleo is an ADMIN of
// her organization, ben a VIEWER, and dan's membership is still pending. The photos differ in
// state too: one published, one edited and so with two revisions, one still processing. The tests
// fetch these through get() and then read the journal for what the server saw.
class CloudLibraryApiTest : public support::RunningStandinTest {
protected:
  // The order matters: memberships and photos need the users' ids, and the memory needs the ids of
  // the photos seeded before it.
  void prepare(support::StandinHarness& harness) override {
    anna_ = harness.addUser("anna@example.com", "correct horse");
    ben_ = harness.addUser("ben@example.com", "correct horse");
    cleo_ = harness.addUser("cleo@example.com", "correct horse");
    dan_ = harness.addUser("dan@example.com", "correct horse");
    auto& store = harness->store();
    store.write([&](standin::Database& database) {
      support::addOrganization(database, "o1", "晨光");
      support::addMembership(database, "m1", "o1", anna_.id, "OWNER");
      support::addMembership(database, "m2", "o1", ben_.id, "VIEWER");
      support::addMembership(database, "m3", "o1", cleo_.id, "ADMIN");
      // A pending ADMIN has no rights yet: the cases below expect 404 for dan, not the 403 that
      // ben gets as an active VIEWER.
      support::addMembership(database, "m4", "o1", dan_.id, "ADMIN", "PENDING");
    });
    // Shown 1200 × 3600, stored turned a quarter under orientation 6.
    tall_ = standin::makeDemoPhoto(1, 1200, 3600, 6);
    auto tall = photo("tall.jpg", tall_);
    tall.visibility = standin::Visibility::Public;
    tall.published = true;
    published_ = standin::seedPhoto(store, anna_.id, tall);
    // From here on edited_.revisionId names the older revision (palette 0) and editedCurrent_ the
    // current one (palette 2). The different palettes give different pictures, so an answer with
    // the wrong revision can be told apart.
    edited_ = standin::seedPhoto(store, anna_.id, photo("edited.jpg", small(0)));
    editedCurrent_ =
        standin::seedRevision(store, edited_.photoId, small(2), standin::RevisionOperation::Edit);
    auto pending = photo("pending.jpg", small(3));
    // A photo in this state has records but no picture to serve, so even its owner gets 404 on
    // both image paths.
    pending.status = standin::ProcessingStatus::Processing;
    pending_ = standin::seedPhoto(store, anna_.id, pending);
    // This memory is the only link set up here between anna's unpublished photos and "o1". Through
    // it ben may see the edited photo and cleo may reach its older revision.
    standin::MemoryRecord outing;
    outing.userId = anna_.id;
    outing.organizationId = "o1";
    outing.title = "社团外拍";
    outing.photoIds = {edited_.photoId, pending_.photoId};
    standin::seedMemory(store, outing);
    for (const auto* user : {&anna_, &ben_, &cleo_, &dan_}) {
      tokens_[user->id] = QByteArray::fromStdString(harness->accounts().issueToken(user->id));
    }
  }

  // Whatever isn't set here keeps the defaults of PhotoSeed; callers change visibility,
  // publication or status on the result before seeding it.
  static standin::PhotoSeed photo(std::string filename, std::string jpeg) {
    standin::PhotoSeed seed;
    seed.filename = std::move(filename);
    seed.jpeg = std::move(jpeg);
    return seed;
  }
  // Orientation 1 means stored upright. The media record test expects this 640 × 480 in the
  // record, so a change of size has to be made there as well.
  static std::string small(int palette) { return standin::makeDemoPhoto(palette, 640, 480, 1); }

  // GET of a service path (or an address) as `user` (none: without a token).
  support::ProbeReply get(const std::string& pathOrAddress, const standin::User* user) {
    // A leading "/" means a path on the service host. Anything else is fetched as it stands, which
    // is how the image hosts and the absolute addresses in media records are reached.
    auto probe = harness_->probe();
    const QString address = pathOrAddress.starts_with("/")
                                ? harness_->api(QString::fromStdString(pathOrAddress))
                                : QString::fromStdString(pathOrAddress);
    // For a user without an entry, operator[] adds an empty token, the same as sending none. A
    // test with a user of its own must therefore put a token into tokens_ first, or it would check
    // the anonymous case.
    return probe.get(address, support::imageHeaders(user ? tokens_[user->id] : QByteArray()));
  }

  std::string address(const standin::SeededPhoto& photo, std::optional<Variant> variant,
                      MediaScope scope) {
    // The size passed is that of the tall photo, whichever photo is given, so use the result as an
    // address only and not to check dimensions.
    return (*harness_)->media().address({photo.photoId, photo.revisionId, 1200, 3600}, variant,
                                        scope);
  }

  // Returned by value: a snapshot that later requests don't change, so call it again after each
  // step that should add an entry.
  std::vector<standin::JournalEntry> journal() { return (*harness_)->journal().entries(); }

  standin::User anna_, ben_, cleo_, dan_;
  std::map<std::string, QByteArray> tokens_;
  std::string tall_;
  standin::SeededPhoto published_, edited_, pending_;
  std::string editedCurrent_;
};

TEST_F(CloudLibraryApiTest, EachImagePathAnswersByRevisionAndRight) {
  // This user exists only in the test. Its token was never issued, which makes it the case of a
  // token that is sent but not valid.
  const standin::User stranger{"stranger", "stranger@example.com", std::nullopt, false,
                               std::nullopt};
  tokens_[stranger.id] = "no-such-token";
  const standin::User* nobody = nullptr;
  const struct {
    const standin::User* user;
    std::string path;
    int status;
  } cases[] = {
      // The published revision is anyone's; a token, when sent, must be valid.
      {nobody, revisionPath(published_.revisionId, "list"), 200},
      {&dan_, revisionPath(published_.revisionId), 200},
      {&stranger, revisionPath(published_.revisionId), 401},
      {nobody, filePath(published_.photoId, "thumbnail.jpg"), 200},
      // The current revision: those who see the photo.
      {nobody, revisionPath(editedCurrent_), 401},
      {&dan_, revisionPath(editedCurrent_), 404},
      {&ben_, revisionPath(editedCurrent_, "thumbnail"), 200},
      {&anna_, revisionPath(editedCurrent_, "original"), 200},
      {nobody, filePath(edited_.photoId, "detail.jpg"), 401},
      {&dan_, filePath(edited_.photoId, "detail.jpg"), 404},
      {&ben_, filePath(edited_.photoId, "list.jpg"), 200},
      // An older revision: those who manage it.
      {&ben_, revisionPath(edited_.revisionId), 403},
      {&cleo_, revisionPath(edited_.revisionId, "detail"), 200},
      {&anna_, revisionPath(edited_.revisionId, "list"), 200},
      // Not processed yet, not there, not a variant.
      {&anna_, revisionPath(pending_.revisionId), 404},
      {&anna_, filePath(pending_.photoId, "detail.jpg"), 404},
      {&anna_, revisionPath("no-such-revision"), 404},
      {nobody, revisionPath("no-such-revision"), 401},
      {&anna_, filePath("no-such-photo", "list.jpg"), 404},
      {&anna_, revisionPath(editedCurrent_, "huge"), 400},
      {&anna_, revisionPath(editedCurrent_, ""), 400},
      {&anna_, filePath(edited_.photoId, "huge.jpg"), 400},
      {&anna_, filePath(edited_.photoId, "detail.png"), 404},
  };
  // Each case makes exactly one request, in the order of the table. The journal check below pairs
  // entries with cases by index, so an extra request in this loop would shift them all.
  for (const auto& c : cases) {
    const auto reply = get(c.path, c.user);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << reply.body.toStdString();
    if (c.status == 200) {
      EXPECT_EQ(reply.header("Content-Type"), "image/jpeg") << c.path;
      EXPECT_TRUE(standin::jpegSize(reply.body.toStdString())) << c.path;
    } else {
      // Refusals on the image paths carry a JSON object and not a picture or an empty body.
      EXPECT_TRUE(standin::parseJsonObject(reply.body.toStdString())) << c.path;
    }
  }
  const auto entries = journal();
  // Has to be an ASSERT: the loop below indexes `cases` by journal position and would run past its
  // end if there were more entries than cases.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(entries[i].target, c.path);
    EXPECT_EQ(entries[i].status, c.status);
    // The journal tells whose token was sent and not the token itself: "bearer of user " and the
    // id for a known one, "unknown" for one never issued, and no header at all when none was sent.
    const auto sent = entries[i].header("Authorization");
    EXPECT_EQ(sent ? std::optional<std::string>(*sent) : std::nullopt,
              !c.user               ? std::nullopt
              : c.user == &stranger ? std::optional<std::string>("unknown")
                                    : std::optional<std::string>("bearer of user " + c.user->id));
  }
}

TEST_F(CloudLibraryApiTest, VariantsFitTheirLongSideUprightAndAreKept) {
  // The reference for the comparisons below. The file is stored as 3600 × 1200, so the next check
  // also makes sure that the orientation was applied before anything is measured against it.
  const QImage upright = decoded(tall_, true);
  ASSERT_EQ(upright.size(), QSize(1200, 3600));
  std::map<Variant, std::string> first;
  // The service host with the owner's token, then the image host without one: the same bytes.
  for (const auto scope : {MediaScope::Private, MediaScope::Public}) {
    // The private scope has to come first: it fills `first`, which the public round then compares
    // with.
    for (const auto variant : reducedVariants) {
      const auto url = address(published_, variant, scope);
      SCOPED_TRACE(url);
      const auto reply = get(url, scope == MediaScope::Private ? &anna_ : nullptr);
      ASSERT_EQ(reply.status, 200);
      const auto bytes = reply.body.toStdString();
      const auto size = standin::jpegSize(bytes);
      ASSERT_TRUE(size);
      EXPECT_EQ(size->height, standin::longSideOf(variant));
      // The picture is 1200 × 3600, so its height is the long side and its width a third of it.
      // Dividing by 3.0 keeps the fraction for rounding: a long side of 500 would give 167, where
      // integer division would give 166.
      EXPECT_EQ(size->width, std::lround(standin::longSideOf(variant) / 3.0));
      EXPECT_EQ(standin::jpegOrientation(bytes), 1);
      // Decoded without applying the orientation, so the stored pixels themselves must be upright;
      // a variant left sideways would differ widely. The limit of 8 out of 255 leaves room for the
      // loss from scaling and JPEG coding.
      EXPECT_LT(meanDifference(decoded(bytes, false), upright), 8.0);
      if (scope == MediaScope::Private) {
        first[variant] = bytes;
      } else {
        EXPECT_EQ(bytes, first[variant]);
      }
    }
    // The original as uploaded, orientation and all.
    EXPECT_EQ(get(address(published_, Variant::Original, scope),
                  scope == MediaScope::Private ? &anna_ : nullptr)
                  .body.toStdString(),
              tall_);
  }
  // "url" carries no variant: the detail.
  EXPECT_EQ(get(address(published_, std::nullopt, MediaScope::Private), &anna_).body.toStdString(),
            first[Variant::Detail]);
  // A picture within a variant's side is served as it is.
  const auto smallList = get(revisionPath(edited_.revisionId, "list"), &anna_);
  // The expected picture is drawn again here and not kept from the setup, so the check relies on
  // makeDemoPhoto() giving the same bytes for the same arguments.
  EXPECT_EQ(smallList.body.toStdString(), small(0));
}

TEST_F(CloudLibraryApiTest, ImageHostsServePublishedPicturesOnlyAndRefuseATokenSent) {
  const auto list = address(published_, Variant::List, MediaScope::Public);
  // Either image host is accepted, since the test doesn't fix which one a photo is given. The
  // variant is part of the path here, not a query as on the service host.
  EXPECT_THAT(list, ::testing::MatchesRegex("https://img[12]\\.pelorin\\.test/revisions/" +
                                            published_.revisionId + "/list\\.jpg"));
  auto probe = harness_->probe();
  const auto withToken =
      probe.get(QString::fromStdString(list), {{"Authorization", "Bearer " + tokens_[anna_.id]}});
  // The token is the owner's and valid, so this isn't a 401: sending one to an image host is
  // itself the mistake. The same address without a token is then served.
  EXPECT_EQ(withToken.status, 400);
  EXPECT_EQ(get(list, nullptr).status, 200);
  const auto entries = journal();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].status, 400);
  EXPECT_EQ(entries[0].header("Authorization"), "bearer of user " + anna_.id);
  EXPECT_EQ(entries[1].status, 200);

  // Withdrawn, the kept variant leaves the image hosts; published again, it returns.
  auto& store = (*harness_)->store();
  // An empty revision withdraws the publication. The list variant was already served above, so the
  // 404 that follows shows that a picture made earlier doesn't stay reachable.
  standin::publishRevision(store, published_.photoId, std::nullopt);
  EXPECT_EQ(get(list, nullptr).status, 404);
  // Once withdrawn, the revision falls under the rule for unpublished ones on the service host,
  // where a request without a token gets 401 and not 404.
  EXPECT_EQ(get(revisionPath(published_.revisionId, "list"), nullptr).status, 401);
  standin::publishRevision(store, published_.photoId, published_.revisionId);
  EXPECT_EQ(get(list, nullptr).status, 200);
  // A revision never published is not on the image hosts, made or not.
  const standin::SeededPhoto current{edited_.photoId, editedCurrent_};
  // Fetching the thumbnail through the service host makes it exist before the image host is asked
  // for it. The detail is not requested first, so the two 404s below cover both a made and an
  // unmade variant.
  EXPECT_EQ(get(revisionPath(editedCurrent_, "thumbnail"), &anna_).status, 200);
  EXPECT_EQ(get(address(current, Variant::Thumbnail, MediaScope::Public), nullptr).status, 404);
  EXPECT_EQ(get(address(current, Variant::Detail, MediaScope::Public), nullptr).status, 404);
}

TEST_F(CloudLibraryApiTest, MediaRecordsPointAtPicturesTheReaderGets) {
  const auto write = [&](const standin::MediaSource& media, MediaScope scope) {
    // The writer's output is parsed back, so the checks see the record as a client would. The
    // lambda returns a value, which rules out ASSERT_TRUE on the parse; a failure is recorded and
    // an empty document returned.
    const auto text = standin::writeJson(
        [&](standin::JsonWriter& writer) { (*harness_)->media().write(writer, media, scope); });
    auto document = standin::parseJsonObject(text);
    EXPECT_TRUE(document);
    return document ? std::move(*document) : rapidjson::Document();
  };
  const auto media = (*harness_)->store().read([&](standin::Database& database) {
    return standin::mediaOf(database, *standin::findPhoto(database, edited_.photoId),
                            MediaScope::Private);
  });
  ASSERT_TRUE(media);
  EXPECT_EQ(media->revisionId, editedCurrent_);
  const auto record = write(*media, MediaScope::Private);
  EXPECT_EQ(standin::stringMember(record, "id"), edited_.photoId);
  EXPECT_EQ(record["width"].GetInt(), 640);
  EXPECT_EQ(record["height"].GetInt(), 480);
  // The address form depends on the photo's id, which the test doesn't choose, so the expected
  // prefix asks the same function as the writer. get() takes both forms.
  const std::string prefix = standin::MediaWriter::absoluteFor(edited_.photoId)
                                 ? "https://api.pelorin.test/api/photo-revisions/"
                                 : "/api/photo-revisions/";
  EXPECT_EQ(standin::stringMember(record, "url"), prefix + editedCurrent_ + "/file");
  for (const auto& [key, variant] :
       std::map<std::string, std::string>{{"originalUrl", "original"},
                                          {"listUrl", "list"},
                                          {"thumbnailUrl", "thumbnail"},
                                          {"detailUrl", "detail"}}) {
    const auto url = standin::stringMember(record, key);
    ASSERT_TRUE(url) << key;
    EXPECT_EQ(*url, prefix + editedCurrent_ + "/file?variant=" + variant);
    EXPECT_EQ(get(*url, &anna_).status, 200) << *url;
    // ben is only a VIEWER, so this holds because the record points at the current revision; the
    // older one would give him 403.
    EXPECT_EQ(get(*url, &ben_).status, 200) << *url;
  }
  // A photo never published has no public media.
  EXPECT_FALSE((*harness_)->store().read([&](standin::Database& database) {
    return standin::mediaOf(database, *standin::findPhoto(database, edited_.photoId),
                            MediaScope::Public);
  }));
}

TEST_F(CloudLibraryApiTest, ARestartKeepsPhotosAndPicturesByteForByte) {
  // Keyed by path, so two rounds can be compared whole. The first round has the reduced pictures
  // made; the one after the restart must give the same bytes.
  const auto fetchAll = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& path :
         {revisionPath(published_.revisionId, "thumbnail"),
          revisionPath(published_.revisionId, "list"), revisionPath(published_.revisionId),
          revisionPath(published_.revisionId, "original"),
          revisionPath(edited_.revisionId, "thumbnail"), filePath(edited_.photoId, "detail.jpg")}) {
      const auto reply = get(path, &anna_);
      EXPECT_EQ(reply.status, 200) << path;
      bytes[path] = reply.body.toStdString();
    }
    return bytes;
  };
  const auto records = [&] {
    return (*harness_)->store().read([&](standin::Database& database) {
      return std::pair{standin::findPhoto(database, edited_.photoId),
                       standin::findRevision(database, editedCurrent_)};
    });
  };
  const auto before = fetchAll();
  const auto recordsBefore = records();
  // Two empty optionals compare equal, so without this check records missing both before and after
  // the restart would pass.
  ASSERT_TRUE(recordsBefore.first && recordsBefore.second);
  EXPECT_EQ(recordsBefore.first->currentRevisionId, editedCurrent_);
  harness_->restart();
  EXPECT_EQ(fetchAll(), before);
  EXPECT_EQ(records(), recordsBefore);
  // Ties the comparison to the upload itself: equal answers before and after would not show that
  // either was right.
  EXPECT_EQ(before.at(revisionPath(published_.revisionId, "original")), tall_);
}

TEST_F(CloudLibraryApiTest, HeldRequestsWaitUntilReleasedByRuleAndOccurrence) {
  auto& hostile = (*harness_)->hostile();
  // "times=2" limits the rule to the first two matching requests, which is why the third below is
  // answered at once.
  const auto rule = hostile.add(standin::parseHostileRule("path=/api/files/* times=2 hold"));
  const auto path = filePath(published_.photoId, "thumbnail.jpg");
  std::array<support::ProbeReply, 3> replies;
  std::array<std::jthread, 3> clients;
  // Whatever happens, nothing stays held when the clients are joined.
  const struct Release {
    standin::HostileRules& rules;
    // Locals are destroyed in reverse order, so this runs before the jthreads of `clients` join.
    // Declared ahead of them, it would run too late, and a failed ASSERT could leave a join
    // waiting for a held request.
    ~Release() { rules.clear(); }
  } release{hostile};
  const auto send = [&](std::size_t i) {
    // `i` is captured by value because send() returns while the thread still runs. The rest is
    // captured by reference and outlives the threads: `replies` is declared before `clients`, and
    // each thread writes only its own element.
    clients[i] = std::jthread([&, i] {
      auto probe = harness_->probe(20000);
      replies[i] = probe.get(harness_->api(QString::fromStdString(path)), support::imageHeaders());
    });
  };
  send(0);
  // Waiting here before the second request is sent fixes the numbering: occurrence 1 is client 0
  // and occurrence 2 is client 1. Sent together, they could arrive either way round.
  ASSERT_TRUE(hostile.waitHeld(rule, 1, 10s));
  send(1);
  ASSERT_TRUE(hostile.waitHeld(rule, 2, 10s));
  // A held request gets its journal entry only when it ends, so nothing is recorded yet.
  EXPECT_TRUE(journal().empty());

  // Released out of order, answered in the order released.
  hostile.release(rule, 2);
  // The join makes it safe to read replies[1]; client 0 is still held, so the journal has a single
  // entry.
  clients[1].join();
  EXPECT_EQ(replies[1].status, 200);
  EXPECT_EQ(journal().size(), 1u);
  hostile.release(rule, 1);
  clients[0].join();
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_EQ(replies[0].body, replies[1].body);
  const auto entries = journal();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& entry : entries) {
    EXPECT_THAT(entry.hostile, HasSubstr("hold"));
  }
  // The rule held two; the third goes through.
  EXPECT_EQ(get(path, nullptr).status, 200);
  EXPECT_EQ(journal().back().hostile, "");

  // A stop ends a held request without its answer.
  const auto again = hostile.add(standin::parseHostileRule("path=/api/files/* hold"));
  send(2);
  // The request must be held before the stop; otherwise the server might stop before it arrives,
  // and the test would show nothing about held requests.
  ASSERT_TRUE(hostile.waitHeld(again, 1, 10s));
  (*harness_)->stop();
  clients[2].join();
  EXPECT_NE(replies[2].status, 200);
  // The cut-off request still gets its journal entry, with status 0 because no answer was sent.
  EXPECT_EQ(journal().back().status, 0);
}

} // namespace
