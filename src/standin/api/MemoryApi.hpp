#pragma once

// A user's memories (a token needed):
//
//  - GET /api/memories?limit&offset: the memories of the user's timeline, their own and their
//    organizations' (auth/CloudAccess), newest timeStart first (those without one last), then
//    by id → {memories: [memory cards with visibility, organizationId for an organization's
//    memory, photoCount and previewPhotos], total}. limit 1–100, offset from 0; else 400.
//  - GET /api/memories/{id}[?organizationId=O]: a memory the user sees (else 404, and 404 too
//    when O is not the memory's organization) → the memory's card keys and its cover's media
//    keys in one object (one "id", the memory's), "photos": the media records of the photos the
//    user sees in the memory's order, and "canManageShareLinks": whether the user manages it.

#include "standin/api/MediaWriter.hpp"
#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addMemoryRoutes(Router& router, Store& store, const MediaWriter& media);

} // namespace standin
