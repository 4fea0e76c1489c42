#pragma once

// What a user does with one photo of the cloud library (service host, token, JSON):
//
//  - GET /api/photos/{id}: {id, userId, visibility, currentRevisionId, publishedRevisionId?}
//    for whoever sees the photo.
//  - POST /api/photos/{id}/publish {revisionId, expectedPublishedRevisionId: text or null}: the
//    owner publishes the current READY revision of a PRIVATE photo whose published revision is
//    the expected one (409 otherwise); the photo turns PUBLIC, the revision's pictures public.
//    {success: true, publishedRevisionId}.
//  - PATCH /api/photos/{id} {visibility: "PRIVATE"}: the owner withdraws the photo (repeatable);
//    {success: true, photo: {id, visibility}}.
//  - GET|PUT /api/photos/{id}/my-rating: the user's own rating, {myRating: 1–5 or null}.
//  - GET|POST /api/photos/{id}/comments: newest first; a comment of 1 to 1,000 characters that
//    is not blank, kept as sent; 201 with {comment}.
//  - GET /api/photos/{id}/revisions[?cursor=C]: for whoever manages the photo, 10 a page, newest
//    first, with a keyset cursor.
//  - GET /api/photos/{id}/download?variant=original: the current revision's original with its
//    own content type, for the owner and the ACTIVE members of organizations holding it.
//
// Not there or not seen: 404; seen but not allowed: 403; bad input: 400.

#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

// Registered after the listings, so that their literal paths come first.
void addPhotoActionRoutes(Router& router, Store& store);

} // namespace standin
