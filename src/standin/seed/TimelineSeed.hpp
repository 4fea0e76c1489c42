#pragma once

// The second demo user's long timeline: 1,000 personal memories over ten years (a few without a
// start time), among them automatic day albums, some of which hold the same photos as another
// album, and memories on the very days of the organization memories the user made, so that a
// timeline of both sources interleaves them.

#include "standin/base/Clock.hpp"

#include <string>
#include <vector>

namespace standin {

class LibraryWriter;

// Memories the seed gives the user: personal ones in all, automatic day albums among them.
inline constexpr int timelineMemoryCount = 1000;
inline constexpr int timelineDayAlbumCount = 8;

// Adds the memories of `userId` over `photos` (their own) inside the writer's transaction;
// `organizationDays` are the start times of the user's organization memories.
void addTimelineDemo(LibraryWriter& writer, Millis now, const std::string& userId,
                     const std::vector<std::string>& photos,
                     const std::vector<Millis>& organizationDays);

} // namespace standin
