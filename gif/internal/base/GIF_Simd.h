#pragma once

// Which vector instructions the encoder's fast paths may use, decided here
// alone. The build switch ZEMBRA_NO_SIMD turns them all off, so that a build
// on an x86-64 machine compiles and tests the plain loops that other
// processors run.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ZEMBRA_NO_SIMD)
#define GIF_SIMD_SSE2 1
#include <emmintrin.h>
#endif

// AVX2 paths are compiled beside the SSE2 ones, each function for that
// instruction set alone, and taken only where the processor reports it at
// run time, so the build still runs on any x86-64 machine.
#if GIF_SIMD_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GIF_SIMD_AVX2 1
#define GIF_TARGET_AVX2 __attribute__((target("avx2")))
#include <immintrin.h>
#endif

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include <cstdint>

namespace GIF_Simd {

// Whether the processor runs the AVX2 paths.
inline bool hasAvx2()
{
#if GIF_SIMD_AVX2
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Index of the lowest set bit; `bits` is not 0.
inline int lowestBit(uint64_t bits)
{
#if defined(__GNUC__)
    return __builtin_ctzll(bits);
#elif defined(_MSC_VER) && defined(_M_X64)
    unsigned long index;
    _BitScanForward64(&index, bits);
    return int(index);
#else
    int index = 0;
    while ((bits & 1) == 0) {
        bits >>= 1;
        ++index;
    }
    return index;
#endif
}

}  // namespace GIF_Simd
