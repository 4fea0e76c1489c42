#pragma once

// The object storage behind presigned upload addresses. An address is
// "https://<storage host>/<key>?expires=<ms>&signature=<hex>", where the signature is the
// HMAC-SHA-256, under a secret of the data folder, of "PUT", the host, the path and the expiry
// (one per line). A PUT to a valid, unexpired address with a JPEG body ("image/jpeg", at most
// 50 MiB and 100 megapixels) stores it as a private object under the key.

#include "standin/base/Clock.hpp"
#include "standin/http/Message.hpp"
#include "standin/store/Store.hpp"

#include <string>
#include <string_view>

namespace standin {

inline constexpr std::size_t maxUpload = 50u << 20;

class StorageHost {
public:
  StorageHost(Store& store, std::string host, Millis lifetime);

  // A presigned PUT address for `key` on the storage host, valid for the configured lifetime.
  // Throws StandinError for a key the stand-in does not store.
  std::string presign(std::string_view key) const;
  Reply serve(const Request& request) const;

private:
  std::string signature(std::string_view host, std::string_view path,
                        std::string_view expires) const;

  Store& store_;
  std::string host_;
  Millis lifetime_;
  std::string secret_;
};

} // namespace standin
