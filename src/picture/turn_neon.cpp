// SPDX-License-Identifier: BSD-2-Clause
// NEON rows of the turn family (16 x 16 blocks).
#include <arm_neon.h>

#include "picture/turn_kernels.h"

namespace qz {
namespace neon {
namespace {

using V = uint8x16_t;
constexpr int kLanes = 1;
inline V Load(const uint8_t* p) { return vld1q_u8(p); }
inline V UnpackLo8(V a, V b) { return vzip1q_u8(a, b); }
inline V UnpackHi8(V a, V b) { return vzip2q_u8(a, b); }
inline void StoreLane(uint8_t* p, V v, int) { vst1q_u8(p, v); }
#include "picture/turn_simd_body.h"

}  // namespace
}  // namespace neon

void Transpose_NEON(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                    int height) {
    neon::TransposeRows(dst, dstStride, src, srcStride, width, height);
}

const TurnKernels kTurnKernels_NEON = {Transpose_NEON};

}  // namespace qz
