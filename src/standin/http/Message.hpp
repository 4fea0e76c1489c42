#pragma once

// A request as the stand-in's handlers see it, and the reply they give, free of the HTTP
// library: the HTTPS server fills the one and sends the other.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

struct Request {
  std::string method;
  // The Host header in lower case.
  std::string host;
  // The request target exactly as sent, and its parts before and after "?" (still encoded).
  std::string target;
  std::string path;
  std::string query;
  std::vector<Header> headers;
  std::string body;
  // The name the client asked for in the TLS handshake.
  std::string serverName;
  // The connection's TLS handshake resumed an earlier session.
  bool resumedSession = false;
  // The address the connection came from.
  std::string clientAddress;
  // Path parameters of the matched route ("{id}" → value).
  std::map<std::string, std::string, std::less<>> params;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
  std::size_t headerCount(std::string_view name) const;
  // The percent-decoded value of a query parameter.
  std::optional<std::string> queryValue(std::string_view name) const;
  std::string_view param(std::string_view name) const;
};

// How the reply's body goes over the wire.
enum class Delivery {
  Whole,
  // The full length is announced, half the body is sent, and the connection is dropped.
  CutMidway,
  // `hugeBytes` of filler are sent.
  Huge,
  // The same in chunks, without a Content-Length.
  HugeChunked,
  // The body is sent one byte every `trickleInterval`.
  Trickle,
};

struct Reply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<Header> headers;
  Delivery delivery = Delivery::Whole;
  std::size_t hugeBytes = 0;
  std::chrono::milliseconds trickleInterval{0};
  // The hostile rule that shaped this reply, for the journal.
  std::string hostile;
  // The journal entry of the exchange, for the notes on how the body went out.
  std::uint64_t journalSequence = 0;

  static Reply json(int status, std::string body);
  // {"error": message} with `status`.
  static Reply error(int status, std::string_view message);
  static Reply bytes(int status, std::string contentType, std::string body);
};

} // namespace standin
