#pragma once

// A remote image address of the cloud that has been vetted: an HTTPS address on the service host
// or on one of the two image hosts, and nothing else. Every image address the service sends
// becomes a FeedImage before anything loads it; an address that fails vetting simply does not
// become one.
//
// Immutable; usable from any thread. Equal and hashed over its address and its service path with
// the token rule, so pages can key their caches by it.

#include "ostrel/base/Error.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string_view>

namespace pelorin {

class Account;
class ServiceHosts;

class FeedImage {
public:
  // Vets `text` (UTF-8; absolute, or relative to the service's base address) against `hosts`:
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
  static std::optional<FeedImage> vetted(std::string_view text, bool privateFeed,
                                         const ServiceHosts& hosts);

  // The absolute address, fully encoded (ASCII); also the key of decoded images in the caches.
  const QByteArray& address() const { return address_; }
  QUrl url() const { return QUrl::fromEncoded(address_, QUrl::StrictMode); }
  // For a service-host address: its path with its query (the absolute text without the base
  // address's text), to be fetched through the service client. Absent on the image hosts.
  std::optional<QString> apiPath() const;
  // `apiPath` when the address was vetted for a private feed: the fetch then carries the
  // sign-in token. Absent otherwise.
  std::optional<QString> privatePath() const;

  // Downloads the picture and decodes it, its long side at most `pixels` (FeedImageLoad.cpp):
  //  - a service-host address through the account's client, as a GET that carries the token
  //    exactly when the address was vetted for a private feed; the client's errors unchanged;
  //  - any other address through the account's image transport, never with the token: the
  //    answer must be a 200 (a redirect is the answer, never followed), else RemoteImageError
  //    badServerResponse; the transport's failures unchanged.
  // Both take at most maxDownloadBytes. Then, unless `token` was cancelled meanwhile (Cancelled),
  // the bytes are decoded on the decoders' pool (decodeRemoteImage). The image is copied into
  // the coroutine, so it may go at once; `account` must outlive the load. GUI thread.
  QCoro::Task<QImage> load(Account& account, int pixels, ostrel::CancelToken token = {}) const;

  // The largest download of one picture: beyond the originals the service keeps.
  static constexpr qint64 maxDownloadBytes = qint64{64} << 20;

  bool operator==(const FeedImage&) const = default;
  friend size_t qHash(const FeedImage& image, size_t seed = 0) noexcept {
    return qHashMulti(seed, image.address_, image.apiFrom_, image.tokenNeeded_);
  }

private:
  FeedImage(QByteArray address, qsizetype apiFrom, bool tokenNeeded)
      : address_(std::move(address)), apiFrom_(apiFrom), tokenNeeded_(tokenNeeded) {}

  QByteArray address_;
  // Where the service path begins in `address_`; -1 for an image-host address.
  qsizetype apiFrom_ = -1;
  // A service path vetted for a private feed.
  bool tokenNeeded_ = false;
};

} // namespace pelorin

template <> struct std::hash<pelorin::FeedImage> {
  std::size_t operator()(const pelorin::FeedImage& image) const noexcept { return qHash(image); }
};
