#pragma once

// The error of the cloud features, and of the account's lists that act on cloud records: one
// final, user-facing sentence ("无效的云端记录"), which views show unchanged.

#include <exception>
#include <string>

namespace pelorin {

class CloudFailure : public std::exception {
public:
  explicit CloudFailure(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }

  std::string message;
};

} // namespace pelorin
