/*
 * Turns the codes and timestamps of the service's records into display text, each function working
 * on its argument alone and keeping no state.
 */
#include "pelorin/account/AccountActivityText.hpp"

#include "ostrel/base/IsoDate.hpp"
#include "pelorin/kit/DateText.hpp"

#include <array>
#include <utility>

namespace pelorin::AccountActivityText {

QString role(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 4> roles{{
      {"OWNER", "所有者"},
      {"ADMIN", "管理员"},
      {"EDITOR", "编辑者"},
      {"VIEWER", "查看者"},
  }};
  for (const auto& [known, text] : roles) {
    if (code == known) {
      return QString::fromUtf8(text);
    }
  }
  // The view need not end in a null character, so its size is passed along.
  return QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
}

std::optional<QString> memberStatus(std::string_view status) {
  if (status == "ACTIVE") {
    return std::nullopt;
  }
  return status == "SUSPENDED" ? QStringLiteral("已停用") : QStringLiteral("已邀请");
}

std::optional<QString> notificationTime(std::string_view createdAt) {
  // A fraction is required: a time written 08:30:00.250Z can parse, while 08:30:00Z yields
  // nothing.
  const auto date = ostrel::parseIsoDate(createdAt, {.fractionRequired = true});
  if (!date) {
    return std::nullopt;
  }
  return DateText::abbreviatedDateTime(*date);
}

} // namespace pelorin::AccountActivityText
