// SPDX-License-Identifier: BSD-2-Clause
// AVX2 rows of the tone family: the hue 16 samples a pass, the table 32.
#include <immintrin.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace avx2 {
namespace {

using V = __m256i;
constexpr size_t kSamples = 16;
inline V LoadWiden(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
inline V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
inline V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
inline V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
inline V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
inline V Srai15_32(V a) { return _mm256_srai_epi32(a, 15); }
inline V Packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
inline V Set16(int x) { return _mm256_set1_epi16(short(x)); }
inline V Set32(int32_t x) { return _mm256_set1_epi32(x); }
inline void StoreNarrow(uint8_t* p, V v) {
    const V packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}
#include "picture/tone_simd_body.h"

// Sixteen lookups of the low nibble, one in each 16-entry part of the table
// (both lanes at once), then a tree of byte blends on bits 4 to 7: each
// blend takes bit 7 of its mask bytes, which the 16-bit shifts bring those
// bits to (a byte's bit 7 comes from its own bit 7 - shift).
void LookupRows(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    V t[16];
    for (int k = 0; k < 16; ++k)
        t[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const V nibble = _mm256_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const V x = _mm256_loadu_si256(reinterpret_cast<const V*>(src + i));
        const V low = _mm256_and_si256(x, nibble);
        V r[16];
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) r[k] = _mm256_shuffle_epi8(t[k], low);
        const V bit4 = _mm256_slli_epi16(x, 3), bit5 = _mm256_slli_epi16(x, 2), bit6 = _mm256_slli_epi16(x, 1);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) r[k] = _mm256_blendv_epi8(r[2 * k], r[2 * k + 1], bit4);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) r[k] = _mm256_blendv_epi8(r[2 * k], r[2 * k + 1], bit5);
#pragma GCC unroll 2
        for (int k = 0; k < 2; ++k) r[k] = _mm256_blendv_epi8(r[2 * k], r[2 * k + 1], bit6);
        _mm256_storeu_si256(reinterpret_cast<V*>(p + i), _mm256_blendv_epi8(r[0], r[1], x));
    }
    if (i < n) LookupRow_C(p + i, src + i, n - i, table);
}

}  // namespace
}  // namespace avx2

void HueRow_AVX2(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
                 int32_t s) {
    avx2::HueRows(u, v, srcU, srcV, n, c, s);
}
void LookupRow_AVX2(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    avx2::LookupRows(p, src, n, table);
}

const ToneKernels kToneKernels_AVX2 = {HueRow_AVX2, LookupRow_AVX2};

}  // namespace qz
