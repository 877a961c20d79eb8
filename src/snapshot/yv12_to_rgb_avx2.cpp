// SPDX-License-Identifier: BSD-2-Clause
// AVX2 kernel of ConvertYV12ToRGB24: 32 pixels of a row pair a step.
#include <immintrin.h>

#include "snapshot/yv12_to_rgb_interleave.h"
#include "snapshot/yv12_to_rgb_kernels.h"

namespace qz {
namespace avx2 {
namespace {

using V = __m256i;
constexpr int64_t kLuma = 32;

inline V LoadLuma(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
inline V LoadChroma16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline V Zero() { return _mm256_setzero_si256(); }
inline V Set16(int x) { return _mm256_set1_epi16(short(x)); }
inline V Set32(int x) { return _mm256_set1_epi32(x); }
inline V Set8x16(char a0, char a1, char a2, char a3, char a4, char a5, char a6, char a7, char a8, char a9, char a10,
                 char a11, char a12, char a13, char a14, char a15) {
    return _mm256_broadcastsi128_si256(
        _mm_setr_epi8(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15));
}
inline V Shuffle8(V a, V m) { return _mm256_shuffle_epi8(a, m); }
inline V Srai32(V a, int n) { return _mm256_srai_epi32(a, n); }
inline V Srli16(V a, int n) { return _mm256_srli_epi16(a, n); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
inline V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
inline V Madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
inline V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
inline V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
inline V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
inline V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
inline V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
inline V Packus16(V a, V b) { return _mm256_packus_epi16(a, b); }

inline V Mask(int i, int c) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[i][c])));
}

// 32 blue, green, red bytes (pixels 0-15 in the low lane, 16-31 in the high)
// to 96 bytes B G R ...: each lane interleaves its 16 pixels, then the lanes
// are regrouped so the three stores run in order.
inline void StoreBgr(uint8_t* dst, V b, V g, V r) {
    V out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = Or(Or(Shuffle8(b, Mask(i, 0)), Shuffle8(g, Mask(i, 1))), Shuffle8(r, Mask(i, 2)));
    // out[i] holds bytes 16 i .. 16 i + 15 (low lane) and 48 + 16 i .. (high).
    _mm256_storeu_si256(reinterpret_cast<V*>(dst), _mm256_permute2x128_si256(out[0], out[1], 0x20));
    _mm256_storeu_si256(reinterpret_cast<V*>(dst + 32), _mm256_permute2x128_si256(out[2], out[0], 0x30));
    _mm256_storeu_si256(reinterpret_cast<V*>(dst + 64), _mm256_permute2x128_si256(out[1], out[2], 0x31));
}

#include "snapshot/yv12_to_rgb_simd_body.h"

}  // namespace
}  // namespace avx2

// The even columns by vectors, the rest (or a row narrower than a vector) by the C row.
void Yv12ToRgb24RowPair_AVX2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                             const uint8_t* v, int64_t w) {
    const int64_t c = avx2::RowPair(d0, d1, y0, y1, u, v, w, kYuvToRgb[0][0]);
    if (c < w) Yv12ToRgb24RowPair_C(d0 + 3 * c, d1 + 3 * c, y0 + c, y1 + c, u + c / 2, v + c / 2, w - c);
}

void Yv12ToRgb24RowPairWith_AVX2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                 const uint8_t* v, int64_t w, const YuvToRgbCoefs& k) {
    const int64_t c = avx2::RowPair(d0, d1, y0, y1, u, v, w, k);
    if (c < w) Yv12ToRgb24RowPairWith_C(d0 + 3 * c, d1 + 3 * c, y0 + c, y1 + c, u + c / 2, v + c / 2, w - c, k);
}

const Yv12ToRgb24Kernels kYv12ToRgb24Kernels_AVX2 = {Yv12ToRgb24RowPair_AVX2, Yv12ToRgb24RowPairWith_AVX2};

}  // namespace qz
