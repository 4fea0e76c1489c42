#pragma once

// A remote image address of the cloud that has been vetted: an HTTPS address on the service host
// or on one of the two image hosts, and nothing else. Every image address the service sends
// becomes a FeedImage before anything loads it; an address that fails vetting simply does not
// become one.
//
// Immutable; usable from any thread. Equal and hashed over all three fields, so pages can key
// their caches by it.

#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace pelorin {

class ServiceHosts;

class FeedImage {
public:
  // Vets `text` (absolute, or relative to the service's base address) against `hosts`:
  //  1. not empty, not beginning with "//", no backslash;
  //  2. a valid address (strictly parsed), taken in its absolute form against the base;
  //  3. scheme exactly "https", with a host and no user, password or port: the authority as
  //     written holds no "@" and no ":" at all (Qt reports "https://@host" as having no user and
  //     "host:" as having no port);
  //  4. the host, exactly as written (Qt lower-cases hosts), is the service host or an image host;
  //  5. on the service host, the path may not hold "..", percent-decoded, neither as written nor
  //     after resolving (Qt's resolving removes dot segments, even "%2e%2e"), and must be either
  //     "/api/files/…" or exactly "/api/photo-revisions/{revision}/file".
  // Nothing when any step fails. Image-host paths are not inspected.
  static std::optional<FeedImage> vetted(const QString& text, bool privateFeed,
                                         const ServiceHosts& hosts);

  // The absolute address; also the key of decoded images in the caches.
  const QUrl& url() const { return url_; }
  // For a service-host address: its path with its query (the absolute text without the base
  // address's text), to be fetched through the service client. Absent on the image hosts.
  const std::optional<QString>& apiPath() const { return apiPath_; }
  // `apiPath` when the address was vetted for a private feed: the fetch then carries the
  // sign-in token. Absent otherwise.
  const std::optional<QString>& privatePath() const { return privatePath_; }

  bool operator==(const FeedImage&) const = default;

private:
  FeedImage(QUrl url, std::optional<QString> apiPath, std::optional<QString> privatePath)
      : url_(std::move(url)), apiPath_(std::move(apiPath)), privatePath_(std::move(privatePath)) {}

  QUrl url_;
  std::optional<QString> apiPath_;
  std::optional<QString> privatePath_;
};

size_t qHash(const FeedImage& image, size_t seed = 0) noexcept;

} // namespace pelorin

template <> struct std::hash<pelorin::FeedImage> {
  std::size_t operator()(const pelorin::FeedImage& image) const noexcept {
    return pelorin::qHash(image);
  }
};
