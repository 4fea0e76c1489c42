#pragma once

// The errors of the service client and the signed-in session. Each carries its final,
// user-facing sentence, which views show unchanged; there are no error codes.
//
//   AccountError          a failure of the client or the session ("请先登录", "连接超时，请重试")
//   AccountResponseError  a service answer with an unexpected HTTP status; callers may branch on
//                         `status` (404, for instance) and pass the same error on
//
// A response error is an account error too, so a caller that only shows the message catches
// AccountError alone. A response error's message may be the service's own text: views show every
// message as plain text, never as markup.

#include <exception>
#include <string>
#include <string_view>

namespace pelorin {

class AccountError : public std::exception {
public:
  explicit AccountError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
};

class AccountResponseError : public AccountError {
public:
  AccountResponseError(int status, std::string message)
      : AccountError(std::move(message)), status(status) {}

  // The error of an answer with `status` and `body`: the body's "error" text when the status is
  // 400 to 499 and the body is a JSON object whose "error" is a text of 1 to 120 characters
  // (user-perceived characters); otherwise the generic status message.
  static AccountResponseError fromReply(int status, std::string_view body);
  // "请求失败（404）": the message of a status the service did not explain.
  static std::string statusMessage(int status);

  int status;
};

} // namespace pelorin
