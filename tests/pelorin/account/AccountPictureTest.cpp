// The service client reading cloud pictures from the stand-in: a published picture without a
// token, the user's own with it, and a private picture asked for without a token, which the
// service refuses with 401 and the client reports as "无法读取照片" while the session stays.
#include "pelorin/account/AccountError.hpp"
#include "standin/images/DemoPictures.hpp"
#include "standin/seed/LibrarySeed.hpp"
#include "support/AccountHarness.hpp"

#include <gtest/gtest.h>

namespace {

using accounttest::outcomeOf;
using pelorin::ServiceCall;

class AccountPictureTest : public accounttest::AccountServiceTest {
protected:
  // One seed serves three photos, so the order matters: the first two are stored with the seed's
  // defaults before it is switched to published and public. Setting those fields any earlier would
  // publish them too, and the 401 and 404 cases would lose their ground.
  void prepareService(support::StandinHarness& harness) override {
    const auto bo = harness->accounts().createUser("bo@example.com", "Bo", "correct horse");
    standin::PhotoSeed seed;
    seed.jpeg = picture_;
    own_ = standin::seedPhoto(harness->store(), anna_.id, seed).revisionId;
    others_ = standin::seedPhoto(harness->store(), bo.id, seed).revisionId;
    seed.published = true;
    seed.visibility = standin::Visibility::Public;
    published_ = standin::seedPhoto(harness->store(), bo.id, seed).revisionId;
  }

  // outcomeOf turns each result into one string, "body: " and the bytes for an answer, otherwise
  // the error's text, so one table can hold successes and failures side by side.
  std::string read(const std::string& revision, bool authenticated) {
    ServiceCall call(
        QString::fromStdString("/api/photo-revisions/" + revision + "/file?variant=original"));
    call.authenticated = authenticated;
    return outcomeOf(account().request(std::move(call)));
  }

  const std::string picture_ = standin::makeDemoPhoto(2, 300, 200, 1);
  std::string own_, others_, published_;
};

TEST_F(AccountPictureTest, APrivatePictureWithoutATokenFailsAndTheSessionStays) {
  signedIn();
  const struct {
    const std::string& revision;
    bool authenticated;
    std::string expected;
  } cases[] = {
      {published_, false, "body: " + picture_},
      {own_, true, "body: " + picture_},
      {own_, false, "无法读取照片"},
      {others_, true, "404 照片不存在"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.revision, c.authenticated), c.expected) << c.revision;
  }
  // An expired session would show as missing credentials, a raised revision, a message and a
  // deletion in the store; none of these may follow the 401.
  EXPECT_TRUE(account().credentials());
  EXPECT_EQ(account().revision(), 0);
  EXPECT_FALSE(account().errorMessage());
  EXPECT_TRUE(store_->writes.empty());

  const auto entries = journal();
  // The loop below indexes both arrays by journal position, so a different count must stop the
  // test here.
  ASSERT_EQ(entries.size(), std::size(cases));
  const int statuses[] = {200, 200, 401, 404};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].status, statuses[i]);
    EXPECT_EQ(entries[i].header("Accept"), "image/*");
    EXPECT_EQ(entries[i].header("Authorization").has_value(), cases[i].authenticated);
  }
}

} // namespace
