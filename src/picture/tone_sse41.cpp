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
void LookupRows(uint8_t* p, size_t n, const uint8_t* table) {
    V t[16];
    for (int k = 0; k < 16; ++k) t[k] = _mm_loadu_si128(reinterpret_cast<const V*>(table + 16 * k));
    const V lift = _mm_set1_epi8(0x70);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const V x = _mm_loadu_si128(reinterpret_cast<const V*>(p + i));
        V r = _mm_setzero_si128();
        for (int k = 0; k < 16; ++k)
            r = _mm_or_si128(r, _mm_shuffle_epi8(t[k], _mm_adds_epu8(_mm_sub_epi8(x, _mm_set1_epi8(char(16 * k))), lift)));
        _mm_storeu_si128(reinterpret_cast<V*>(p + i), r);
    }
    if (i < n) LookupRow_C(p + i, n - i, table);
}

}  // namespace
}  // namespace sse41

void HueRow_SSE41(uint8_t* u, uint8_t* v, size_t n, int32_t c, int32_t s) { sse41::HueRows(u, v, n, c, s); }
void LookupRow_SSE41(uint8_t* p, size_t n, const uint8_t* table) { sse41::LookupRows(p, n, table); }

const ToneKernels kToneKernels_SSE41 = {HueRow_SSE41, LookupRow_SSE41};

}  // namespace qz
