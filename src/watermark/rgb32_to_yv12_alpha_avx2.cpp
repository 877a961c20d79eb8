// SPDX-License-Identifier: BSD-2-Clause
// AVX2 row of ConvertRGB32RowsToYV12Alpha: 16 pixels of a row pair a step.
//
// Each pixel's blue, green, red, alpha bytes are widened to 16-bit lanes and
// multiplied pairwise (madd) by (kB, kG) and (kR, 0) of the coefficient set
// (every factor a 16-bit value), the two 32-bit halves
// added by hadd: the exact 32-bit sums of the plain code, which every table
// entry and product fits. >> 14 is the same arithmetic shift; the chroma sum
// of four floored terms, each + 128, shifted by 2 is the sum of the terms
// shifted by 2, + 128.
#include <immintrin.h>

#include "watermark/rgb32_to_yv12_alpha_kernels.h"

namespace qz {
namespace {

using V = __m256i;

// (first, second) 16-bit coefficient pairs for (blue, green) and (red, alpha).
inline V Coefs(int16_t b, int16_t g, int16_t r) {
    return _mm256_setr_epi16(b, g, r, 0, b, g, r, 0, b, g, r, 0, b, g, r, 0);
}

// The per-pixel sums of eight pixels in order; lo holds pixels 0, 1 | 4, 5
// and hi pixels 2, 3 | 6, 7, so that hadd puts them back in order.
inline V Sums(V lo, V hi, V k) { return _mm256_hadd_epi32(_mm256_madd_epi16(lo, k), _mm256_madd_epi16(hi, k)); }

struct Eight {
    V y;   // luma, 32-bit, pixels 0-7
    V cb;  // floored Cb term without its + 128
    V cr;
};

// A coefficient set as vectors.
struct Factors {
    V y, cb, cr, yOffset;
};

inline Factors FactorsOf(const RgbToYuvCoefs& k) {
    return {Coefs(int16_t(k.yb), int16_t(k.yg), int16_t(k.yr)), Coefs(int16_t(k.cbb), int16_t(k.cbg), int16_t(k.cbr)),
            Coefs(int16_t(k.crb), int16_t(k.crg), int16_t(k.crr)), _mm256_set1_epi32(k.yOffset)};
}

inline Eight Convert8(const uint8_t* p, const Factors& k) {
    const V px = _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    const V lo = _mm256_unpacklo_epi8(px, _mm256_setzero_si256());
    const V hi = _mm256_unpackhi_epi8(px, _mm256_setzero_si256());
    return {_mm256_add_epi32(_mm256_srai_epi32(Sums(lo, hi, k.y), 14), k.yOffset),
            _mm256_srai_epi32(Sums(lo, hi, k.cb), 14), _mm256_srai_epi32(Sums(lo, hi, k.cr), 14)};
}

// Bytes 0 .. 3 of each 128-bit lane, the dwords 0 and 4 then 1 and 5 ...
inline __m128i Luma16(V a, V b) {
    const V words = _mm256_packs_epi32(a, b);  // a0-3 b0-3 | a4-7 b4-7
    const V bytes = _mm256_packus_epi16(words, words);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0)));
}

// The alpha bytes of pixels 0-7 (p0) and 8-15 (p1), in order.
inline __m128i Alpha16(const uint8_t* p) {
    const V p0 = _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    const V p1 = _mm256_loadu_si256(reinterpret_cast<const V*>(p + 32));
    const char z = char(0x80);
    const V m0 = _mm256_setr_epi8(3, 7, 11, 15, z, z, z, z, z, z, z, z, z, z, z, z, 3, 7, 11, 15, z, z, z, z, z, z,
                                  z, z, z, z, z, z);
    const V m1 = _mm256_setr_epi8(z, z, z, z, 3, 7, 11, 15, z, z, z, z, z, z, z, z, z, z, z, z, 3, 7, 11, 15, z, z,
                                  z, z, z, z, z, z);
    const V both = _mm256_or_si256(_mm256_shuffle_epi8(p0, m0), _mm256_shuffle_epi8(p1, m1));
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0)));
}

