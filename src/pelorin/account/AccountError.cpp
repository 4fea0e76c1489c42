#include "pelorin/account/AccountError.hpp"

#include "ostrel/base/Json.hpp"
#include "ostrel/base/Text.hpp"

#include <optional>

namespace pelorin {

namespace {

// A failure message longer than this is not shown; the status message stands in for it.
constexpr std::size_t longestShownMessage = 120;

// The "error" text of a failure body: a JSON object whose other keys are ignored.
std::optional<std::string> failureText(std::string_view body) {
  try {
    const ostrel::JsonDocument document(body);
    return document.root().asObject().requireString("error");
  } catch (const ostrel::JsonError&) {
    return std::nullopt;
  }
}

} // namespace

std::string AccountResponseError::statusMessage(int status) {
  return "请求失败（" + std::to_string(status) + "）";
}

AccountResponseError AccountResponseError::fromReply(int status, std::string_view body) {
  if (status >= 400 && status <= 499) {
    const std::optional<std::string> text = failureText(body);
    if (text && !text->empty() && ostrel::Text::characterCount(*text) <= longestShownMessage) {
      return AccountResponseError(status, *text);
    }
  }
  return AccountResponseError(status, statusMessage(status));
}

} // namespace pelorin
