/*
 * Sorts hosts by exact name or storage suffix, and separately recognises image paths by prefix.
 */
#include "standin/http/Hosts.hpp"

namespace standin {

HostKind classifyHost(const HostNames& names, std::string_view host) {
  if (host == names.service) {
    return HostKind::Service;
  }
  if (host == names.image1 || host == names.image2) {
    return HostKind::Image;
  }
  // The size check rejects the bare suffix: something must stand before it.
  if (host.size() > names.storageSuffix.size() && host.ends_with(names.storageSuffix)) {
    return HostKind::Storage;
  }
  return HostKind::Unknown;
}

bool isImageFamilyPath(std::string_view path) {
  return path.starts_with("/api/files/") || path.starts_with("/api/photo-revisions/");
}

} // namespace standin
