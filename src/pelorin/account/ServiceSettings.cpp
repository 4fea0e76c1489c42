/*
 * Turns the build's constants into the settings the client uses; the transfer timeout is not among
 * them and keeps its default of 30 seconds.
 */
#include "pelorin/account/ServiceSettings.hpp"

#include "pelorin/account/ServiceConfig.hpp"

namespace pelorin {

namespace {

QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

ServiceSettings ServiceSettings::fromBuild() {
  ServiceSettings settings;
  // Strict parsing leaves a malformed address invalid instead of quietly repairing it.
  settings.baseUrl = QUrl(text(service::baseUrl), QUrl::StrictMode);
  settings.imageHost1 = text(service::imageHost1);
  settings.imageHost2 = text(service::imageHost2);
  settings.storageHostSuffix = text(service::storageHostSuffix);
  const std::string_view pem = service::extraAuthoritiesPem;
  // Without PEM text the list of extra authorities stays empty.
  if (!pem.empty()) {
    settings.extraAuthorities = QSslCertificate::fromData(
        QByteArray(pem.data(), static_cast<qsizetype>(pem.size())), QSsl::Pem);
  }
  settings.bundleId = text(service::bundleId);
  return settings;
}

} // namespace pelorin
