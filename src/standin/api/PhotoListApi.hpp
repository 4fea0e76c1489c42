#pragma once

// A user's cloud photos (a token needed):
//
//  - GET /api/photos?limit&page[&q][&visibility][&personalOnly]: the photos of the user's cloud
//    library (auth/CloudAccess): their own and, unless personalOnly is "true", those the
//    memories of their organizations hold; newest upload first. q keeps the photos whose title,
//    filename or description holds it, ignoring case; visibility keeps one of PRIVATE, SHARED
//    and PUBLIC → {photos: [photo cards with visibility, currentRevisionId and
//    publishedRevisionId], totalPages, total, page}.
//  - GET /api/photos/semantic-search?limit&page&q: the same library (organizations included)
//    scored against q's words: each word earns 40 for the title, 25 for the description, 20
//    for the city and 15 for the filename holding it, and a photo scores the mean over the words
//    (0 to 100, rounded). Photos scoring above 0, best first (newest first among equals) →
//    {photos: [photo cards with similarityPercent], total, page}.
//
// limit 1–100, page from 1, q at most 200 characters (and not blank for a search), personalOnly
// "true" or "false"; anything else is 400.

#include "standin/api/MediaWriter.hpp"
#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addPhotoListRoutes(Router& router, Store& store, const MediaWriter& media);

} // namespace standin
