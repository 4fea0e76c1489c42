#pragma once

// The transport of the service client: it sends one request and returns the answer's status and
// body, or fails. `Account` composes every request (address, headers, method, body) and
// interprets every answer; the transport only moves bytes, under the limits the call chose. The
// application's transport is NetworkTransport (Qt's network stack); the seam lets the account be
// built over another.

#include "ostrel/base/Error.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <exception>
#include <optional>

namespace pelorin {

// What one call may take: the largest body it accepts and the longest it may last in all. The
// transfer timeout of the service settings measures inactivity only, so a server trickling
// bytes would keep a call alive for ever without the deadline.
struct CallLimits {
  // No answer body is ever accepted beyond this, whatever a call asks for.
  static constexpr qint64 largestBody = qint64{256} << 20;

  qint64 maxBytes = qint64{8} << 20;
  std::chrono::milliseconds deadline{std::chrono::minutes(2)};

  // A JSON answer: a few MiB within two minutes.
  static CallLimits json() { return {}; }
  // A download of up to `maxBytes` (at most 256 MiB): two minutes plus one second for every
  // 256 KiB it may carry.
  static CallLimits download(qint64 maxBytes);
};

struct ServiceRequest {
  QUrl url;
  // "GET", or the method of a request with a body.
  QByteArray method = "GET";
  QList<QPair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> body;
  CallLimits limits;
  // Cancelling it aborts the transfer; the send then ends with ostrel::Cancelled.
  ostrel::CancelToken token;
};

struct ServiceResponse {
  int status = 0;
  QByteArray body;
};

// A transfer that gave no HTTP answer: it timed out (no bytes moved for the transfer timeout, or
// the call's deadline passed), or it failed otherwise (no connection, unknown host, a TLS
// failure, a body cut short or over the call's limit, an answer that is not HTTP).
class TransportFailure : public std::exception {
public:
  enum class Kind { timedOut, failed };

  explicit TransportFailure(Kind kind) : kind(kind) {}
  const char* what() const noexcept override {
    return kind == Kind::timedOut ? "timed out" : "transfer failed";
  }

  Kind kind;
};

class ServiceTransport {
public:
  virtual ~ServiceTransport() = default;

  // Sends `request` once. An answer that carries an HTTP status is returned, whatever the status;
  // otherwise it throws TransportFailure, or ostrel::Cancelled when the request's token was
  // cancelled (also when the transport goes away first).
  virtual QCoro::Task<ServiceResponse> send(ServiceRequest request) = 0;
};

} // namespace pelorin
