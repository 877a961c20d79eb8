// SPDX-License-Identifier: BSD-2-Clause
// AVX2 rows of the turn family (two 16 x 16 blocks a pass, one in each lane).
#include <immintrin.h>

#include "picture/turn_kernels.h"

namespace qz {
namespace avx2 {
namespace {

using V = __m256i;
constexpr int kLanes = 2;
inline V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
inline void StoreLane(uint8_t* p, V v, int lane) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lane == 0 ? _mm256_castsi256_si128(v)
                                                              : _mm256_extracti128_si256(v, 1));
}
#include "picture/turn_simd_body.h"

}  // namespace
}  // namespace avx2

void Transpose_AVX2(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                    int height) {
    avx2::TransposeRows(dst, dstStride, src, srcStride, width, height);
}

const TurnKernels kTurnKernels_AVX2 = {Transpose_AVX2};

}  // namespace qz
