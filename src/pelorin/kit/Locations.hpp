#pragma once

// Where the application keeps its files. Two bases: one for the catalog and the other long-lived
// files (application support), one for caches. On Linux they follow the XDG base directories:
//
//   application support   $XDG_DATA_HOME/Pelorin    (default ~/.local/share/Pelorin)
//   caches                $XDG_CACHE_HOME/Pelorin   (default ~/.cache/Pelorin)
//
// An XDG variable that is unset, empty or not an absolute path is ignored, as the XDG base
// directory rules say. The one environment variable of the application, PELORIN_HOME, moves both
// bases when it holds an absolute path: "$PELORIN_HOME/Library" and "$PELORIN_HOME/Caches" (no
// product folder then). An empty or relative PELORIN_HOME is ignored. Nothing here creates a
// folder.

#include <filesystem>

namespace pelorin::Locations {

enum class Directory { applicationSupport, caches };

// The storage folder of the application for `directory`, from the environment at the time of
// the call.
std::filesystem::path base(Directory directory);

// The catalog file: "Library.sqlite" in the application-support base. Computed once per process,
// on first use, from any thread.
const std::filesystem::path& database();

// The thumbnail cache folder: "Previews" in the caches base. Computed once per process.
const std::filesystem::path& previews();

} // namespace pelorin::Locations
