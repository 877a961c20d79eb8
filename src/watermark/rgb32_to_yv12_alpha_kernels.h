// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of ConvertRGB32RowsToYV12Alpha, one table per instruction set.
// The C row is the plain 2 x 2 loop; the AVX2 and NEON rows must give its
// bytes exactly.
#pragma once

#include <cstdint>

#include "interface/color_tables.h"
#include "interface/cpu.h"

namespace qz {

// Converts the width columns of an output row pair (s0/y0/a0 the upper row,
// s1/y1/a1 the lower; u and v the pair's chroma rows): 2 x 2 blocks, and an
// odd last column as a vertical pair.
using Rgb32ToYv12AlphaRowPairFn = void (*)(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                           const uint8_t* s0, const uint8_t* s1, int width);

// The same with any coefficient set whose sums stay within bytes (StaysInBytes).
using Rgb32ToYv12AlphaRowPairWithFn = void (*)(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u,
                                               uint8_t* v, const uint8_t* s0, const uint8_t* s1, int width,
                                               const RgbToYuvCoefs& k);

struct Rgb32ToYv12AlphaKernels {
    Rgb32ToYv12AlphaRowPairFn rowPair;
    Rgb32ToYv12AlphaRowPairWithFn rowPairWith;
};

void Rgb32ToYv12AlphaRowPair_C(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                               const uint8_t* s0, const uint8_t* s1, int width);
void Rgb32ToYv12AlphaRowPairWith_C(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                   const uint8_t* s0, const uint8_t* s1, int width, const RgbToYuvCoefs& k);
// No SSE4.1 row: at that level the C row runs.
void Rgb32ToYv12AlphaRowPair_AVX2(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                  const uint8_t* s0, const uint8_t* s1, int width);
void Rgb32ToYv12AlphaRowPairWith_AVX2(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                      const uint8_t* s0, const uint8_t* s1, int width, const RgbToYuvCoefs& k);
void Rgb32ToYv12AlphaRowPair_NEON(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                  const uint8_t* s0, const uint8_t* s1, int width);
void Rgb32ToYv12AlphaRowPairWith_NEON(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                      const uint8_t* s0, const uint8_t* s1, int width, const RgbToYuvCoefs& k);

extern const Rgb32ToYv12AlphaKernels kRgb32ToYv12AlphaKernels_C;
extern const Rgb32ToYv12AlphaKernels kRgb32ToYv12AlphaKernels_AVX2;
extern const Rgb32ToYv12AlphaKernels kRgb32ToYv12AlphaKernels_NEON;

const KernelFamily<Rgb32ToYv12AlphaKernels>& Rgb32ToYv12AlphaKernelFamily();

}  // namespace qz
