// Accounts apart from HTTP: which e-mails are accepted and when two are the same account, how
// passwords are stored, how the login throttle counts, and which Authorization values carry a
// token.
#include "standin/auth/Accounts.hpp"

#include "fixtures/TempDir.hpp"
#include "standin/base/Error.hpp"
#include "standin/store/Passwords.hpp"
#include "standin/store/Store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::StartsWith;

// Passwords are hashed in nearly every test here, and a login hashes again, so the cost is kept
// low to keep the tests quick.
constexpr standin::KdfCost cheap{4, 8, 1};

// The order of the members matters. The store needs the folder and the clock, and the accounts
// need the store; members are built from top to bottom and destroyed in reverse, so the folder
// outlives the store that writes to it. The last argument of the accounts is the token lifetime in
// milliseconds.
struct AccountsFixture {
  fixtures::TempDir folder;
  standin::ManualClock clock{1'700'000'000'000};
  standin::Store store{folder / "data", clock.clock()};
  standin::Accounts accounts{store, cheap, 60'000};
};

TEST(AccountsTest, EmailsAreCheckedAndFoldedIntoOneAccount) {
  const struct {
    const char* email;
    bool accepted;
  } cases[] = {
      {"anna@example.com", true},
      {"a.b+tag@sub.example.org", true},
      {"用户@例子.中国", true},
      {"anna@localhost", true},
      {"", false},
      {"anna", false},
      {"@example.com", false},
      {"anna@", false},
      {"an na@example.com", false},
      {"anna@@example.com", false},
      {"a@b@example.com", false},
      {"anna@example..com", false},
      {"anna@.example.com", false},
      {"anna@example.com.", false},
      {"\"anna\"@example.com", false},
      {"anna\r\n@example.com", false},
      {"\xff\xfe@example.com", false},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(standin::wellFormedEmail(item.email), item.accepted) << item.email;
  }
  // The name before the @ has a length limit of its own: 65 letters are too many, although the
  // address is otherwise well formed.
  EXPECT_FALSE(standin::wellFormedEmail(std::string(65, 'a') + "@example.com"));
  // Needs full case folding, where ß becomes ss. Plain lowercasing would keep the ß and make these
  // two accounts.
  EXPECT_EQ(standin::emailKey("Straße@Example.COM"), standin::emailKey("STRASSE@example.com"));
  EXPECT_NE(standin::emailKey("anna@example.com"), standin::emailKey("anne@example.com"));

  AccountsFixture fixture;
  fixture.accounts.createUser("Anna@Example.com", std::nullopt, "pw");
  // The spelling differs in case alone, so both addresses have the same key and the second account
  // is refused.
  EXPECT_THROW(fixture.accounts.createUser("anna@EXAMPLE.com", std::nullopt, "pw"),
               standin::StandinError);
  EXPECT_THROW(fixture.accounts.createUser("not an e-mail", std::nullopt, "pw"),
               standin::StandinError);
}

TEST(AccountsTest, PasswordsAreStoredAsScryptWithTheirCost) {
  const auto hash = standin::hashPassword("correct horse", cheap);
  EXPECT_THAT(hash, StartsWith("scrypt$4$8$1$"));
  // Each hash has its own salt, so two hashes of one password cannot be compared as text;
  // verifyPassword is the way to check.
  EXPECT_NE(hash, standin::hashPassword("correct horse", cheap)) << "salted";
  EXPECT_TRUE(standin::verifyPassword("correct horse", hash));
  // The trailing space counts: passwords are not trimmed.
  EXPECT_FALSE(standin::verifyPassword("correct horse ", hash));
  EXPECT_FALSE(standin::verifyPassword("", hash));

  auto tampered = hash;
  // Swaps the last character for one that is sure to differ, so the stored result no longer
  // matches the right password.
  tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
  EXPECT_FALSE(standin::verifyPassword("correct horse", tampered));
  // A stored cost beyond what the stand-in computes is refused without computing it.
  auto costly = hash;
  costly.replace(0, 9, "scrypt$30");
  EXPECT_FALSE(standin::verifyPassword("correct horse", costly));
  EXPECT_FALSE(standin::verifyPassword("correct horse", "plain text"));
}

TEST(AccountsTest, TheThrottleCountsFailuresPerEmailAndForgivesASuccess) {
  AccountsFixture fixture;
  fixture.accounts.createUser("anna@example.com", std::nullopt, "right");
  // Folds both outcomes into one number: -1 for a login that gave a session, otherwise the value
  // of the failure.
  const auto failure = [&](const char* email, const char* password) {
    const auto result = fixture.accounts.login(email, password);
    return result.session ? -1 : static_cast<int>(result.failure);
  };
  constexpr int wrongCredentials = static_cast<int>(standin::LoginFailure::WrongCredentials);
  constexpr int throttled = static_cast<int>(standin::LoginFailure::Throttled);
  // Four failures stay below the limit of five, and the success that follows clears them. Had they
  // been kept, the next loop would reach the limit after its first failure and its second login
  // would already be throttled.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(failure("anna@example.com", "wrong"), wrongCredentials);
  }
  EXPECT_EQ(failure("anna@example.com", "right"), -1);
  for (int i = 0; i < 5; ++i) {
    // The failures are made in upper case and the check below uses lower case, so the count
    // belongs to the folded address and not to its spelling.
    EXPECT_EQ(failure("ANNA@example.com", "wrong"), wrongCredentials);
  }
  // Even the right password is refused once five failures have been counted.
  EXPECT_EQ(failure("anna@example.com", "right"), throttled);
  // Unknown e-mails are throttled the same way, so the throttle tells nothing about accounts.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(failure("ghost@example.com", "x"), wrongCredentials);
  }
  EXPECT_EQ(failure("ghost@example.com", "x"), throttled);
  // After ten minutes the failures no longer count, and the right password works again without any
  // reset.
  fixture.clock.advance(std::chrono::minutes(10));
  EXPECT_EQ(failure("anna@example.com", "right"), -1);
}

