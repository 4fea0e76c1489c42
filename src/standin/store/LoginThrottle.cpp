#include "standin/store/LoginThrottle.hpp"

#include "standin/base/Database.hpp"

#include <vector>

namespace standin {

std::optional<Millis> beginLoginAttempt(Database& database, std::string_view emailKey, Millis now) {
  const Millis windowStart = now - loginFailureWindow;
  database.run("DELETE FROM login_failures WHERE at <= ?", {windowStart});
  std::vector<Millis> recent;
  database.run("SELECT at FROM login_failures WHERE email_key = ? ORDER BY at", {emailKey},
               [&](const SqlRow& row) { recent.push_back(row.integer(0)); });
  if (recent.size() >= static_cast<std::size_t>(loginFailureLimit)) {
    // The attempt is heard again once enough failures have left the window.
    const Millis reopens = recent[recent.size() - loginFailureLimit] + loginFailureWindow;
    return reopens - now;
  }
  database.run("INSERT INTO login_failures(email_key, at) VALUES(?, ?)", {emailKey, now});
  return std::nullopt;
}

void forgiveLoginFailures(Database& database, std::string_view emailKey) {
  database.run("DELETE FROM login_failures WHERE email_key = ?", {emailKey});
}

} // namespace standin
