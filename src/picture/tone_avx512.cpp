// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 rows of the tone family: 64 samples a pass, the table by two
// 128-entry byte permutes (VBMI).
#include <immintrin.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace avx512 {
namespace {

using V = __m512i;
constexpr size_t kBytes = 64;
inline V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
inline V Load16(const uint8_t* p) { return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
inline V Zero() { return _mm512_setzero_si512(); }
inline V Set8(int x) { return _mm512_set1_epi8(char(x)); }
inline V Set32(int32_t x) { return _mm512_set1_epi32(x); }
inline V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
inline V SubsI8(V a, V b) { return _mm512_subs_epi8(a, b); }
inline V Shuffle16(V table, V x) { return _mm512_shuffle_epi8(table, x); }
inline V UnpackLo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
inline V Madd(V a, V b) { return _mm512_madd_epi16(a, b); }
inline V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
// The zero-masked form: GCC takes the others' undefined vector for a read of an uninitialised one.
inline V Srai15_32(V a) { return _mm512_maskz_srai_epi32(__mmask16(0xFFFF), a, 15); }
inline V Packs32(V a, V b) { return _mm512_packs_epi32(a, b); }
inline V Packus16(V a, V b) { return _mm512_packus_epi16(a, b); }
#include "picture/tone_x86_body.h"

// Two 128-entry permutes, one for each half of the table, picked by bit 7.
void PermuteLookupRows(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    const V t0 = Load(table), t1 = Load(table + 64), t2 = Load(table + 128), t3 = Load(table + 192);
    size_t i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        const V x = Load(src + i);
        const V low = _mm512_permutex2var_epi8(t0, x, t1), high = _mm512_permutex2var_epi8(t2, x, t3);
        Store(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high));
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
    avx512::PermuteLookupRows(p, src, n, table);
}

const ToneKernels kToneKernels_AVX512 = {HueRow_AVX512, LookupRow_AVX512};

}  // namespace qz
