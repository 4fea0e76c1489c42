#pragma once

// The object storage behind presigned upload addresses. An address is
// "https://<storage host>/<key>?expires=<ms>&signature=<hex>", where the signature is the
// HMAC-SHA-256, under a secret of the data folder, of "PUT", the host, the path and the expiry
// (one per line). A PUT to a valid, unexpired address with a JPEG body ("image/jpeg", at most
// `maxUpload` bytes and 100 megapixels) stores it as a private object under the key.
//
// The address of an upload attempt (store/Uploads.hpp) also binds the attempt: it carries
// "&size=<bytes>", the size the attempt declared, as a fifth line of the signed text, and may
// lie on an image host. Its PUT must carry exactly that many bytes (else 400), is refused once
// the attempt is confirmed (409), and marks the attempt transferred; a repeat before the
// confirmation replaces the bytes.

#include "standin/base/Clock.hpp"
#include "standin/http/Message.hpp"
#include "standin/store/Store.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// Above the largest photo the client uploads (104,857,600 bytes).
inline constexpr std::size_t maxUpload = 112u << 20;

class StorageHost {
public:
  StorageHost(Store& store, std::string host, Millis lifetime);

  // A presigned PUT address for `key` on the storage host, valid for the configured lifetime.
  // Throws StandinError for a key the stand-in does not store.
  std::string presign(std::string_view key) const;
  // The address of the upload attempt of `key`, declaring `size` bytes, on `host` (the storage
  // host or an image host).
  std::string presignAttempt(std::string_view key, std::int64_t size, std::string_view host) const;
  Reply serve(const Request& request) const;

  // A test rule: the next `count` addresses are expired when made.
  void expireNext(int count) { expireNext_ = count; }

private:
  std::string signature(std::string_view host, std::string_view path, std::string_view expires,
                        std::optional<std::string_view> size = std::nullopt) const;
  std::string expiry() const;
  // The PUT of an attempt's address, its signature checked.
  Reply serveAttempt(const Request& request, std::string_view key, std::int64_t size,
                     bool expired) const;

  Store& store_;
  std::string host_;
  Millis lifetime_;
  std::string secret_;
  mutable std::atomic<int> expireNext_{0};
};

} // namespace standin
