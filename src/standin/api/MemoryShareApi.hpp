#pragma once

// Editing a memory and its share links (a token needed; the user must manage the memory, else
// 404 or 403 as auth/CloudAccess rules):
//
//  - PATCH /api/memories/{id} {title, description, visibility: "PRIVATE", coverPhotoId?} →
//    {success: true, memory {id, title, description, visibility, coverPhotoId}}. The title is
//    stored trimmed; blank or over 100 characters, a description over 2,000, another key or
//    visibility → 400; a memory that is not PRIVATE → 409; a cover the memory does not hold →
//    400.
//  - GET /api/memories/{id}/share-links → {shareLinks: [link]}, newest first, in every state.
//  - POST /api/memories/{id}/share-links {showInSquare, allowContribute, expiresInDays 1|7|30,
//    requireAuth, password?} → 201 link. The password: not empty, no white space at either end,
//    at most 64 characters. Over 50 unrevoked links → 409. The address is the service's base,
//    "/s/" and 32 random bytes in unpadded base64url.
//  - DELETE /api/memories/{id}/share-links/{linkId} {} → {success: true}, again and again; a
//    link of another memory → 404.
//
// A link: {id, url, isExpired, isRevoked, isQuotaExceeded, expiresAt (or null), password (a
// flag), requireAuth, photoId: null, accessCount}. Neither the password nor its hash is ever
// written into an answer.

#include "standin/Config.hpp"
#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addMemoryShareRoutes(Router& router, Store& store, const HostNames& hosts,
                          const KdfCost& cost);

} // namespace standin
