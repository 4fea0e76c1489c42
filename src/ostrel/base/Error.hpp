#pragma once

#include <exception>
#include <stop_token>
#include <string>

namespace ostrel {

// The error of the core library: one final, user-facing sentence that views show unchanged.
class OstrelError : public std::exception {
public:
  explicit OstrelError(std::string message) : message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
  bool operator==(const OstrelError& other) const { return message == other.message; }

  std::string message;
};

// Thrown when a long operation notices that it was cancelled. It is never shown to the user.
class Cancelled : public std::exception {
public:
  const char* what() const noexcept override { return "cancelled"; }
};

// Handed down into long operations; they call check() between items.
class CancelToken {
public:
  CancelToken() = default;
  explicit CancelToken(std::stop_token token) : token_(std::move(token)) {}

  bool cancelled() const { return token_.stop_requested(); }
  // The underlying token, for waits that must end early on cancellation (a std::stop_callback).
  const std::stop_token& stopToken() const { return token_; }
  void check() const {
    if (cancelled()) {
      throw Cancelled();
    }
  }

private:
  std::stop_token token_;
};

} // namespace ostrel
