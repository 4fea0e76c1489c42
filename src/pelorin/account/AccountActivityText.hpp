#pragma once

// The texts the account activity sheet makes from the service's records: role codes, member
// statuses and the time line of a notification.

#include <QString>
#include <optional>
#include <string_view>

namespace pelorin::AccountActivityText {

// "OWNER" → "所有者", "ADMIN" → "管理员", "EDITOR" → "编辑者", "VIEWER" → "查看者", compared
// exactly; any other code comes back unchanged.
QString role(std::string_view code);

// Nothing for "ACTIVE", "已停用" for "SUSPENDED", "已邀请" for every other status (an empty one
// too), compared exactly.
std::optional<QString> memberStatus(std::string_view status);

// The notification's time in the locale's abbreviated date and short time, when `createdAt` is
// an ISO 8601 timestamp with fractional seconds; nothing otherwise.
std::optional<QString> notificationTime(std::string_view createdAt);

} // namespace pelorin::AccountActivityText
