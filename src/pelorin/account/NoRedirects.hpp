#pragma once

// The rules every network call of the program follows about redirects and upload progress: the
// service client, the download of remote images and the upload transfer each prepare their
// request with NoRedirects and, for an upload, report its progress through it.
//
// A redirect is never followed: the redirect answer itself is the result (Qt follows redirects
// by default; the manual policy turns that off per request).
//
// Progress is reported in whole percent, from the bytes sent so far and the bytes expected.
// `sent` is const and keeps no state, so it may be called from any thread; the callback it calls
// must then be safe there too.

#include <QNetworkRequest>
#include <functional>
#include <optional>

class QNetworkReply;

namespace pelorin {

class NoRedirects {
public:
  using ProgressCallback = std::function<void(int percent)>;

  explicit NoRedirects(ProgressCallback progress = {}) : progress_(std::move(progress)) {}

  // Sets the manual redirect policy on `request`.
  static void prepare(QNetworkRequest& request);

  // The whole percent of `sent` of `expected` bytes: nothing when nothing is expected (0 or less);
  // otherwise min(sent / expected, 1) × 100 truncated toward zero, 0 for a negative ratio.
  static std::optional<int> percent(qint64 sent, qint64 expected);

  // Tells the callback (if any) the percent of `sent` of `expected` bytes.
  void sent(qint64 sent, qint64 expected) const;

  // Reports the upload progress of `reply` through this object's callback.
  void watch(QNetworkReply& reply) const;

private:
  ProgressCallback progress_;
};

} // namespace pelorin
