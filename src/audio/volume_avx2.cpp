// SPDX-License-Identifier: BSD-2-Clause
// AVX2 volume rows: 16 samples a step in 32-bit lanes, exact for
// |volume| <= kFastVolumeLimit (the caller checks), the tail by the C row.
//
// For |volume| <= 65535 every product s x volume fits 32 bits, and the
// truncating division of any 32-bit p by 100 is
//   ((p x 1374389535) >> 37) - (p >> 31),
// 1374389535 = ceil(2^37 / 100): the floor of the scaled product is exact for
// p >= 0, and one below the truncated quotient for p < 0, which the sign term
// puts right (the form compilers emit for p / 100).
#include <immintrin.h>

#include "audio/volume_kernels.h"

namespace qz {
namespace {

using V = __m256i;

inline V Quot100(V p) {
    const V m = _mm256_set1_epi32(1374389535);
    // High halves of the signed 64-bit products of the even and odd lanes.
    const V even = _mm256_srli_epi64(_mm256_mul_epi32(p, m), 32);
    const V odd = _mm256_mul_epi32(_mm256_srli_epi64(p, 32), m);
    const V high = _mm256_blend_epi32(even, odd, 0xAA);
    return _mm256_sub_epi32(_mm256_srai_epi32(high, 5), _mm256_srai_epi32(p, 31));
}

inline V Scaled(V s, V volume, V lo, V hi) {
    return _mm256_max_epi32(_mm256_min_epi32(Quot100(_mm256_mullo_epi32(s, volume)), hi), lo);
}

inline V Load16(const int16_t* p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline V Load8(const int8_t* p) { return _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }

}  // namespace

void VolumeRow16_AVX2(int16_t* samples, int32_t count, int32_t volume) {
    const V vol = _mm256_set1_epi32(volume), lo = _mm256_set1_epi32(-32767), hi = _mm256_set1_epi32(32767);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const V a = Scaled(Load16(samples + i), vol, lo, hi);
        const V b = Scaled(Load16(samples + i + 8), vol, lo, hi);
        // The pack works per 128-bit lane; the permute restores the order.
        const V packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<V*>(samples + i), packed);
    }
    VolumeRow16_C(samples + i, count - i, volume);
}

void VolumeRow8_AVX2(int8_t* samples, int32_t count, int32_t volume) {
    const V vol = _mm256_set1_epi32(volume), lo = _mm256_set1_epi32(-127), hi = _mm256_set1_epi32(127);
    const V order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const V a = Scaled(Load8(samples + i), vol, lo, hi);
        const V b = Scaled(Load8(samples + i + 8), vol, lo, hi);
        const V c = Scaled(Load8(samples + i + 16), vol, lo, hi);
        const V d = Scaled(Load8(samples + i + 24), vol, lo, hi);
        const V packed = _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<V*>(samples + i), _mm256_permutevar8x32_epi32(packed, order));
    }
    VolumeRow8_C(samples + i, count - i, volume);
}

const VolumeKernels kVolumeKernels_AVX2 = {VolumeRow16_AVX2, VolumeRow8_AVX2};

}  // namespace qz
