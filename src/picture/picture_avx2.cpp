// SPDX-License-Identifier: BSD-2-Clause
// AVX2 row kernels of the picture operations (32 samples a vector).
#include <immintrin.h>

#include <cstring>

#include "picture/picture_kernels.h"

namespace qz {
namespace avx2 {
namespace {

using V = __m256i;
constexpr size_t kBytes = 32;

inline V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
// kBytes / 2 samples widened to 16-bit lanes, and back.
inline V LoadWiden(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline void StoreNarrow(uint8_t* p, V v) {
    const V packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}
inline V Set8(int x) { return _mm256_set1_epi8(char(x)); }
inline V Set16(int x) { return _mm256_set1_epi16(short(x)); }
inline V Zero() { return _mm256_setzero_si256(); }
inline V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
// Per 128-bit lane, the inverse of the two unpacks above.
inline V Packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
inline V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
inline V Mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
inline V MulhiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
inline V Srai3(V a) { return _mm256_srai_epi16(a, 3); }
inline V Srai15(V a) { return _mm256_srai_epi16(a, 15); }
inline V Slli2(V a) { return _mm256_slli_epi16(a, 2); }
inline V Srli3(V a) { return _mm256_srli_epi16(a, 3); }
inline V Srli7(V a) { return _mm256_srli_epi16(a, 7); }
inline V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
inline V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
inline V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
inline V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
inline V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
inline V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
inline V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
inline V CmpGt8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
inline V Reverse(V v) {
    const V within = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10,
                                      9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, within), 0x4E);
}
inline V Abs8(V a) { return _mm256_abs_epi8(a); }
inline V Sign8(V a, V b) { return _mm256_sign_epi8(a, b); }
inline V Min8(V a, V b) { return _mm256_min_epi8(a, b); }
inline V Max8(V a, V b) { return _mm256_max_epi8(a, b); }
inline V Packs16(V a, V b) { return _mm256_packs_epi16(a, b); }
#include "picture/picture_simd_body.h"

}  // namespace
}  // namespace avx2

void BrightnessRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) { avx2::BrightnessRow(dst, src, n, b); }
void FactorRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    avx2::FactorRow(dst, src, n, k, hi);
}
void BrightnessFactorRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    avx2::BrightnessFactorRow(dst, src, n, b, c);
}
void FactorTwiceRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    avx2::FactorTwiceRow(dst, src, n, k1, k2);
}
void ThresholdRow_AVX2(uint8_t* p, size_t n, uint8_t above, uint8_t rest) { avx2::ThresholdRow(p, n, above, rest); }
void InvertRow_AVX2(uint8_t* p, size_t n) { avx2::InvertRow(p, n); }
void EmbossRow_AVX2(uint8_t* p, size_t n, size_t step) { avx2::EmbossRow(p, n, step); }
void MirrorRow_AVX2(uint8_t* p, size_t n) { avx2::MirrorRow(p, n); }
void MirrorCopyRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n) { avx2::MirrorCopyRow(dst, src, n); }
void BlendLumaRow_AVX2(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    avx2::BlendLumaRow(t, s, alpha, n, opacity);
}
void BlendChromaRow_AVX2(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha, size_t n,
                         int32_t opacity) {
    avx2::BlendChromaRow(tu, tv, su, sv, alpha, n, opacity);
}

void BrightnessFullRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    avx2::BrightnessFullRow(dst, src, n, b);
}
void FactorFullRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t k) { avx2::FactorFullRow(dst, src, n, k); }
void EmbossFullRow_AVX2(uint8_t* p, size_t n, size_t step) { avx2::EmbossFullRow(p, n, step); }

const PictureKernels kPictureKernels_AVX2 = {
    BrightnessRow_AVX2, FactorRow_AVX2, BrightnessFactorRow_AVX2, FactorTwiceRow_AVX2, ThresholdRow_AVX2,
    InvertRow_AVX2, EmbossRow_AVX2, MirrorRow_AVX2, MirrorCopyRow_AVX2, BlendLumaRow_AVX2, BlendChromaRow_AVX2,
    BrightnessFullRow_AVX2, FactorFullRow_AVX2, EmbossFullRow_AVX2};

}  // namespace qz
