// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1 rows of the tone family: 16 samples a pass.
#include <immintrin.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace sse41 {
namespace {

using V = __m128i;
constexpr size_t kBytes = 16;
inline V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
// A vector is 16 bytes here, so a table row loads just as the samples do.
inline V Load16(const uint8_t* p) { return Load(p); }
inline void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline V Zero() { return _mm_setzero_si128(); }
// The cast keeps the low eight bits: -128 becomes 0x80, the mask that flips bit 7 of a sample.
inline V Set8(int x) { return _mm_set1_epi8(char(x)); }
inline V Set32(int32_t x) { return _mm_set1_epi32(x); }
inline V Xor(V a, V b) { return _mm_xor_si128(a, b); }
// Saturation matters: -120 - 16 stops at -128, where wrapping would give 120, an index that
// selects an entry again.
inline V SubsI8(V a, V b) { return _mm_subs_epi8(a, b); }
// With bit 7 clear only the low four bits count. Sample 53 reads position 5 of low[0] to low[3],
// whose xor is entry 53; from the fourth step its index is -11 and adds nothing.
inline V Shuffle16(V table, V x) { return _mm_shuffle_epi8(table, x); }
inline V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
inline V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
inline V Add32(V a, V b) { return _mm_add_epi32(a, b); }
inline V Srai15_32(V a) { return _mm_srai_epi32(a, 15); }
inline V Packs32(V a, V b) { return _mm_packs_epi32(a, b); }
// The input is read as signed, so -54 becomes 0 and 310 becomes 255.
inline V Packus16(V a, V b) { return _mm_packus_epi16(a, b); }
#include "picture/tone_x86_body.h"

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
