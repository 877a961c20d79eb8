// Vector kernel of ConvertRGB32RowsToYV12Alpha, chosen once at load
// (interface/cpu.h). The plain loop in rgb32_to_yv12_alpha.cpp is the
// reference; the kernel must give its bytes exactly.
#pragma once

#include <cstdint>

namespace qz {

// Converts the 2 x 2 blocks of the even columns 0 .. (width & ~1) - 1 of an
// output row pair (s0/y0/a0 the upper row, s1/y1/a1 the lower; u and v the
// pair's chroma rows) and returns how many columns it did: all of them, or 0
// when the row is narrower than one vector.
using Yv12AlphaRowPairKernel = int (*)(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                       const uint8_t* s0, const uint8_t* s1, int width);

#if defined(__x86_64__) || defined(__i386__)
int Yv12AlphaRowPairAvx2(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                         const uint8_t* s0, const uint8_t* s1, int width);
#endif

// The kernel in use, or null for the reference loop alone.
Yv12AlphaRowPairKernel ActiveYv12AlphaRowPairKernel();

}  // namespace qz
