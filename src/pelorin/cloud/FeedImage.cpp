#include "pelorin/cloud/FeedImage.hpp"

#include "pelorin/cloud/ServiceHosts.hpp"

#include <algorithm>
#include <array>

namespace pelorin {

namespace {

constexpr std::string_view httpsPrefix = "https://";

// The part of an address text before its query or fragment.
std::string_view beforeQuery(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '?' || text[i] == '#') {
      return text.substr(0, i);
    }
  }
  return text;
}

// True when the text, percent-decoded, holds "..": "%2e%2e" and ".%2E" count.
bool holdsDotDot(std::string_view text) {
  return QByteArray::fromPercentEncoding(
             QByteArray(text.data(), static_cast<qsizetype>(text.size())))
      .contains("..");
}

// The service-host paths that serve pictures: "/api/files/…", or exactly
// "/api/photo-revisions/{revision}/file" (four pieces when split on "/", empty pieces dropped).
bool picturePath(std::string_view path) {
  if (path.starts_with("/api/files/")) {
    return true;
  }
  if (!path.starts_with("/api/photo-revisions/") || !path.ends_with("/file")) {
    return false;
  }
  std::size_t pieces = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    pieces += path[i] != '/' && (i == 0 || path[i - 1] == '/') ? 1 : 0;
  }
  return pieces == 4;
}

// The host of an absolute address text as written, when its scheme is exactly "https" and its
// authority is a bare host: no user or password ("@") and no port, not even an empty one (":").
// Nothing otherwise, "https:host/x" (no authority) included.
std::optional<std::string_view> writtenHttpsHost(std::string_view text) {
  if (!text.starts_with(httpsPrefix)) {
    return std::nullopt;
  }
  std::string_view authority = text.substr(httpsPrefix.size());
  authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
  if (authority.find_first_of("@:") != std::string_view::npos) {
    return std::nullopt;
  }
  return authority;
}

// What the vetting reads from a text before judging it.
struct Reading {
  // The host as written.
  std::string_view host;
  // The absolute address, fully encoded.
  QByteArray absolute;
  // The percent-decoded path of the absolute address.
  std::string_view path;
  // The text's own path, before resolving, holds "..", percent-decoded. (The path above is
  // judged for ".." after resolving.)
  bool dotDotAsWritten = false;
};

// The bytes of a plain address after its authority: letters, digits, "-_~=&" are ordinary;
// "/", "." and "?" are plain too but mark segments and the query; anything else is not plain.
enum class Byte : std::uint8_t { other, ordinary, slash, dot, question };

constexpr std::array<Byte, 256> byteKinds = [] {
  std::array<Byte, 256> table{};
  for (const char c : std::string_view("-_~=&")) {
    table[static_cast<unsigned char>(c)] = Byte::ordinary;
  }
  for (int c = 0; c < 26; ++c) {
    table['a' + c] = table['A' + c] = Byte::ordinary;
  }
  for (int c = 0; c < 10; ++c) {
    table['0' + c] = Byte::ordinary;
  }
  table['/'] = Byte::slash;
  table['.'] = Byte::dot;
  table['?'] = Byte::question;
  return table;
}();

Byte kindOf(char c) {
  return byteKinds[static_cast<unsigned char>(c)];
}

