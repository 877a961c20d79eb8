// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1 row kernels of the picture operations (16 samples a vector).
#include <immintrin.h>

#include <cstring>

#include "picture/picture_kernels.h"

namespace qz {
namespace sse41 {
namespace {

using V = __m128i;
// The wrappers are defined ahead of the include of picture_simd_body.h because that body is
// compiled here against V, kBytes and these names; sitting in an unnamed namespace, the result
// stays private to this instruction level.
constexpr size_t kBytes = 16;

// Unaligned access, so a row may start at any address, but a full 16 bytes are touched: a shorter
// tail needs another path.
inline V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
// kBytes / 2 samples widened to 16-bit lanes, and back.
inline V LoadWiden(const uint8_t* p) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const V*>(p))); }
// The pack reads the lanes as signed and saturates, so -5 is stored as 0 and 300 as 255; 8 bytes
// are written.
inline void StoreNarrow(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<V*>(p), _mm_packus_epi16(v, v)); }
// The cast keeps the low 8 bits, so 0x80 and -128 fill the lanes alike.
inline V Set8(int x) { return _mm_set1_epi8(char(x)); }
inline V Set16(int x) { return _mm_set1_epi16(short(x)); }
inline V Zero() { return _mm_setzero_si128(); }
// With zero as b, the two unpacks widen samples 0-7 and 8-15 to 16 bits in order, and Packus16(lo,
// hi) puts them back.
inline V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
inline V Packus16(V a, V b) { return _mm_packus_epi16(a, b); }
inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
inline V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
// Signed high half of the product, a floor: -1 times 1 gives -1, not 0. MulhiU16 would read that
// same -1 lane as 65535.
inline V Mulhi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
inline V MulhiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
inline V Srai3(V a) { return _mm_srai_epi16(a, 3); }
// Spreads the sign bit over the lane: -1 for a negative value, 0 otherwise, which serves as a
// mask.
inline V Srai15(V a) { return _mm_srai_epi16(a, 15); }
inline V Slli2(V a) { return _mm_slli_epi16(a, 2); }
// A logical shift, for lanes that are not negative: -8 would become 8191, where Srai3 gives -1.
inline V Srli3(V a) { return _mm_srli_epi16(a, 3); }
inline V Srli7(V a) { return _mm_srli_epi16(a, 7); }
inline V Min16(V a, V b) { return _mm_min_epi16(a, b); }
inline V Max16(V a, V b) { return _mm_max_epi16(a, b); }
inline V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
inline V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
// Saturating, so 250 + 10 stays 255 and SubsU8 takes 5 - 10 to 0; Sub8 wraps, giving 251.
inline V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
inline V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
inline V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V Xor(V a, V b) { return _mm_xor_si128(a, b); }
// The compare is signed: a sample of 200 reads as -56, so unsigned samples need their top bit
// flipped on both sides first.
inline V CmpGt8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
inline V Reverse(V v) { return _mm_shuffle_epi8(v, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)); }
// -128 has no positive byte and stays 0x80, which is the right magnitude, 128, once the byte is
// read as unsigned.
inline V Abs8(V a) { return _mm_abs_epi8(a); }
// Negates a where b is negative and gives 0 where b is 0, whatever a holds.
inline V Sign8(V a, V b) { return _mm_sign_epi8(a, b); }
inline V Min8(V a, V b) { return _mm_min_epi8(a, b); }
inline V Max8(V a, V b) { return _mm_max_epi8(a, b); }
// Saturates to -128..127, so a magnitude of 200 becomes 127 and still reads as positive in the
// signed byte operations.
inline V Packs16(V a, V b) { return _mm_packs_epi16(a, b); }
#include "picture/picture_simd_body.h"

}  // namespace
}  // namespace sse41

void BrightnessRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    sse41::BrightnessRow(dst, src, n, b);
}
void FactorRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    sse41::FactorRow(dst, src, n, k, hi);
}
void BrightnessFactorRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    sse41::BrightnessFactorRow(dst, src, n, b, c);
}
void FactorTwiceRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    sse41::FactorTwiceRow(dst, src, n, k1, k2);
}
void ThresholdRow_SSE41(uint8_t* p, size_t n, uint8_t above, uint8_t rest) { sse41::ThresholdRow(p, n, above, rest); }
void InvertRow_SSE41(uint8_t* p, size_t n) { sse41::InvertRow(p, n); }
void EmbossRow_SSE41(uint8_t* p, size_t n, size_t step) { sse41::EmbossRow(p, n, step); }
void MirrorRow_SSE41(uint8_t* p, size_t n) { sse41::MirrorRow(p, n); }
void MirrorCopyRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n) { sse41::MirrorCopyRow(dst, src, n); }
void BlendLumaRow_SSE41(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    sse41::BlendLumaRow(t, s, alpha, n, opacity);
}
// One alpha row and one n serve both planes, so the U and V rows must have the same length.
void BlendChromaRow_SSE41(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                          size_t n, int32_t opacity) {
    sse41::BlendChromaRow(tu, tv, su, sv, alpha, n, opacity);
}

void BrightnessFullRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    sse41::BrightnessFullRow(dst, src, n, b);
}
void FactorFullRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t k) {
    sse41::FactorFullRow(dst, src, n, k);
}
void EmbossFullRow_SSE41(uint8_t* p, size_t n, size_t step) { sse41::EmbossFullRow(p, n, step); }

// Filled by position, so the order must follow the fields of PictureKernels. Several rows share a
// signature, such as InvertRow and MirrorRow, and swapping them would still compile.
const PictureKernels kPictureKernels_SSE41 = {
    BrightnessRow_SSE41, FactorRow_SSE41, BrightnessFactorRow_SSE41, FactorTwiceRow_SSE41, ThresholdRow_SSE41,
    InvertRow_SSE41, EmbossRow_SSE41, MirrorRow_SSE41, MirrorCopyRow_SSE41, BlendLumaRow_SSE41, BlendChromaRow_SSE41,
    BrightnessFullRow_SSE41, FactorFullRow_SSE41, EmbossFullRow_SSE41};

}  // namespace qz
