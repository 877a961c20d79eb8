// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1 rows of the plane scaler (8 columns a vector).
#include <immintrin.h>

#include "scale/plane_kernels.h"

namespace qz {
namespace {

inline __m128i Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline __m128i LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// h = s0 + ((16 * (s1 - s0)) * w >> 16), s0 and s1 the byte pairs of 8 columns.
inline __m128i FilterPairs(__m128i pairs, __m128i w) {
    const __m128i diff16 = _mm_maddubs_epi16(pairs, _mm_set1_epi16(0x10F0));  // bytes (-16, +16)
    return _mm_add_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0x00FF)), _mm_mulhi_epi16(diff16, w));
}

inline __m128i Blend8(const int16_t* h0, const int16_t* h1, __m128i wy) {
    const __m128i a = Load(h0), b = Load(h1);
    return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 4), wy));
}

}  // namespace

// Table fields are read into locals so that the stores to out do not force reloads.
void ScaleFilterRowShuffle_SSE41(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int groups = t.padded / 8;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < groups; ++g) {
        const __m128i pairs = _mm_shuffle_epi8(LoadU(row + base[g]), Load(mask + 16 * g));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 8 * g), FilterPairs(pairs, Load(w + 8 * g)));
    }
}

// Two windows of 4 columns each per 8 columns, merged by OR (other bytes shuffle to 0).
void ScaleFilterRowShuffle2_SSE41(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 16;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < blocks; ++g)
        for (int h = 0; h < 2; ++h) {
            const __m128i a = _mm_shuffle_epi8(LoadU(row + base[4 * g + h]), Load(mask + 64 * g + 16 * h));
            const __m128i b = _mm_shuffle_epi8(LoadU(row + base[4 * g + 2 + h]), Load(mask + 64 * g + 32 + 16 * h));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 16 * g + 8 * h),
                            FilterPairs(_mm_or_si128(a, b), Load(w + 16 * g + 8 * h)));
        }
}

void ScaleBlendRows_SSE41(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    const __m128i w = _mm_set1_epi16(int16_t(wy));
    int c = 0;
    for (; c + 16 <= count; c += 16) {
        const __m128i bytes = _mm_packus_epi16(Blend8(h0 + c, h1 + c, w), Blend8(h0 + c + 8, h1 + c + 8, w));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), bytes);
    }
    for (; c < count; ++c) out[c] = uint8_t(h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16));
}

// No gather at this level: steps too wide for two windows use the plain filter.
// a and b interleaved meet bytes (-16, +16) in maddubs: 16 * (b - a), then
// the filter step. A row that is not a whole number of vectors ends with
// one more vector at count - 16 (out is neither a nor b).
void ScaleBlendBytes_SSE41(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count) {
    const __m128i wv = _mm_set1_epi16(int16_t(w)), taps = _mm_set1_epi16(0x10F0), low = _mm_set1_epi16(0x00FF);
    auto half = [&](__m128i pairs) {
        return _mm_add_epi16(_mm_and_si128(pairs, low), _mm_mulhi_epi16(_mm_maddubs_epi16(pairs, taps), wv));
    };
    auto vector = [&](int c) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         _mm_packus_epi16(half(_mm_unpacklo_epi8(x, y)), half(_mm_unpackhi_epi8(x, y))));
    };
    int c = 0;
    for (; c + 16 <= count; c += 16) vector(c);
    if (c < count && count >= 16) return vector(count - 16);
    for (; c < count; ++c) out[c] = uint8_t(a[c] + (((b[c] - a[c]) * 16 * w) >> 16));
}

const PlaneKernels kPlaneKernels_SSE41 = {ScaleFilterRowShuffle_SSE41, ScaleFilterRowShuffle2_SSE41,
                                          ScaleFilterRowGather_C, ScaleBlendRows_SSE41, nullptr,
                                          ScaleBlendBytes_SSE41};

}  // namespace qz
