// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 row kernels of the picture operations (64 samples a vector). The
// wrappers keep the meaning of their SSE4.1 and AVX2 namesakes: unpacks and
// packs work per 128-bit lane, so each pair still undoes itself, and the
// byte-wise sign and compare, which have no AVX-512 instruction, are built
// from masks with the same results.
#include <immintrin.h>

#include <cstring>

#include "picture/picture_kernels.h"

namespace qz {
namespace avx512 {
namespace {

using V = __m512i;
constexpr size_t kBytes = 64;

inline V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
inline void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
// kBytes / 2 samples widened to 16-bit lanes, and back (the lanes hold 0..255,
// where the unsigned saturating narrowing is the identity, as packus is).
inline V LoadWiden(const uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
inline void StoreNarrow(uint8_t* p, V v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_maskz_cvtusepi16_epi8(~__mmask32(0), v));
}
inline V Set8(int x) { return _mm512_set1_epi8(char(x)); }
inline V Set16(int x) { return _mm512_set1_epi16(short(x)); }
inline V Zero() { return _mm512_setzero_si512(); }
inline V UnpackLo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
inline V Packus16(V a, V b) { return _mm512_packus_epi16(a, b); }
inline V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
inline V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
inline V Mulhi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
inline V MulhiU16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
inline V Srai3(V a) { return _mm512_srai_epi16(a, 3); }
inline V Srai15(V a) { return _mm512_srai_epi16(a, 15); }
inline V Slli2(V a) { return _mm512_slli_epi16(a, 2); }
inline V Srli3(V a) { return _mm512_srli_epi16(a, 3); }
inline V Srli7(V a) { return _mm512_srli_epi16(a, 7); }
inline V Min16(V a, V b) { return _mm512_min_epi16(a, b); }
inline V Max16(V a, V b) { return _mm512_max_epi16(a, b); }
inline V MinU8(V a, V b) { return _mm512_min_epu8(a, b); }
inline V MaxU8(V a, V b) { return _mm512_max_epu8(a, b); }
inline V AddsU8(V a, V b) { return _mm512_adds_epu8(a, b); }
inline V SubsU8(V a, V b) { return _mm512_subs_epu8(a, b); }
inline V Sub8(V a, V b) { return _mm512_sub_epi8(a, b); }
inline V And(V a, V b) { return _mm512_and_si512(a, b); }
inline V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
// All ones where a > b (signed bytes), as pcmpgtb gives.
inline V CmpGt8(V a, V b) { return _mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a, b)); }
// The zero-masked forms: the plain ones start from an undefined register,
// which GCC 12 warns about.
inline V Reverse(V v) {
    const V index = _mm512_set_epi64(0x0001020304050607, 0x08090A0B0C0D0E0F, 0x1011121314151617, 0x18191A1B1C1D1E1F,
                                     0x2021222324252627, 0x28292A2B2C2D2E2F, 0x3031323334353637, 0x38393A3B3C3D3E3F);
    return _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, v);
}
inline V Abs8(V a) { return _mm512_abs_epi8(a); }
// psignb: a where b > 0, -a where b < 0, 0 where b is 0. The body passes an a
// that is already 0 wherever b is 0 (see SmallLanes), so the negation alone
// gives psignb's result.
inline V Sign8(V a, V b) { return _mm512_mask_sub_epi8(a, _mm512_movepi8_mask(b), Zero(), a); }
inline V Min8(V a, V b) { return _mm512_min_epi8(a, b); }
inline V Max8(V a, V b) { return _mm512_max_epi8(a, b); }
inline V Packs16(V a, V b) { return _mm512_packs_epi16(a, b); }

// The 256-entry byte lookup of MapBytes: the images of 0..255 in four
// vectors; vpermt2b looks up the low 7 bits in a pair, bit 7 picks the pair.
#define QZ_PICTURE_BYTE_TABLE 1
struct ByteTable {
    V t[4];
};
// op has this one call, so that it is inlined.
template <class Op>
inline ByteTable MakeByteTable(Op op) {
    const V iota = _mm512_set_epi64(0x3F3E3D3C3B3A3938, 0x3736353433323130, 0x2F2E2D2C2B2A2928, 0x2726252423222120,
                                    0x1F1E1D1C1B1A1918, 0x1716151413121110, 0x0F0E0D0C0B0A0908, 0x0706050403020100);
    ByteTable table;
    for (int q = 0; q < 4; ++q) table.t[q] = op(_mm512_add_epi8(iota, Set8(64 * q)));
    return table;
}
inline V LookupBytes(const ByteTable& t, V x) {
    const V lo = _mm512_permutex2var_epi8(t.t[0], x, t.t[1]), hi = _mm512_permutex2var_epi8(t.t[2], x, t.t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lo, hi);
}
#include "picture/picture_simd_body.h"

}  // namespace
}  // namespace avx512

void BrightnessRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    avx512::BrightnessRow(dst, src, n, b);
}
void FactorRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    avx512::FactorRow(dst, src, n, k, hi);
}
void BrightnessFactorRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    avx512::BrightnessFactorRow(dst, src, n, b, c);
}
void FactorTwiceRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    avx512::FactorTwiceRow(dst, src, n, k1, k2);
}
void ThresholdRow_AVX512(uint8_t* p, size_t n, uint8_t above, uint8_t rest) {
    avx512::ThresholdRow(p, n, above, rest);
}
void InvertRow_AVX512(uint8_t* p, size_t n) { avx512::InvertRow(p, n); }
void EmbossRow_AVX512(uint8_t* p, size_t n, size_t step) { avx512::EmbossRow(p, n, step); }
void MirrorRow_AVX512(uint8_t* p, size_t n) { avx512::MirrorRow(p, n); }
void MirrorCopyRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n) { avx512::MirrorCopyRow(dst, src, n); }
void BlendLumaRow_AVX512(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    avx512::BlendLumaRow(t, s, alpha, n, opacity);
}
void BlendChromaRow_AVX512(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                           size_t n, int32_t opacity) {
    avx512::BlendChromaRow(tu, tv, su, sv, alpha, n, opacity);
}

void BrightnessFullRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    avx512::BrightnessFullRow(dst, src, n, b);
}
void FactorFullRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t k) {
    avx512::FactorFullRow(dst, src, n, k);
}
void EmbossFullRow_AVX512(uint8_t* p, size_t n, size_t step) { avx512::EmbossFullRow(p, n, step); }

const PictureKernels kPictureKernels_AVX512 = {
    BrightnessRow_AVX512, FactorRow_AVX512,     BrightnessFactorRow_AVX512, FactorTwiceRow_AVX512,
    ThresholdRow_AVX512,  InvertRow_AVX512,     EmbossRow_AVX512,           MirrorRow_AVX512,
    MirrorCopyRow_AVX512, BlendLumaRow_AVX512,  BlendChromaRow_AVX512,
    BrightnessFullRow_AVX512, FactorFullRow_AVX512, EmbossFullRow_AVX512};

}  // namespace qz
