#pragma once

// The four pages of the window. The shell gives each a menu command (Ctrl+1 to Ctrl+4) and uses
// the value as the page's identity when it switches pages.

#include <array>

namespace pelorin {

enum class DeskPage {
  library,     // the local catalog browser and its develop page
  timeline,    // the memory timeline
  square,      // the public square
  cloudPhotos, // the cloud gallery
};

// The pages in declaration order, which is the order of their shortcuts.
inline constexpr std::array allDeskPages{DeskPage::library, DeskPage::timeline, DeskPage::square,
                                         DeskPage::cloudPhotos};

} // namespace pelorin
