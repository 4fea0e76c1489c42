#pragma once

// Creating a memory (a token needed): POST /api/memories → 201 {success: true, memory: the new
// memory as a timeline event (api/CardWriter)}. Always PRIVATE; it starts with the user's own
// photos in the order given, or empty, or as an organization's (always empty).
//
// The body, a JSON object:
//  - "title": text, 1 to 100 characters once trimmed of white space (stored trimmed);
//  - "visibility": "PRIVATE" when present;
//  - "allowEmpty": a boolean when present (absent counts as false); true asks for an empty
//    memory and never comes with "photoIds";
//  - "photoIds": 1 to 10,000 distinct texts passing the identifier rule, each a photo the user
//    owns; required unless "allowEmpty" is true. Two callers meet here: the new-memory sheet
//    (at most 1,000 ids, always "allowEmpty") and the upload's creation (up to 10,000 ids);
//  - "coverPhotoId": one of "photoIds" (the first when absent);
//  - "organizationId": the organization the memory is for, never with "photoIds"; the user must
//    be an ACTIVE OWNER, ADMIN or EDITOR of it (a VIEWER: 403; anyone else: 404).
// Anything else is a 400 with nothing created. The memory's start is the earliest capture time
// of its photos, else the time of creation, so it shows at once in the timeline, its range and
// the user's memories.

#include "standin/api/MediaWriter.hpp"
#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addMemoryCreateRoutes(Router& router, Store& store, const MediaWriter& media);

} // namespace standin
