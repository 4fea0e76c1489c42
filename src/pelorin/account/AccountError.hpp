#pragma once

// The error of the service client and the signed-in session: one final, user-facing sentence
// that views show unchanged.

#include <exception>
#include <string>

namespace pelorin {

class AccountError : public std::exception {
public:
  explicit AccountError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
};

} // namespace pelorin
