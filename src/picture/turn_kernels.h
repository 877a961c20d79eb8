// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the plane turns: a block transpose, with one table per
// instruction set. The reversals the turns also need are the picture
// family's mirror rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/cpu.h"

namespace qz {

struct TurnKernels {
    // dst row j, column i = src row i, column j for i < height, j < width:
    // src is width x height, dst height x width. Either stride may be
    // negative (a plane walked from its last row); the blocks do not overlap.
    void (*transpose)(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                      int height);
};

void Transpose_C(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width, int height);
void Transpose_SSE41(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                     int height);
void Transpose_AVX2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                    int height);
// The AVX-512 table takes the AVX2 row.
void Transpose_NEON(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                    int height);
void Transpose_WASM(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                    int height);

extern const TurnKernels kTurnKernels_C;
extern const TurnKernels kTurnKernels_SSE41;
extern const TurnKernels kTurnKernels_AVX2;
extern const TurnKernels kTurnKernels_AVX512;
extern const TurnKernels kTurnKernels_NEON;
extern const TurnKernels kTurnKernels_WASM;

const KernelFamily<TurnKernels>& TurnKernelFamily();
inline const TurnKernels& ActiveTurnKernels() { return TurnKernelFamily().Active(); }

}  // namespace qz
