#pragma once

// How the process's heap grows and gives memory back, set once at program start before any
// thread allocates. A catalog load makes hundreds of thousands of small blocks (texts, lists)
// and frees them all on a reload; with the C library's defaults the freed memory is handed back
// to the kernel at once and every later load faults it in again page by page, and a heap that
// grows in small steps pays a system call for each. The settings keep freed memory for reuse up
// to a bound and grow the heap in large steps.
//
// Fresh memory is costly too: the kernel maps it on first touch, one 4 KB page at a time, and a
// cold start or first load touches hundreds of megabytes. On transparent huge pages the heap is
// mapped 2 MB at a time. The C library puts its heap there only when the setting below is in the
// environment the process starts with (it cannot be changed later), so the launcher
// (scripts/run) sets it, and so do the benchmark programs, to measure the application as it is
// started.

namespace imaging {

// Applies the heap settings; call it first in main(). Harmless when called again.
void configureHeap();

// Gives the heap's free pages back to the kernel. Called after a whole catalog's records are let
// go (a reload or a restore replaced them): the kept free memory would otherwise stay with the
// process, and the next load, whose blocks land in other threads' arenas than before, grows the
// heap past it instead of filling it. Takes a few milliseconds; not for the GUI thread.
void returnFreeMemory();

// Sets up the calling thread's share of the heap now. A thread's first allocation attaches it to
// one of the heap's arenas (making a new one when all are taken) and sets up its cache of freed
// blocks; in a new process that maps and touches fresh memory, which can take milliseconds. A
// worker that the GUI thread hands jobs to calls this before it first takes the lock they share, so
// that cost never falls inside it.
void prepareThreadHeap();

// The C library's setting ("GLIBC_TUNABLES") that keeps the heap on transparent huge pages.
inline constexpr const char* hugePageHeapTunable = "glibc.malloc.hugetlb=1";

} // namespace imaging
