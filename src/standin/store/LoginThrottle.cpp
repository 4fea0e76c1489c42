/*
 * Turns counted sign-in attempts into a waiting time, using one table keyed by e-mail and one
 * keyed by client address. Beginning an attempt clears expired rows, works out the hold for both
 * keys and records the attempt when neither holds. Forgiving takes that record back, so it needs
 * the same LoginAttempt, with its `at` unchanged.
 */
#include "standin/store/LoginThrottle.hpp"

#include "standin/base/Database.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace standin {

namespace {

// The failures of `key` in `table` within the window, oldest first.
std::vector<Millis> recentFailures(Database& database, const std::string& table,
                                   const std::string& column, std::string_view key) {
  std::vector<Millis> recent;
  // Table and column names cannot be bound as parameters, so they are joined into the text and
  // must be literals; the key is bound. There is no time condition, so expired rows must be
  // deleted beforehand.
  database.run("SELECT at FROM " + table + " WHERE " + column + " = ? ORDER BY at", {key},
               [&](const SqlRow& row) { recent.push_back(row.integer(0)); });
  return recent;
}

// How long until `recent` (oldest first) holds fewer than `limit` failures; 0 when it does now.
Millis heldFor(const std::vector<Millis>& recent, int limit, Millis now) {
  // This check also keeps the index below from wrapping. With limit 5 and 7 failures the index is
  // 2: once that failure expires, 4 remain.
  if (recent.size() < static_cast<std::size_t>(limit)) {
    return 0;
  }
  // The attempt is heard again once enough failures have left the window.
  return recent[recent.size() - static_cast<std::size_t>(limit)] + loginFailureWindow - now;
}

} // namespace

std::optional<Millis> beginLoginAttempt(Database& database, const LoginAttempt& attempt) {
  const Millis windowStart = attempt.at - loginFailureWindow;
  // Deleting with `<=` leaves rows strictly younger than the window, so a reached limit gives at
  // least 1 ms and 0 can only mean "not held".
  database.run("DELETE FROM login_failures WHERE at <= ?", {windowStart});
  database.run("DELETE FROM login_failures_by_address WHERE at <= ?", {windowStart});
  Millis held = heldFor(recentFailures(database, "login_failures", "email_key", attempt.emailKey),
                        loginFailureLimit, attempt.at);
  if (attempt.address) {
    held = std::max(held, heldFor(recentFailures(database, "login_failures_by_address", "address",
                                                 *attempt.address),
                                  addressFailureLimit, attempt.at));
  }
  // A refused attempt is not recorded, so retrying does not lengthen the wait.
  if (held > 0) {
    return held;
  }
  database.run("INSERT INTO login_failures(email_key, at) VALUES(?, ?)",
               {attempt.emailKey, attempt.at});
  if (attempt.address) {
    database.run("INSERT INTO login_failures_by_address(address, at) VALUES(?, ?)",
                 {*attempt.address, attempt.at});
  }
  return std::nullopt;
}

void forgiveLoginFailures(Database& database, const LoginAttempt& attempt) {
  database.run("DELETE FROM login_failures WHERE email_key = ?", {attempt.emailKey});
  if (attempt.address) {
    // Several attempts from an address may share a millisecond; picking one rowid removes a single
    // row.
    database.run("DELETE FROM login_failures_by_address WHERE rowid = (SELECT rowid FROM "
                 "login_failures_by_address WHERE address = ? AND at = ? LIMIT 1)",
                 {*attempt.address, attempt.at});
  }
}

} // namespace standin
