#pragma once

// The pictures of the cloud library on the service host (the image family of paths):
// GET /api/photo-revisions/{revision}/file?variant=thumbnail|list|detail|original (no variant:
// detail) and GET /api/files/{photo}/{variant}.jpg (the photo's current revision), answered
// with the JPEG.
//
// A published revision is anyone's, with or without a token; a photo's current revision needs
// a user who sees the photo, an older one a user who manages it (auth/CloudAccess). Without a
// token where one is needed: 401; a token, when sent, must be valid (401, 403 for a disabled
// account); not visible or not there: 404; visible but not allowed: 403; a revision that is not
// READY: 404; an unknown variant: 400.

#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addPictureRoutes(Router& router, Store& store);

} // namespace standin