// Eight chroma samples from the four-pixel sums of pixels 0-7 (a) and 8-15
// (b): hadd pairs them as samples 0, 1, 4, 5 | 2, 3, 6, 7.
inline __m128i Chroma8(V a, V b) {
    const V c = _mm256_add_epi32(_mm256_srai_epi32(_mm256_hadd_epi32(a, b), 2), _mm256_set1_epi32(128));
    const char z = char(0x80);
    const V m = _mm256_setr_epi8(0, 4, z, z, 8, 12, z, z, z, z, z, z, z, z, z, z, z, z, 0, 4, z, z, 8, 12, z, z, z, z,
                                 z, z, z, z);
    const V picked = _mm256_shuffle_epi8(c, m);
    return _mm_or_si128(_mm256_castsi256_si128(picked), _mm256_extracti128_si256(picked, 1));
}

inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// The even columns of a row pair from 16 on; returns how many it did, all of
// them or 0.
int RowPair(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v, const uint8_t* s0,
            const uint8_t* s1, int width, const RgbToYuvCoefs& coefs) {
    constexpr int kStep = 16;
    const int even = width & ~1;
    if (even < kStep) return 0;
    const Factors k = FactorsOf(coefs);
    for (int c = 0;; c += kStep) {
        // The last step overlaps the one before rather than leave a tail; it
        // writes the same bytes again.
        if (c + kStep > even) c = even - kStep;
        const uint8_t* t = s0 + 4 * c;
        const uint8_t* b = s1 + 4 * c;
        const Eight t0 = Convert8(t, k), t1 = Convert8(t + 32, k), b0 = Convert8(b, k), b1 = Convert8(b + 32, k);
        Store16(y0 + c, Luma16(t0.y, t1.y));
        Store16(y1 + c, Luma16(b0.y, b1.y));
        Store16(a0 + c, Alpha16(t));
        Store16(a1 + c, Alpha16(b));
        Store8(u + c / 2, Chroma8(_mm256_add_epi32(t0.cb, b0.cb), _mm256_add_epi32(t1.cb, b1.cb)));
        Store8(v + c / 2, Chroma8(_mm256_add_epi32(t0.cr, b0.cr), _mm256_add_epi32(t1.cr, b1.cr)));
        if (c + kStep == even) break;
    }
    return even;
}

}  // namespace

// The even columns by vectors, the rest (or a row narrower than a vector) by the C row.
void Rgb32ToYv12AlphaRowPair_AVX2(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                  const uint8_t* s0, const uint8_t* s1, int width) {
    const int c = RowPair(y0, y1, a0, a1, u, v, s0, s1, width, kRgbToYuv[0][0]);
    if (c < width)
        Rgb32ToYv12AlphaRowPair_C(y0 + c, y1 + c, a0 + c, a1 + c, u + c / 2, v + c / 2, s0 + 4 * c, s1 + 4 * c,
                                  width - c);
}

void Rgb32ToYv12AlphaRowPairWith_AVX2(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                      const uint8_t* s0, const uint8_t* s1, int width, const RgbToYuvCoefs& k) {
    const int c = RowPair(y0, y1, a0, a1, u, v, s0, s1, width, k);
    if (c < width)
        Rgb32ToYv12AlphaRowPairWith_C(y0 + c, y1 + c, a0 + c, a1 + c, u + c / 2, v + c / 2, s0 + 4 * c, s1 + 4 * c,
                                      width - c, k);
}

const Rgb32ToYv12AlphaKernels kRgb32ToYv12AlphaKernels_AVX2 = {Rgb32ToYv12AlphaRowPair_AVX2,
                                                                 Rgb32ToYv12AlphaRowPairWith_AVX2};

}  // namespace qz
