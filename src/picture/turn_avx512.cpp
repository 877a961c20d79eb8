// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 rows of the turn family (four 16 x 16 blocks a pass, one in each lane).
#include <immintrin.h>

#include "picture/turn_kernels.h"

namespace qz {
namespace avx512 {
namespace {

using V = __m512i;
constexpr int kLanes = 4;
inline V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
inline V UnpackLo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
inline void StoreLane(uint8_t* p, V v, int lane) {
    // The zero-masked extracts: GCC takes the others' undefined vector for a read of an uninitialised one.
    __m128i x;
    switch (lane) {
        case 0: x = _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), v, 0); break;
        case 1: x = _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), v, 1); break;
        case 2: x = _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), v, 2); break;
        default: x = _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), v, 3); break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}
#include "picture/turn_simd_body.h"

}  // namespace
}  // namespace avx512

void Transpose_AVX512(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                      int height) {
    avx512::TransposeRows(dst, dstStride, src, srcStride, width, height);
}

const TurnKernels kTurnKernels_AVX512 = {Transpose_AVX512};

}  // namespace qz
