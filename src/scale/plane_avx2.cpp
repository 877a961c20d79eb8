// SPDX-License-Identifier: BSD-2-Clause
// AVX2 rows of the plane scaler (16 columns a vector).
#include <immintrin.h>

#include "scale/plane_kernels.h"

namespace qz {
namespace {

// h = s0 + ((16 * (s1 - s0)) * w >> 16), s0 and s1 the byte pairs of 16 columns.
inline __m256i FilterPairs(__m256i pairs, __m256i w) {
    const __m256i diff16 = _mm256_maddubs_epi16(pairs, _mm256_set1_epi16(0x10F0));  // bytes (-16, +16)
    const __m256i s0 = _mm256_and_si256(pairs, _mm256_set1_epi16(0x00FF));
    return _mm256_add_epi16(s0, _mm256_mulhi_epi16(diff16, w));
}

inline __m256i LoadWindows(const uint8_t* row, const int32_t* base) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[0]));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[1]));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

inline __m256i Load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }

inline __m256i Blend16(const int16_t* h0, const int16_t* h1, __m256i wy) {
    const __m256i a = Load(h0), b = Load(h1);
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 4), wy));
}

}  // namespace

// Table fields are read into locals so that the stores to out do not force reloads.
void ScaleFilterRowShuffle_AVX2(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 16;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < blocks; ++g) {
        const __m256i pairs = _mm256_shuffle_epi8(LoadWindows(row, base + 2 * g), Load(mask + 32 * g));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + 16 * g), FilterPairs(pairs, Load(w + 16 * g)));
    }
}

// Two windows of 4 columns each per 8 columns, merged by OR (other bytes shuffle to 0).
void ScaleFilterRowShuffle2_AVX2(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 16;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < blocks; ++g) {
        const __m256i a = _mm256_shuffle_epi8(LoadWindows(row, base + 4 * g), Load(mask + 64 * g));
        const __m256i b = _mm256_shuffle_epi8(LoadWindows(row, base + 4 * g + 2), Load(mask + 64 * g + 32));
        const __m256i pairs = _mm256_or_si256(a, b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + 16 * g), FilterPairs(pairs, Load(w + 16 * g)));
    }
}

void ScaleFilterRowGather_AVX2(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 16;
    const int32_t* const index = t.gatherIndex;
    const int32_t* const shift = t.gatherShift;
    const int* const bytes = reinterpret_cast<const int*>(row);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    for (int g = 0; g < blocks; ++g) {
        const __m256i a = _mm256_i32gather_epi32(bytes, Load(index + 16 * g), 1);
        const __m256i b = _mm256_i32gather_epi32(bytes, Load(index + 16 * g + 8), 1);
        const __m256i da = _mm256_and_si256(_mm256_srlv_epi32(a, Load(shift + 16 * g)), low16);
        const __m256i db = _mm256_and_si256(_mm256_srlv_epi32(b, Load(shift + 16 * g + 8)), low16);
        // packus interleaves the 128-bit halves; the permute restores column order.
        const __m256i pairs = _mm256_permute4x64_epi64(_mm256_packus_epi32(da, db), 0xD8);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + 16 * g), FilterPairs(pairs, Load(w + 16 * g)));
    }
}

// A row that is not a whole number of vectors ends with one more vector at
// count - 32, which rewrites some bytes with the same values (out is not h0
// or h1); its loads need h0 and h1 at 32-byte alignment, so it stays in the
// plain loop when count - 32 is not a multiple of 16.
void ScaleBlendRows_AVX2(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    const __m256i w = _mm256_set1_epi16(int16_t(wy));
    auto vector = [&](int c) {
        const __m256i lo = Blend16(h0 + c, h1 + c, w), hi = Blend16(h0 + c + 16, h1 + c + 16, w);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), bytes);
    };
    int c = 0;
    for (; c + 32 <= count; c += 32) vector(c);
    if (c < count && count >= 32 && (count - 32) % 16 == 0) return vector(count - 32);
    for (; c < count; ++c) out[c] = uint8_t(h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16));
}

// As the SSE4.1 row; the in-lane interleaves and packs keep the byte order.
void ScaleBlendBytes_AVX2(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count) {
    const __m256i wv = _mm256_set1_epi16(int16_t(w));
    auto vector = [&](int c) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + c));
        const __m256i lo = FilterPairs(_mm256_unpacklo_epi8(x, y), wv);
        const __m256i hi = FilterPairs(_mm256_unpackhi_epi8(x, y), wv);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_packus_epi16(lo, hi));
    };
    int c = 0;
    for (; c + 32 <= count; c += 32) vector(c);
    if (c < count && count >= 32) return vector(count - 32);
    for (; c < count; ++c) out[c] = uint8_t(a[c] + (((b[c] - a[c]) * 16 * w) >> 16));
}

const PlaneKernels kPlaneKernels_AVX2 = {ScaleFilterRowShuffle_AVX2, ScaleFilterRowShuffle2_AVX2,
                                         ScaleFilterRowGather_AVX2, ScaleBlendRows_AVX2, nullptr,
                                         ScaleBlendBytes_AVX2};

}  // namespace qz
