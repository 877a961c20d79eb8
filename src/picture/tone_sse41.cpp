// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1 rows of the tone family: the hue 8 samples a pass, the table 16.
#include <immintrin.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace sse41 {
namespace {

using V = __m128i;
constexpr size_t kSamples = 8;
inline V LoadWiden(const uint8_t* p) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const V*>(p))); }
inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V Add32(V a, V b) { return _mm_add_epi32(a, b); }
inline V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
inline V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
inline V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
inline V Srai15_32(V a) { return _mm_srai_epi32(a, 15); }
inline V Packs32(V a, V b) { return _mm_packs_epi32(a, b); }
inline V Set16(int x) { return _mm_set1_epi16(short(x)); }
inline V Set32(int32_t x) { return _mm_set1_epi32(x); }
inline void StoreNarrow(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<V*>(p), _mm_packus_epi16(v, v)); }
#include "picture/tone_simd_body.h"

// Sixteen 16-entry lookups: x - 16k saturated up by 0x70 keeps its low
// nibble where it is 0..15 and sets the top bit (a zero from the shuffle)
// everywhere else.
// Sixteen lookups of the low nibble, one in each 16-entry part of the table,
// then a tree of byte blends on bits 4 to 7: each blend takes bit 7 of its
// mask bytes, which the 16-bit shifts bring those bits to.
void LookupRows(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    V t[16];
    for (int k = 0; k < 16; ++k) t[k] = _mm_loadu_si128(reinterpret_cast<const V*>(table + 16 * k));
    const V nibble = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const V x = _mm_loadu_si128(reinterpret_cast<const V*>(src + i));
        const V low = _mm_and_si128(x, nibble);
        V r[16];
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) r[k] = _mm_shuffle_epi8(t[k], low);
        const V bit4 = _mm_slli_epi16(x, 3), bit5 = _mm_slli_epi16(x, 2), bit6 = _mm_slli_epi16(x, 1);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) r[k] = _mm_blendv_epi8(r[2 * k], r[2 * k + 1], bit4);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) r[k] = _mm_blendv_epi8(r[2 * k], r[2 * k + 1], bit5);
#pragma GCC unroll 2
        for (int k = 0; k < 2; ++k) r[k] = _mm_blendv_epi8(r[2 * k], r[2 * k + 1], bit6);
        _mm_storeu_si128(reinterpret_cast<V*>(p + i), _mm_blendv_epi8(r[0], r[1], x));
    }
    if (i < n) LookupRow_C(p + i, src + i, n - i, table);
}

}  // namespace
}  // namespace sse41

void HueRow_SSE41(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
                  int32_t s) {
    sse41::HueRows(u, v, srcU, srcV, n, c, s);
}
void LookupRow_SSE41(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    sse41::LookupRows(p, src, n, table);
}

const ToneKernels kToneKernels_SSE41 = {HueRow_SSE41, LookupRow_SSE41};

}  // namespace qz
