// Vector kernels of ConvertYV12ToRGB24, one per instruction set, chosen once
// at load (interface/cpu.h). The plain 2 x 2 loop in yv12_to_rgb.cpp is the
// reference; every kernel here must give its bytes exactly.
#pragma once

#include <cstdint>

namespace qz {

// Converts the even columns 0 .. (w & ~1) - 1 of a row pair (d0/y0 the upper
// row, d1/y1 the lower; u and v the pair's chroma rows) and returns how many
// columns it did: all of them, or 0 when the row is narrower than one vector.
// d0 == d1 with y0 == y1 converts a single row. Writes only pixel bytes.
using Rgb24RowPairKernel = int64_t (*)(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1,
                                       const uint8_t* u, const uint8_t* v, int64_t w);

#if defined(__x86_64__) || defined(__i386__)
int64_t Rgb24RowPairSse41(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                          const uint8_t* v, int64_t w);
int64_t Rgb24RowPairAvx2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                         const uint8_t* v, int64_t w);
#endif

// The kernel in use, or null for the reference loop alone.
Rgb24RowPairKernel ActiveRgb24RowPairKernel();

}  // namespace qz
