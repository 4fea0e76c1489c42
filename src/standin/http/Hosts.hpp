#pragma once

// Which of the service's kinds of host a request is addressed to.

#include "standin/Config.hpp"

#include <string_view>

namespace standin {

enum class HostKind { Service, Image, Storage, Unknown };

// The kind of `host` (the Host header, in lower case, without a port).
HostKind classifyHost(const HostNames& names, std::string_view host);

// True for a path of the image family, which delivers images rather than JSON: the paths that
// begin "/api/files/" or "/api/photo-revisions/".
bool isImageFamilyPath(std::string_view path);

} // namespace standin
