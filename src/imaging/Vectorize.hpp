#pragma once

// Marks a hot per-pixel loop function to be compiled twice, for AVX2 and for the baseline
// x86-64 instruction set, the right one being picked when the program starts. Without FMA and
// with contraction off (see CMakeLists.txt), both versions compute the very same bits, so
// renders stay identical across machines and thread counts.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define IMAGING_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define IMAGING_VECTOR_CLONES
#endif

// Inlined into its caller whatever the optimisation level: the helpers and lambdas a cloned
// function calls must be part of each clone, or they run in the baseline instruction set only.
#if defined(__GNUC__)
#define IMAGING_INLINE __attribute__((always_inline))
#else
#define IMAGING_INLINE
#endif

// Calls body(i) for i = 0 … n − 1: in blocks of eight with a fixed trip count, which the
// compiler vectorises even where it vectorises only loops that need no remainder (GCC at -O2,
// whose cost model there refuses epilogues and run-time alias checks: pointers the body writes
// should be __restrict parameters), then the last few one by one.
template <class Body> IMAGING_INLINE inline void forEachIndex(int n, Body&& body) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int j = 0; j < 8; ++j) {
      body(i + j);
    }
  }
  for (; i < n; ++i) {
    body(i);
  }
}
