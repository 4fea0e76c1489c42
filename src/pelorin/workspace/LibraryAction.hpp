#pragma once

// Which library command sheet is shown. The workspace holds the one being shown (none means no
// sheet); while one is set, the workspace accepts no commands (`Workspace::canInteract`).

#include <array>

namespace pelorin {

enum class LibraryAction {
  upload,
  export_, // `export` is a C++ keyword
  organize,
  compare,
  remove,
  history,
  duplicates,
  offline,
  xmp,
  info,
};

// The sheets in declaration order.
inline constexpr std::array allLibraryActions{LibraryAction::upload,     LibraryAction::export_,
                                              LibraryAction::organize,   LibraryAction::compare,
                                              LibraryAction::remove,     LibraryAction::history,
                                              LibraryAction::duplicates, LibraryAction::offline,
                                              LibraryAction::xmp,        LibraryAction::info};

} // namespace pelorin
