// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1 rows of the turn family (16 x 16 blocks).
#include <immintrin.h>

#include "picture/turn_kernels.h"

namespace qz {
namespace sse41 {
namespace {

using V = __m128i;
// With one lane a block is 16 columns wide, so a plane under 16 samples either way goes to
// Transpose_C.
constexpr int kLanes = 1;
// Unaligned, because the last, overlapping block may start at any column.
inline V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
// The lane number is ignored: with kLanes at 1 it is always 0.
inline void StoreLane(uint8_t* p, V v, int) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
#include "picture/turn_simd_body.h"

}  // namespace
}  // namespace sse41

void Transpose_SSE41(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                     int height) {
    sse41::TransposeRows(dst, dstStride, src, srcStride, width, height);
}

const TurnKernels kTurnKernels_SSE41 = {Transpose_SSE41};

}  // namespace qz
