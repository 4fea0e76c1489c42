#include "pelorin/cloud/FeedImage.hpp"

#include "pelorin/cloud/ServiceHosts.hpp"

namespace pelorin {

namespace {

// The part of an address text before its query or fragment.
QStringView beforeQuery(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'?' || text[i] == u'#') {
      return text.first(i);
    }
  }
  return text;
}

// True when the text, percent-decoded, holds "..": "%2e%2e" and ".%2E" count.
bool holdsDotDot(QStringView text) {
  return QByteArray::fromPercentEncoding(text.toUtf8()).contains("..");
}

// The host of an absolute address text as written, when its scheme is exactly "https" and its
// authority is a bare host: no user or password ("@") and no port, not even an empty one (":").
// Nothing otherwise, "https:host/x" (no authority) included.
std::optional<QStringView> writtenHttpsHost(QStringView text) {
  static constexpr QStringView prefix = u"https://";
  if (!text.startsWith(prefix)) {
    return std::nullopt;
  }
  QStringView authority = text.sliced(prefix.size());
  for (qsizetype i = 0; i < authority.size(); ++i) {
    if (authority[i] == u'/' || authority[i] == u'?' || authority[i] == u'#') {
      authority.truncate(i);
      break;
    }
  }
  if (authority.contains(u'@') || authority.contains(u':')) {
    return std::nullopt;
  }
  return authority;
}

// The service-host paths that serve pictures: "/api/files/…", or exactly
// "/api/photo-revisions/{revision}/file" (four pieces when split on "/", empty pieces dropped).
bool picturePath(const QString& path) {
  if (path.startsWith(QStringLiteral("/api/files/"))) {
    return true;
  }
  if (!path.startsWith(QStringLiteral("/api/photo-revisions/")) ||
      !path.endsWith(QStringLiteral("/file"))) {
    return false;
  }
  return path.split(u'/', Qt::SkipEmptyParts).size() == 4;
}

} // namespace

std::optional<FeedImage> FeedImage::vetted(const QString& text, bool privateFeed,
                                           const ServiceHosts& hosts) {
  if (text.isEmpty() || text.startsWith(QStringLiteral("//")) || text.contains(u'\\')) {
    return std::nullopt;
  }
  const QUrl reference(text, QUrl::StrictMode);
  if (!reference.isValid()) {
    return std::nullopt;
  }
  // A relative text lands on the service host; an absolute one names its own host, which is
  // judged as written. (A relative reference with a host of its own begins with "//".)
  QStringView host = hosts.serviceHost();
  if (!reference.isRelative()) {
    const std::optional<QStringView> written = writtenHttpsHost(text);
    if (!written) {
      return std::nullopt;
    }
    host = *written;
  }
  if (!hosts.allowed(host)) {
    return std::nullopt;
  }
  // Qt's own reading of the address must agree with the text as written.
  QUrl url = hosts.base().resolved(reference);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.port() != -1 ||
      !url.userInfo().isEmpty() || url.host(QUrl::FullyEncoded) != host) {
    return std::nullopt;
  }
  if (host != hosts.serviceHost()) {
    return FeedImage(std::move(url), std::nullopt, std::nullopt);
  }

  // On the service host the address is fetched through the service client, so its path must be
  // one of the picture paths both as sent and as the server will resolve it.
  const QString absolute = url.toString(QUrl::FullyEncoded);
  const QString path = url.path(QUrl::FullyDecoded);
  if (holdsDotDot(beforeQuery(text)) || holdsDotDot(url.path(QUrl::FullyEncoded)) ||
      !picturePath(path) || !absolute.startsWith(hosts.baseText()) ||
      !absolute.sliced(hosts.baseText().size()).startsWith(u'/')) {
    return std::nullopt;
  }
  QString apiPath = absolute.sliced(hosts.baseText().size());
  std::optional<QString> privatePath;
  if (privateFeed) {
    privatePath = apiPath;
  }
  return FeedImage(std::move(url), std::move(apiPath), std::move(privatePath));
}

size_t qHash(const FeedImage& image, size_t seed) noexcept {
  const auto optionalHash = [](const std::optional<QString>& text, size_t seed) {
    return text ? ::qHash(*text, seed) : ::qHash(-1, seed);
  };
  return qHashMulti(seed, image.url(), optionalHash(image.apiPath(), seed),
                    optionalHash(image.privatePath(), seed));
}

} // namespace pelorin
