// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 rows of the tone family: the hue 32 samples a pass, the table 64
// by two 128-entry byte permutes (VBMI).
#include <immintrin.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace avx512 {
namespace {

using V = __m512i;
constexpr size_t kSamples = 32;
inline V LoadWiden(const uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
inline V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
inline V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
inline V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
inline V UnpackLo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
inline V UnpackHi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
inline V Madd(V a, V b) { return _mm512_madd_epi16(a, b); }
// The zero-masked forms: GCC takes the others' undefined vector for a read of an uninitialised one.
inline V Srai15_32(V a) { return _mm512_maskz_srai_epi32(__mmask16(0xFFFF), a, 15); }
inline V Packs32(V a, V b) { return _mm512_packs_epi32(a, b); }
inline V Set16(int x) { return _mm512_set1_epi16(short(x)); }
inline V Set32(int32_t x) { return _mm512_set1_epi32(x); }
inline void StoreNarrow(uint8_t* p, V v) {
    const V clamped = _mm512_min_epi16(_mm512_max_epi16(v, _mm512_setzero_si512()), _mm512_set1_epi16(255));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_maskz_cvtepi16_epi8(__mmask32(0xFFFFFFFFu), clamped));
}
#include "picture/tone_simd_body.h"

void LookupRows(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    const V t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const V t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const V x = _mm512_loadu_si512(src + i);
        const V low = _mm512_permutex2var_epi8(t0, x, t1), high = _mm512_permutex2var_epi8(t2, x, t3);
        _mm512_storeu_si512(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
    }
    if (i < n) LookupRow_C(p + i, src + i, n - i, table);
}

}  // namespace
}  // namespace avx512

void HueRow_AVX512(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
                   int32_t s) {
    avx512::HueRows(u, v, srcU, srcV, n, c, s);
}
void LookupRow_AVX512(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    avx512::LookupRows(p, src, n, table);
}

const ToneKernels kToneKernels_AVX512 = {HueRow_AVX512, LookupRow_AVX512};

}  // namespace qz
