#pragma once

// Appending photos to a memory (a token needed). Only the maker of a personal PRIVATE memory
// may append; what a user may not see is answered as missing (auth/CloudAccess).
//
//  - GET /api/memories/{id}/photos → {canAppend}: true exactly when the user made the memory,
//    it belongs to no organization and it is PRIVATE. A memory the user does not see: 404.
//  - POST /api/memories/{id}/photos {photoIds} → {success: true, addedCount}: 404 for a memory
//    not seen, 403 for one seen that the user may not append to; 400, with nothing added,
//    unless "photoIds" holds 1 to 1,000 texts passing the identifier rule, each a photo the
//    user owns. Photos the memory holds already (or named twice) are skipped and not counted;
//    the others are appended in the order given, so the memory's photo count and previews
//    follow.
//
// A service without appending (`unsupported`) answers both with 405, as a service that knows
// no such route would.

#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addMemoryAppendRoutes(Router& router, Store& store, bool unsupported);

} // namespace standin
