// SPDX-License-Identifier: BSD-2-Clause
// Plain row of ConvertYV12ToRGB24 and the family's tables by level.
#include "snapshot/yv12_to_rgb_kernels.h"
#include "snapshot/yv12_to_rgb_rows.h"

namespace qz {
namespace {

// Slots are filled by position, C first; the null one has no table in this family.
KernelFamily<Yv12ToRgb24Kernels> g_family{&kYv12ToRgb24Kernels_C, QZ_SSE41_TABLE(kYv12ToRgb24Kernels_SSE41),
                                          QZ_AVX2_TABLE(kYv12ToRgb24Kernels_AVX2), nullptr,
                                          QZ_NEON_TABLE(kYv12ToRgb24Kernels_NEON)};
// Must stay below g_family: objects in one file are constructed in order, so the family is built
// before it is registered.
const KernelRegistration g_registration(g_family);

}  // namespace

// Also finishes rows for the vector kernels: at width 35 the NEON one does 34 columns and leaves 1
// here; below 16 it leaves them all.
void Yv12ToRgb24RowPair_C(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                          const uint8_t* v, int64_t w) {
    PlainRowPair<3, false>(d0, d1, y0, y1, u, v, w);
}

void Yv12ToRgb24RowPairWith_C(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, int64_t w, const YuvToRgbCoefs& k) {
    PlainRowPairWith(d0, d1, y0, y1, u, v, w, k);
}

// The header's extern declaration gives this const external linkage; alone it would be local to
// this file.
const Yv12ToRgb24Kernels kYv12ToRgb24Kernels_C = {Yv12ToRgb24RowPair_C, Yv12ToRgb24RowPairWith_C};

const KernelFamily<Yv12ToRgb24Kernels>& Yv12ToRgb24KernelFamily() { return g_family; }

}  // namespace qz
