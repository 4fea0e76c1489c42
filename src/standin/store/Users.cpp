/*
 * Checks e-mail addresses, folds them into comparison keys, and stores and finds users by them.
 * Every lookup or insert by e-mail goes through the same folding, which itself begins with the
 * form check, so a malformed address never reaches the SQL. Rows become User values in one shared
 * place, which ties the column order of the queries together.
 */
#include "standin/store/Users.hpp"

#include "standin/base/Crypto.hpp"
#include "standin/base/Database.hpp"
#include "standin/base/Encoding.hpp"
#include "standin/base/Error.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace standin {

namespace {

bool forbidden(char c) {
  // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass as control
  // characters: 0xC3 would compare as -61.
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7F) {
    return true;
  }
  return std::string_view("()<>[]:;,\\\"").find(c) != std::string_view::npos;
}

bool wellFormedDomain(std::string_view domain) {
  if (domain.empty() || domain.size() > 253) {
    return false;
  }
  std::size_t start = 0;
  while (true) {
    const auto dot = domain.find('.', start);
    // Without a further dot the count is npos, which takes the rest of the text. "a.example" gives
    // "a", then "example"; "a..b" and "example." each produce an empty label and are refused.
    const auto label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63) {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    start = dot + 1;
  }
}

// Expects id, email, name, disabled and username as columns 0 to 4; a query may append more, as
// findUserByEmail does with the password.
User userFrom(const SqlRow& row) {
  return User{row.text(0), row.text(1), row.optionalText(2), row.integer(3) != 0,
              row.optionalText(4)};
}

} // namespace

bool wellFormedEmail(std::string_view email) {
  if (email.empty() || email.size() > 254 || !validUtf8(email)) {
    return false;
  }
  for (const char c : email) {
    if (forbidden(c)) {
      return false;
    }
  }
  const auto at = email.find('@');
  // The second search looks only past the first "@", so exactly one is allowed.
  if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  const auto local = email.substr(0, at);
  return !local.empty() && local.size() <= 64 && wellFormedDomain(email.substr(at + 1));
}

std::optional<std::string> emailKey(std::string_view email) {
  if (!wellFormedEmail(email)) {
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be deleted.
  const auto* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) {
    throw StandinError("ICU has no NFKC case fold");
  }
  // The form check above caps the size at 254 bytes, so the cast to int32_t cannot overflow.
  const auto folded = fold->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                          email.data(), static_cast<int32_t>(email.size()))),
                                      status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  std::string key;
  folded.toUTF8String(key);
  return key;
}

std::optional<StoredUser> findUserByEmail(Database& database, std::string_view email) {
  const auto key = emailKey(email);
  if (!key) {
    return std::nullopt;
  }
  std::optional<StoredUser> found;
  database.run(
      "SELECT id, email, name, disabled, username, password FROM users WHERE email_key = ?", {*key},
      [&](const SqlRow& row) {
        found = StoredUser{userFrom(row), row.text(5)};
      });
  return found;
}

std::optional<User> findUser(Database& database, std::string_view id) {
  std::optional<User> found;
  database.run("SELECT id, email, name, disabled, username FROM users WHERE id = ?", {id},
               [&](const SqlRow& row) { found = userFrom(row); });
  return found;
}

User insertUser(Database& database, std::string_view email, std::optional<std::string> name,
                std::string_view passwordHash, bool disabled, Millis now) {
  // This check must precede the lookup, which answers "not found" for a malformed address too.
  const auto key = emailKey(email);
  if (!key) {
    throw StandinError("not a well-formed e-mail: " + std::string(email));
  }
  if (findUserByEmail(database, email)) {
    throw StandinError("the e-mail is taken: " + std::string(email));
  }
  User user{newUuid(), std::string(email), std::move(name), disabled, std::nullopt};
  // Built from user.name because `name` has been moved from by now; a missing name is stored as
  // SQL NULL.
  const SqlValue nameValue = user.name ? SqlValue(std::string_view(*user.name)) : SqlValue(nullptr);
  database.run(
      "INSERT INTO users(id, email, email_key, name, password, disabled, created_at) "
      "VALUES(?, ?, ?, ?, ?, ?, ?)",
      {user.id, user.email, *key, nameValue, passwordHash, std::int64_t{disabled ? 1 : 0}, now});
  return user;
}

void setUsername(Database& database, std::string_view userId, std::string_view username) {
  if (username.empty() || username.size() > 64 || !validUtf8(username)) {
    throw StandinError("not a usable username: " + std::string(username));
  }
  bool taken = false;
  // Leaving out the user's own row lets them set the username they already have.
  database.run("SELECT 1 FROM users WHERE username = ? AND id <> ?", {username, userId},
               [&](const SqlRow&) { taken = true; });
  if (taken) {
    throw StandinError("the username is taken: " + std::string(username));
  }
  database.run("UPDATE users SET username = ? WHERE id = ?", {username, userId});
}

} // namespace standin
