// SPDX-License-Identifier: BSD-2-Clause
// AVX2 rows of the tone family: 32 samples a pass.
#include <immintrin.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace avx2 {
namespace {

using V = __m256i;
constexpr size_t kBytes = 32;
inline V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
// Repeats the 16 table bytes in both 128-bit halves, because Shuffle16 looks up within its own
// half and cannot reach across.
inline V Load16(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
inline V Zero() { return _mm256_setzero_si256(); }
inline V Set8(int x) { return _mm256_set1_epi8(char(x)); }
inline V Set32(int32_t x) { return _mm256_set1_epi32(x); }
inline V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
inline V SubsI8(V a, V b) { return _mm256_subs_epi8(a, b); }
inline V Shuffle16(V table, V x) { return _mm256_shuffle_epi8(table, x); }
// Works within each half: this gives samples 0-7 and 16-23, UnpackHi8 gives 8-15 and 24-31. The
// packs also work by halves, so they restore the order without a permute.
inline V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
// Sums neighbouring pairs of signed 16-bit products into 32 bits. A factor of 32768 would wrap to
// -32768, which is why HueRowFor sends a sine of that size to HueRow_C.
inline V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
inline V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
inline V Srai15_32(V a) { return _mm256_srai_epi32(a, 15); }
inline V Packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
inline V Packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
#include "picture/tone_x86_body.h"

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
