#pragma once

// How the process's heap grows and gives memory back, set once at program start before any
// thread allocates. A catalog load makes hundreds of thousands of small blocks (texts, lists)
// and frees them all on a reload; with the C library's defaults the freed memory is handed back
// to the kernel at once and every later load faults it in again page by page, and a heap that
// grows in small steps pays a system call for each. The settings keep freed memory for reuse up
// to a bound and grow the heap in large steps.

namespace imaging {

// Applies the heap settings; call it first in main(). Harmless when called again.
void configureHeap();

} // namespace imaging
