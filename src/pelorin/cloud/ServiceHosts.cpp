#include "pelorin/cloud/ServiceHosts.hpp"

#include "pelorin/account/ServiceSettings.hpp"

namespace pelorin {

ServiceHosts ServiceHosts::of(const ServiceSettings& settings) {
  return ServiceHosts(settings.baseText(), settings.imageHost1, settings.imageHost2);
}

ServiceHosts::ServiceHosts(const QString& baseText, const QString& imageHost1,
                           const QString& imageHost2)
    : baseText_(baseText.toStdString()), baseQText_(baseText), base_(baseText, QUrl::StrictMode),
      imageHost1_(imageHost1.toStdString()), imageHost2_(imageHost2.toStdString()) {
  // The origin's host is what follows "scheme://"; the base has no port, path or user.
  const std::size_t start = baseText_.find("://");
  if (start != std::string::npos) {
    serviceHost_ = baseText_.substr(start + 3);
  }
}

bool ServiceHosts::allowed(std::string_view host) const {
  // An unset image host (an empty name) allows nothing.
  return !host.empty() && (host == serviceHost_ || host == imageHost1_ || host == imageHost2_);
}

} // namespace pelorin