bool hostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Most addresses the service sends are plain: "https://host/path?query" with a lower-case host,
// or "/path?query", made only of letters, digits, "-._~" and "/?=&", with no dot segment. Qt
// reads such a text as itself (resolving and encoding change nothing), so it is read here
// without Qt, in one pass; nothing for any other text, which Qt reads.
std::optional<Reading> plainReading(std::string_view text, const ServiceHosts& hosts) {
  Reading reading;
  std::string_view rest = text;
  const bool relative = !text.starts_with(httpsPrefix);
  if (!relative) {
    const std::string_view authority = text.substr(httpsPrefix.size());
    const std::size_t end = authority.find('/');
    reading.host = authority.substr(0, std::min(end, authority.size()));
    if (end == std::string_view::npos || reading.host.empty() ||
        !std::all_of(reading.host.begin(), reading.host.end(), hostByte)) {
      return std::nullopt;
    }
    rest = authority.substr(end);
  } else if (text.starts_with('/')) {
    reading.host = hosts.serviceHost();
  } else {
    return std::nullopt;
  }
  // `rest` begins with "/". Its path (up to the query) may hold no "." or ".." segment; being
  // the same as written and resolved, the path is judged for ".." elsewhere in it afterwards.
  std::size_t pathEnd = 0;
  for (; pathEnd < rest.size(); ++pathEnd) {
    const Byte kind = kindOf(rest[pathEnd]);
    if (kind == Byte::ordinary || kind == Byte::slash) {
      continue;
    }
    if (kind != Byte::dot) {
      if (kind == Byte::other) {
        return std::nullopt;
      }
      break;
    }
    if (kindOf(rest[pathEnd - 1]) == Byte::slash) {
      const std::size_t after =
          pathEnd + 1 < rest.size() && rest[pathEnd + 1] == '.' ? pathEnd + 2 : pathEnd + 1;
      if (after == rest.size() || rest[after] == '/' || rest[after] == '?') {
        return std::nullopt;
      }
    }
  }
  for (std::size_t i = pathEnd; i < rest.size(); ++i) {
    if (kindOf(rest[i]) == Byte::other) {
      return std::nullopt;
    }
  }
  reading.path = rest.substr(0, pathEnd);

  const std::string_view prefix = relative ? hosts.baseText() : std::string_view();
  reading.absolute =
      QByteArray(static_cast<qsizetype>(prefix.size() + text.size()), Qt::Uninitialized);
  std::copy(prefix.begin(), prefix.end(), reading.absolute.data());
  std::copy(text.begin(), text.end(), reading.absolute.data() + prefix.size());
  return reading;
}

// Any other text, through Qt's strict reading and resolving; nothing when Qt refuses it or reads
// it otherwise than as written. `decodedPath` keeps the path that `Reading::path` views.
std::optional<Reading> qtReading(std::string_view text, const ServiceHosts& hosts,
                                 std::string& decodedPath) {
  const QUrl reference(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QUrl::StrictMode);
  if (!reference.isValid()) {
    return std::nullopt;
  }
  Reading reading;
  // A relative text lands on the service host; an absolute one names its own host, which is
  // judged as written. (A relative reference with a host of its own begins with "//".)
  reading.host = hosts.serviceHost();
  if (!reference.isRelative()) {
    const std::optional<std::string_view> written = writtenHttpsHost(text);
    if (!written) {
      return std::nullopt;
    }
    reading.host = *written;
  }
  const QUrl url = hosts.base().resolved(reference);
  if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.port() != -1 ||
      !url.userInfo().isEmpty() || url.host(QUrl::FullyEncoded).toStdString() != reading.host) {
    return std::nullopt;
  }
  reading.absolute = url.toEncoded(QUrl::FullyEncoded);
  // Resolving has removed dot segments that the text held; the service might not.
  reading.dotDotAsWritten = holdsDotDot(beforeQuery(text));
  decodedPath = url.path(QUrl::FullyDecoded).toStdString();
  reading.path = decodedPath;
  return reading;
}

} // namespace

std::optional<FeedImage> FeedImage::vetted(std::string_view text, bool privateFeed,
                                           const ServiceHosts& hosts) {
  if (text.empty() || text.starts_with("//") || text.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string decodedPath;
  std::optional<Reading> reading = plainReading(text, hosts);
  if (!reading) {
    reading = qtReading(text, hosts, decodedPath);
  }
  if (!reading || !hosts.allowed(reading->host)) {
    return std::nullopt;
  }
  if (reading->host != hosts.serviceHost()) {
    return FeedImage(std::move(reading->absolute), -1, false);
  }

  // On the service host the address is fetched through the service client, so its path must be
  // one of the picture paths both as sent and as the server will resolve it.
  const std::string_view base = hosts.baseText();
  const QByteArray& absolute = reading->absolute;
  if (reading->dotDotAsWritten || reading->path.find("..") != std::string_view::npos ||
      !picturePath(reading->path) ||
      !absolute.startsWith(QByteArrayView(base.data(), static_cast<qsizetype>(base.size()))) ||
      absolute.size() <= static_cast<qsizetype>(base.size()) ||
      absolute[static_cast<qsizetype>(base.size())] != '/') {
    return std::nullopt;
  }
  return FeedImage(std::move(reading->absolute), static_cast<qsizetype>(base.size()), privateFeed);
}

std::optional<QString> FeedImage::apiPath() const {
  if (apiFrom_ < 0) {
    return std::nullopt;
  }
  return QString::fromLatin1(QByteArrayView(address_).sliced(apiFrom_));
}

std::optional<QString> FeedImage::privatePath() const {
  return tokenNeeded_ ? apiPath() : std::nullopt;
}

} // namespace pelorin
