#include "pelorin/cloud/ServiceHosts.hpp"

namespace pelorin {

ServiceHosts::ServiceHosts(QString baseText, QString imageHost1, QString imageHost2)
    : baseText_(std::move(baseText)), base_(baseText_, QUrl::StrictMode),
      imageHost1_(std::move(imageHost1)), imageHost2_(std::move(imageHost2)) {
  // The origin's host is what follows "scheme://"; the base has no port, path or user.
  const qsizetype start = baseText_.indexOf(QStringLiteral("://"));
  if (start >= 0) {
    serviceHost_ = baseText_.mid(start + 3);
  }
}

bool ServiceHosts::allowed(QStringView host) const {
  // An unset image host (an empty name) allows nothing.
  return !host.isEmpty() && (host == serviceHost_ || host == imageHost1_ || host == imageHost2_);
}

} // namespace pelorin