TEST(AccountsTest, BearerTokensAndTheirExpiry) {
  // The scheme is matched without regard to case. Exactly one token must follow it, so a missing
  // token, a second word or 513 characters give nothing.
  EXPECT_EQ(standin::bearerToken("Bearer abc"), "abc");
  EXPECT_EQ(standin::bearerToken("bearer abc"), "abc");
  EXPECT_FALSE(standin::bearerToken("Bearer").has_value());
  EXPECT_FALSE(standin::bearerToken("Bearer a b").has_value());
  EXPECT_FALSE(standin::bearerToken("Basic YWJj").has_value());
  EXPECT_FALSE(standin::bearerToken("Bearer " + std::string(513, 'a')).has_value());

  AccountsFixture fixture;
  const auto user = fixture.accounts.createUser("anna@example.com", "Anna", "right");
  const auto token = fixture.accounts.issueToken(user.id);
  const auto bearer = fixture.accounts.authenticate("Bearer " + token);
  EXPECT_EQ(bearer.access, standin::Access::Granted);
  EXPECT_EQ(bearer.user, user);
  EXPECT_EQ(fixture.accounts.describe("Bearer " + token), "bearer of user " + user.id);
  EXPECT_EQ(fixture.accounts.authenticate(std::nullopt).access, standin::Access::Missing);
  // One extra character makes the token Unknown, which is kept apart from Missing for no header
  // and Expired for a real token that is too old.
  EXPECT_EQ(fixture.accounts.authenticate("Bearer " + token + "x").access,
            standin::Access::Unknown);
  // Exactly the 60'000 ms given to the fixture: a token is already expired when its age reaches
  // the lifetime, not one step later.
  fixture.clock.advance(std::chrono::seconds(60));
  EXPECT_EQ(fixture.accounts.authenticate("Bearer " + token).access, standin::Access::Expired);
  // An expired token still leads to its user in the description, even though it no longer grants
  // access.
  EXPECT_EQ(fixture.accounts.describe("Bearer " + token), "bearer of user " + user.id);
}

} // namespace
