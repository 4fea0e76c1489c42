/*
 * Sends one HTTP request at a time and blocks until it ends, turning Qt's asynchronous reply into
 * a plain value. The header builders make lists that callers pass to send, which applies them to
 * the request, waits in a local event loop and copies the outcome out before deleting the reply. A
 * failed transfer is not thrown but reported in the result's error fields. Qt needs an application
 * object to exist for the loop to run.
 */
#include "support/HttpProbe.hpp"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace support {

// Header names compare without regard to case, as HTTP requires. The first match wins, and a
// missing header gives an empty array.
QByteArray ProbeReply::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      return value;
    }
  }
  return {};
}

HttpProbe::HttpProbe(std::optional<QSslCertificate> authority, int timeoutMs)
    : authority_(std::move(authority)), timeoutMs_(timeoutMs) {
  manager_.setCookieJar(nullptr);
}

ProbeReply HttpProbe::send(const QByteArray& method, const QString& url, const RawHeaders& headers,
                           const QByteArray& body) {
  QNetworkRequest request{QUrl(url)};
  // A redirect comes back as it is, with its 3xx status and Location header, so a test can check
  // it.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // The loop below has no deadline of its own. It relies on this timeout to abort a stalled
  // transfer, which also emits finished.
  request.setTransferTimeout(timeoutMs_);
  if (authority_) {
    auto configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default list instead of adding to it, so the system's authorities no longer
    // count.
    configuration.setCaCertificates({*authority_});
    request.setSslConfiguration(configuration);
  }
  for (const auto& [name, value] : headers) {
    request.setRawHeader(name, value);
  }
  QNetworkReply* reply = manager_.sendCustomRequest(request, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply has already finished, its signal will not come again and the loop would never
  // quit.
  if (!reply->isFinished()) {
    loop.exec();
  }
  ProbeReply result;
  // Without an HTTP answer, as after a failed TLS handshake, the attribute is unset and the status
  // becomes 0.
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->isOpen()) {
    result.body = reply->readAll();
  }
  result.error = reply->error();
  result.errorText = reply->errorString();
  result.headers = reply->rawHeaderPairs();
  delete reply;
  return result;
}

namespace {

// An empty token means an anonymous request: no Authorization header is added, rather than one
// with an empty bearer value.
RawHeaders withToken(RawHeaders headers, const QByteArray& token) {
  if (!token.isEmpty()) {
    headers.append(QPair<QByteArray, QByteArray>("Authorization", "Bearer " + token));
  }
  return headers;
}

} // namespace

RawHeaders jsonHeaders(const QByteArray& token) {
  return withToken({{"Accept", "application/json"}}, token);
}

RawHeaders imageHeaders(const QByteArray& token) {
  return withToken({{"Accept", "image/*"}, {"Sec-Fetch-Mode", "same-origin"}}, token);
}

RawHeaders writeHeaders(const QByteArray& token) {
  auto headers = jsonHeaders(token);
  headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
  return headers;
}

} // namespace support
