#pragma once

// One-time set-up of Exiv2 before any use, from any thread: its log is silenced (failures reach
// us as exceptions, never as text on stderr), the XMP toolkit is initialised once (Exiv2 requires
// this before it is used from several threads), and BMFF support (HEIF, CR3) is switched on.

namespace imaging {

void prepareExiv2();

} // namespace imaging
