#pragma once

// Where the cloud's pictures may come from: the service's base address (which relative image
// addresses resolve against, and which public links are built on) and the two image hosts. The
// application makes it from its service settings (`baseText()`, `imageHost1`, `imageHost2`);
// tests make their own to pin the names. Immutable; usable from any thread.

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

namespace pelorin {

struct ServiceSettings;

class ServiceHosts {
public:
  // `baseText` is an HTTPS origin as text ("https://api.example.com": no port, path or trailing
  // slash); the image hosts are bare host names.
  ServiceHosts(const QString& baseText, const QString& imageHost1, const QString& imageHost2);
  // The hosts of a service's settings.
  static ServiceHosts of(const ServiceSettings& settings);

  // The base address as text, exactly as service-host image addresses begin.
  std::string_view baseText() const { return baseText_; }
  const QString& baseQText() const { return baseQText_; }
  const QUrl& base() const { return base_; }
  // The host of the base address as written there.
  std::string_view serviceHost() const { return serviceHost_; }
  // True when `host`, as written, names the service host or one of the image hosts.
  bool allowed(std::string_view host) const;

private:
  std::string baseText_;
  QString baseQText_;
  QUrl base_;
  std::string serviceHost_;
  std::string imageHost1_;
  std::string imageHost2_;
};

} // namespace pelorin
