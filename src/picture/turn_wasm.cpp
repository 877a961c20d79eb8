// SPDX-License-Identifier: BSD-2-Clause
// WebAssembly SIMD rows of the turn family (16 x 16 blocks).
#include <wasm_simd128.h>

#include "picture/turn_kernels.h"

namespace qz {
namespace wasm {
namespace {

using V = v128_t;
constexpr int kLanes = 1;
inline V Load(const uint8_t* p) { return wasm_v128_load(p); }
// Indices 0..15 name bytes of a and 16..31 bytes of b. The byte of a must come first in each pair,
// since that order makes each round the one-bit rotation the transpose relies on.
inline V UnpackLo8(V a, V b) { return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23); }
// The same interleave for bytes 8..15 of both rows, forming the odd row 2k + 1.
inline V UnpackHi8(V a, V b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
inline void StoreLane(uint8_t* p, V v, int) { wasm_v128_store(p, v); }
#include "picture/turn_simd_body.h"

}  // namespace
}  // namespace wasm

void Transpose_WASM(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                    int height) {
    wasm::TransposeRows(dst, dstStride, src, srcStride, width, height);
}

const TurnKernels kTurnKernels_WASM = {Transpose_WASM};

}  // namespace qz
