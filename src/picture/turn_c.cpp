// SPDX-License-Identifier: BSD-2-Clause
// Plain rows of the turn family and its tables by level.
#include "picture/turn_kernels.h"

#include <algorithm>

namespace qz {
namespace {

KernelFamily<TurnKernels> g_family{&kTurnKernels_C, QZ_SSE41_TABLE(kTurnKernels_SSE41),
                                   QZ_AVX2_TABLE(kTurnKernels_AVX2), QZ_AVX512_TABLE(kTurnKernels_AVX512),
                                   QZ_NEON_TABLE(kTurnKernels_NEON), QZ_WASM_TABLE(kTurnKernels_WASM)};
const KernelRegistration g_registration(g_family);

}  // namespace

// In tiles of 32 x 32, so that the rows written stay in the cache.
void Transpose_C(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width, int height) {
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < height; y0 += kTile)
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int y1 = std::min(height, y0 + kTile), x1 = std::min(width, x0 + kTile);
            for (int x = x0; x < x1; ++x) {
                uint8_t* d = dst + ptrdiff_t(x) * dstStride;
                for (int y = y0; y < y1; ++y) d[y] = src[ptrdiff_t(y) * srcStride + x];
            }
        }
}

const TurnKernels kTurnKernels_C = {Transpose_C};

const KernelFamily<TurnKernels>& TurnKernelFamily() { return g_family; }

}  // namespace qz
