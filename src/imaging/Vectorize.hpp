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
