/*
 * Turns Qt's upload byte counts into whole percents for a callback: the signal hooked up by
 * watch() runs through sent() and percent() to the callback, while prepare() only touches the
 * request.
 */
#include "pelorin/account/NoRedirects.hpp"

#include <QNetworkReply>
#include <algorithm>
#include <cmath>

namespace pelorin {

void NoRedirects::prepare(QNetworkRequest& request) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
}

std::optional<int> NoRedirects::percent(qint64 sent, qint64 expected) {
  if (expected <= 0) {
    return std::nullopt;
  }
  const double ratio = static_cast<double>(sent) / static_cast<double>(expected);
  // Truncated, so 999 of 1000 bytes still reports 99; 100 needs sent to reach expected.
  const double share = ratio >= 0 ? std::min(ratio, 1.0) * 100.0 : 0.0;
  return static_cast<int>(std::trunc(share));
}

void NoRedirects::sent(qint64 sent, qint64 expected) const {
  if (!progress_) {
    return;
  }
  if (const std::optional<int> share = percent(sent, expected)) {
    progress_(*share);
  }
}

void NoRedirects::watch(QNetworkReply& reply) const {
  if (!progress_) {
    return;
  }
  // The connection copies the callback, so this object may be a temporary, as in
  // NetworkTransport::send.
  QObject::connect(&reply, &QNetworkReply::uploadProgress, &reply,
                   [progress = progress_](qint64 sent, qint64 expected) {
                     NoRedirects(progress).sent(sent, expected);
                   });
}

} // namespace pelorin
