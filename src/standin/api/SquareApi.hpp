#pragma once

// The public square, open to everyone (a token is neither needed nor looked at):
//
//  - GET /api/public/photos?limit&page&sort&seed&enablePexels[&cursor][&seen]: published photos
//    (type "photo", media on the image hosts) and PUBLIC memories that show at least one of
//    them (id "memory-" + id, photoCount, previewPhotos), as cards (api/CardWriter) →
//    {photos, pagination {hasMore, nextCursor, page}}. "recent" goes newest publication first
//    (a memory counts from its making) and pages by a keyset cursor, unpadded base64url, given
//    while more remain and null at the end; without a cursor it pages by page. "random" is one
//    shuffle per seed, paged by page, its cursor always null. Each page is cut from the order
//    first and the cards named in "seen" are then left out, so leaving them out never moves a
//    later page. limit 1–50; sort recent or random; a seed with random; enablePexels exactly
//    "false" (the stand-in has no stock pictures); at most 100 seen ids of letters, digits, "-"
//    and "_"; anything else, or a cursor that does not decode, is 400.
//  - GET /api/public/memories/{id}: a PUBLIC memory (else 404) → {memory: {card keys, photos:
//    the media records of its published photos in the memory's order}}.

#include "standin/api/MediaWriter.hpp"
#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addSquareRoutes(Router& router, Store& store, const MediaWriter& media);

} // namespace standin
