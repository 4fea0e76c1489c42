#pragma once

// The client contract the stand-in enforces, so that a client fault shows up as a failed
// request in the tests instead of passing unnoticed. A violation gets a 4xx status (never 401,
// which would sign the client out) and a Chinese "error" text:
//
//  - a path with "." or ".." segments, literal or percent-encoded (400);
//  - any Cookie header (400);
//  - an Authorization header sent to an image or storage host: the token leaked (400);
//  - on the service's "/api/" paths (the browser pages beside them keep the browser's rules):
//    an Accept header that does not match the client's own classification of the path:
//    "image/*" with "Sec-Fetch-Mode: same-origin" for the image family, exactly
//    "application/json" for every other path, the download of an original included (406); a read
//    (GET) that carries a body or a Content-Type (400); a write (POST, PUT, PATCH, DELETE) whose
//    body is not a JSON object sent as "application/json" (415 for the type, 400 for the body,
//    413 above 1 MiB); any other method (405).

#include "standin/http/Hosts.hpp"
#include "standin/http/Message.hpp"

#include <optional>

namespace standin {

inline constexpr std::size_t maxJsonBody = 1 << 20;

// The reply to a violation of the contract, or nothing when the request keeps it.
std::optional<Reply> checkContract(const Request& request, HostKind kind);

// True when `path` holds a "." or ".." segment, literally or percent-encoded, or an escape that
// does not decode.
bool hasDotSegment(std::string_view path);

} // namespace standin
