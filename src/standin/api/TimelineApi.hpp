#pragma once

// The memory timeline (a token needed), one source per request: the user's personal memories
// (made outside any organization), or with "organizationId=O" the memories of organization O,
// whose ACTIVE members alone read it (anyone else gets 404, as for an organization that does not
// exist); an id that breaks the identifier rule (ASCII letters, digits, "-", "_") is a 400.
//
//  - GET /api/timeline/range[?organizationId=O] → {minTimeStart?, maxTimeStart?}: the earliest
//    and latest start time of the source's memories, both left out when none has one.
//  - GET /api/timeline?limit&offset[&organizationId=O] → {events, hasMore}: limit 1–100 (20
//    when missing), offset from 0; newest timeStart first, those without one last, then by id.
//    Each event is written by CardWriter::timelineEvent; personal events carry no
//    "organizationId" at all.

#include "standin/api/MediaWriter.hpp"
#include "standin/http/Router.hpp"
#include "standin/store/Store.hpp"

namespace standin {

void addTimelineRoutes(Router& router, Store& store, const MediaWriter& media);

} // namespace standin
