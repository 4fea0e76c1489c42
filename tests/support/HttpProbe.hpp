#pragma once

// The client's HTTP stack, QNetworkAccessManager, set up as the service client will be: no
// redirects followed, no cookies, no cache, TLS errors never ignored, a transfer timeout. Tests
// send real requests through it and wait for the answer in a local event loop; the timeout
// bounds every wait.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <optional>

namespace support {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

struct ProbeReply {
  int status = 0;
  QByteArray body;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QString errorText;
  RawHeaders headers;

  QByteArray header(const QByteArray& name) const;
};

class HttpProbe {
public:
  // Trusts `authority` only, or the system's authorities when none is given. The timeout only
  // guards against a hang: a loaded machine may take seconds to make a picture variant.
  explicit HttpProbe(std::optional<QSslCertificate> authority, int timeoutMs = 60000);

  ProbeReply send(const QByteArray& method, const QString& url, const RawHeaders& headers = {},
                  const QByteArray& body = {});
  ProbeReply get(const QString& url, const RawHeaders& headers = {}) {
    return send("GET", url, headers);
  }

private:
  QNetworkAccessManager manager_;
  std::optional<QSslCertificate> authority_;
  int timeoutMs_;
};

// The headers the service client sends with a JSON read ("Accept: application/json"), with a
// bearer token when one is given.
RawHeaders jsonHeaders(const QByteArray& token = {});
// The headers of a JSON write: the read headers and "Content-Type: application/json".
RawHeaders writeHeaders(const QByteArray& token = {});
// The headers the service client sends for a picture on the service host ("Accept: image/*",
// "Sec-Fetch-Mode: same-origin"), with a bearer token when one is given.
RawHeaders imageHeaders(const QByteArray& token = {});

} // namespace support
