#pragma once

// Where the cloud's pictures may come from: the service's base address (which relative image
// addresses resolve against, and which public links are built on) and the two image hosts. The
// application makes it from its service settings (`baseText()`, `imageHost1`, `imageHost2`);
// tests make their own to pin the names. Immutable; usable from any thread.

#include <QString>
#include <QUrl>

namespace pelorin {

class ServiceHosts {
public:
  // `baseText` is an HTTPS origin as text ("https://api.example.com": no port, path or trailing
  // slash); the image hosts are bare host names.
  ServiceHosts(QString baseText, QString imageHost1, QString imageHost2);

  // The base address as text, exactly as service-host image addresses begin.
  const QString& baseText() const { return baseText_; }
  const QUrl& base() const { return base_; }
  // The host of the base address as written there.
  const QString& serviceHost() const { return serviceHost_; }
  // True when `host`, as written, names the service host or one of the image hosts.
  bool allowed(QStringView host) const;

private:
  QString baseText_;
  QUrl base_;
  QString serviceHost_;
  QString imageHost1_;
  QString imageHost2_;
};

} // namespace pelorin
