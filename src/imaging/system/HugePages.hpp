#pragma once

// Transparent huge pages for large arrays written once (decoded and rendered pixels, a loaded
// catalog's records). Backing them with 2 MB pages turns tens of thousands of page faults into a
// few dozen, which matters most in virtual machines where each fault is expensive. The kernel
// honours the advice in its "madvise" mode; without huge pages the memory works the same, page
// by page.

#include <cstddef>

namespace imaging {

inline constexpr std::size_t hugePageSize = std::size_t{2} << 20;

// Marks the whole huge pages inside [memory, memory + bytes) for huge-page backing. Only how the
// memory is paged changes; a range holding no whole huge page is left alone.
void preferHugePages(void* memory, std::size_t bytes);

} // namespace imaging
