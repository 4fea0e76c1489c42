#pragma once

// Where the cloud service is and how the client may reach it: the base address, the image hosts,
// the object storage's host suffix, the certificate authorities trusted besides the system's own,
// the transfer timeout and the bundle identifier that names the keychain item. The application
// takes the build's values (the CMake cache, through the generated ServiceConfig.hpp); tests
// pass their own, with the run's authority and short timeouts.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>

namespace pelorin {

struct ServiceSettings {
  // An HTTPS origin: scheme and host only, no port, path or trailing slash, so that appending a
  // path that begins with "/" gives a well-formed address.
  QUrl baseUrl;
  QString imageHost1;
  QString imageHost2;
  // Presigned upload addresses lie on hosts ending with this (it begins with a dot).
  QString storageHostSuffix;
  // Trusted for the service besides the system's authorities.
  QList<QSslCertificate> extraAuthorities;
  // How long a transfer may go without any bytes moving before it fails.
  std::chrono::milliseconds transferTimeout{std::chrono::seconds(30)};
  QString bundleId;

  // The build's service (the CMake cache values).
  static ServiceSettings fromBuild();

  // The base address as text ("https://api.example.com"), which also names the keychain item.
  QString baseText() const { return baseUrl.toString(QUrl::FullyEncoded); }
  // The keychain item's service attribute: the bundle identifier followed by ".session".
  QString keychainService() const { return bundleId + QStringLiteral(".session"); }
};

} // namespace pelorin
