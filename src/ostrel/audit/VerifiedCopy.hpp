#pragma once

// Verified copies of originals: the copy of a photo's original is proven byte-identical on the
// target device before it appears under its final name, and an existing file is never replaced.

#include "ostrel/base/Error.hpp"
#include "ostrel/model/Models.hpp"

#include <string>

namespace ostrel::FileAudit {

// Copies the photo's original into `folder` and gives the path of the finished copy (the folder
// plus the original's file name, spelled exactly as the original's). Steps:
//  1. `Photo::checkOriginal` (its error passes through); the folder must be a directory, else
//     "归档目录不可用"; a folder that cannot be examined gives the file system's error.
//  2. Check `cancel`; create ".pelorin-" and a new UUID in the folder exclusively, copy the
//     original into it (with its permissions and modification time), flush it to the device
//     and drop its pages from the page cache, so the verification below reads what the device
//     holds rather than what was just written into memory.
//  3. Hash the original and then the copy (`FileAudit::hash`: checks before and after, 1 MiB
//     chunks, cancellation between chunks); different digests give "原片与副本校验不一致".
//  4. Check `cancel`; rename the copy to its final name without replacing an existing item, then
//     flush the folder so the name is on the device too.
// On every failure the temporary copy is removed and an existing file keeps its content. File
// system failures are `OstrelError`s with a final message.
std::string archive(const Photo& photo, const std::string& folder, const CancelToken& cancel = {});

} // namespace ostrel::FileAudit
