// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of ConvertYV12ToRGB24, one table per instruction set. The C row
// is the plain 2 x 2 loop; every other row must give its bytes exactly.
#pragma once

#include <cstdint>

#include "interface/color_tables.h"
#include "interface/cpu.h"

namespace qz {

// Converts the w columns of a row pair (d0/y0 the upper row, d1/y1 the lower;
// u and v the pair's chroma rows) to blue, green, red bytes. d0 == d1 with
// y0 == y1 converts a single row. Writes only pixel bytes.
using Yv12ToRgb24RowPairFn = void (*)(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                      const uint8_t* v, int64_t w);

// The same with any coefficients (their luma a multiple of 64, below 2^14).
using Yv12ToRgb24RowPairWithFn = void (*)(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1,
                                          const uint8_t* u, const uint8_t* v, int64_t w, const YuvToRgbCoefs& k);

struct Yv12ToRgb24Kernels {
    Yv12ToRgb24RowPairFn rowPair;
    Yv12ToRgb24RowPairWithFn rowPairWith;
};

void Yv12ToRgb24RowPair_C(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                          const uint8_t* v, int64_t w);
void Yv12ToRgb24RowPairWith_C(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, int64_t w, const YuvToRgbCoefs& k);
void Yv12ToRgb24RowPair_SSE41(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, int64_t w);
void Yv12ToRgb24RowPairWith_SSE41(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                  const uint8_t* v, int64_t w, const YuvToRgbCoefs& k);
void Yv12ToRgb24RowPair_AVX2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                             const uint8_t* v, int64_t w);
void Yv12ToRgb24RowPairWith_AVX2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                 const uint8_t* v, int64_t w, const YuvToRgbCoefs& k);
void Yv12ToRgb24RowPair_NEON(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                             const uint8_t* v, int64_t w);
void Yv12ToRgb24RowPairWith_NEON(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                 const uint8_t* v, int64_t w, const YuvToRgbCoefs& k);

extern const Yv12ToRgb24Kernels kYv12ToRgb24Kernels_C;
extern const Yv12ToRgb24Kernels kYv12ToRgb24Kernels_SSE41;
extern const Yv12ToRgb24Kernels kYv12ToRgb24Kernels_AVX2;
extern const Yv12ToRgb24Kernels kYv12ToRgb24Kernels_NEON;

const KernelFamily<Yv12ToRgb24Kernels>& Yv12ToRgb24KernelFamily();

}  // namespace qz
