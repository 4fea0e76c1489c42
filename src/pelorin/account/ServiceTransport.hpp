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
#include <QTemporaryFile>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

// What one call may take: the largest body it accepts, the longest it may last in all, and
// whether its body goes to a temporary file instead of memory. The transfer timeout of the
// service settings measures inactivity only, so a server trickling bytes would keep a call alive
// for ever without the deadline.
struct CallLimits {
  // No answer body is ever held in memory beyond this, whatever a call asks for.
  static constexpr qint64 largestBody = qint64{256} << 20;
  // Nor written to a file beyond this.
  static constexpr qint64 largestFile = qint64{4} << 30;

  qint64 maxBytes = qint64{8} << 20;
  // Zero: no overall deadline, only the transfer timeout's limit on inactivity.
  std::chrono::milliseconds deadline{std::chrono::minutes(2)};
  // A 2xx answer's body is streamed to a temporary file (ServiceResponse::file); the body of any
  // other answer stays in memory, within the limit of a JSON answer.
  bool bodyToFile = false;

  // A JSON answer: a few MiB within two minutes.
  static CallLimits json() { return {}; }
  // A download of up to `maxBytes` (at most 256 MiB): two minutes plus one second for every
  // 256 KiB it may carry.
  static CallLimits download(qint64 maxBytes);
  // A photo's original: up to 4 GiB into a temporary file, for as long as bytes keep coming.
  // Originals (large TIFFs, panoramas) on a slow link take longer than any deadline a size
  // could give, so only a stalled transfer fails.
  static CallLimits original();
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
  // Told the whole percent of the body sent so far, on the transport's thread, as it rises; for
  // the upload of a photo. None: nothing is reported.
  std::function<void(int percent)> progress;
};

struct ServiceResponse {
  int status = 0;
  // Empty when the body went to `file`.
  QByteArray body;
  // The whole body of a 2xx answer to a call with `bodyToFile`, closed; removed with its last
  // owner.
  std::shared_ptr<QTemporaryFile> file;
};

// A transfer that gave no HTTP answer: it timed out (no bytes moved for the transfer timeout, or
// the call's deadline passed), its body could not be written to its file (the disk is full), or
// it failed otherwise (no connection, unknown host, a TLS failure, a body cut short or over the
// call's limit, an answer that is not HTTP).
class TransportFailure : public std::exception {
public:
  enum class Kind { timedOut, unwritable, failed };

  explicit TransportFailure(Kind kind) : kind(kind) {}
  const char* what() const noexcept override {
    return kind == Kind::timedOut     ? "timed out"
           : kind == Kind::unwritable ? "body not written"
                                      : "transfer failed";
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
