// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 rows of the plane scaler (32 columns a filter vector, 64 a blend
// vector); the shuffle and gather forms keep their AVX2 rows.
#include <immintrin.h>

#include "scale/plane_kernels.h"

namespace qz {
namespace {

// The same step as the AVX2 FilterPairs: pairs holds (row[i0], row[i1]) of 32
// columns, maddubs with bytes (-16, +16) gives 16 * (s1 - s0) exactly (at most
// 16 * 255 in size), and h = s0 + ((16 * (s1 - s0)) * w >> 16).
inline __m512i FilterPairs(__m512i pairs, __m512i w) {
    const __m512i diff16 = _mm512_maddubs_epi16(pairs, _mm512_set1_epi16(0x10F0));
    const __m512i s0 = _mm512_and_si512(pairs, _mm512_set1_epi16(0x00FF));
    return _mm512_add_epi16(s0, _mm512_mulhi_epi16(diff16, w));
}

inline __m512i Blend32(__m512i a, __m512i b, __m512i wy) {
    return _mm512_add_epi16(a, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, a), 4), wy));
}

}  // namespace

// Each block of 32 columns takes its 64 pair bytes from the 128 source bytes
// at permBase with one two-register byte permute (the index bytes are below
// 128, so every pair byte comes from inside the window).
void ScaleFilterRowPermute_AVX512(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 32;
    const int32_t* const base = t.permBase;
    const uint8_t* const index = t.permIndex;
    for (int b = 0; b < blocks; ++b) {
        const uint8_t* window = row + base[b];
        const __m512i lo = _mm512_loadu_si512(window), hi = _mm512_loadu_si512(window + 64);
        const __m512i pairs = _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(index + 64 * b), hi);
        _mm512_storeu_si512(out + 32 * b, FilterPairs(pairs, _mm512_loadu_si512(w + 32 * b)));
    }
}

// packus works per 128-bit lane; the qword permute (zero-masked form: the
// plain one starts from an undefined register, which GCC 12 warns about)
// puts the lanes back in
// column order. The columns past the last whole vector are read and written
// under a mask, so nothing beyond count is touched.
void ScaleBlendRows_AVX512(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    const __m512i w = _mm512_set1_epi16(int16_t(wy));
    const __m512i order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
    int c = 0;
    // Weight 0 is h0 itself: the pack alone (the turned scale's every row).
    if (wy == 0)
        for (; c + 64 <= count; c += 64) {
            const __m512i bytes = _mm512_packus_epi16(_mm512_loadu_si512(h0 + c), _mm512_loadu_si512(h0 + c + 32));
            _mm512_storeu_si512(out + c, _mm512_maskz_permutexvar_epi64(0xFF, order, bytes));
        }
    for (; c + 64 <= count; c += 64) {
        const __m512i lo = Blend32(_mm512_loadu_si512(h0 + c), _mm512_loadu_si512(h1 + c), w);
        const __m512i hi = Blend32(_mm512_loadu_si512(h0 + c + 32), _mm512_loadu_si512(h1 + c + 32), w);
        _mm512_storeu_si512(out + c, _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi16(lo, hi)));
    }
    if (c == count) return;
    const int left = count - c;  // 1..63
    const __mmask32 m0 = left >= 32 ? ~__mmask32(0) : (__mmask32(1) << left) - 1;
    const __mmask32 m1 = left > 32 ? (__mmask32(1) << (left - 32)) - 1 : 0;
    const __m512i lo = Blend32(_mm512_maskz_loadu_epi16(m0, h0 + c), _mm512_maskz_loadu_epi16(m0, h1 + c), w);
    const __m512i hi =
        Blend32(_mm512_maskz_loadu_epi16(m1, h0 + c + 32), _mm512_maskz_loadu_epi16(m1, h1 + c + 32), w);
    const __mmask64 store = left == 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
    _mm512_mask_storeu_epi8(out + c, store, _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi16(lo, hi)));
}

// As the AVX2 row, 64 columns a vector; the columns past the last whole
// vector are read and written under a mask.
void ScaleBlendBytes_AVX512(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count) {
    const __m512i wv = _mm512_set1_epi16(int16_t(w));
    auto vector = [&](int c, __mmask64 m) {
        const __m512i x = _mm512_maskz_loadu_epi8(m, a + c), y = _mm512_maskz_loadu_epi8(m, b + c);
        const __m512i lo = FilterPairs(_mm512_unpacklo_epi8(x, y), wv);
        const __m512i hi = FilterPairs(_mm512_unpackhi_epi8(x, y), wv);
        _mm512_mask_storeu_epi8(out + c, m, _mm512_packus_epi16(lo, hi));
    };
    int c = 0;
    for (; c + 64 <= count; c += 64) vector(c, ~__mmask64(0));
    if (c < count) vector(c, (__mmask64(1) << (count - c)) - 1);
}

namespace {

// 32 filtered samples of permute block b.
inline __m512i FilterBlock(const uint8_t* row, const int32_t* base, const uint8_t* index, const int16_t* w, int b) {
    const uint8_t* window = row + base[b];
    const __m512i lo = _mm512_loadu_si512(window), hi = _mm512_loadu_si512(window + 64);
    const __m512i pairs = _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(index + 64 * b), hi);
    return FilterPairs(pairs, _mm512_loadu_si512(w + 32 * b));
}

inline __mmask64 FirstBytes(int n) { return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1; }

// The lines of a later row that the windows at offset and offset2 will read
// (two each: consecutive windows lie at most 128 bytes apart).
inline void AskAhead(const uint8_t* ahead, int32_t offset, int32_t offset2) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + offset), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + offset + 64), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + offset2), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + offset2 + 64), _MM_HINT_T0);
}

// 64 columns of two rows (one row with kOneRow, wy 0): filtered, blended
// and packed; a last single block pairs with zeros, whose bytes the masked
// store leaves out.
template <bool kOneRow, bool kAsk>
void FilterBlendColumns(const uint8_t* row0, const uint8_t* row1, const ColumnTable& t, __m512i w, uint8_t* out,
                        const uint8_t* ahead0, const uint8_t* ahead1) {
    const int blocks = t.padded / 32, count = t.count;
    const int32_t* const base = t.permBase;
    const uint8_t* const index = t.permIndex;
    const int16_t* const weight = t.weight;
    const __m512i order = _mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0);
    auto pair = [&](int b, bool two) {
        __m512i lo = FilterBlock(row0, base, index, weight, b);
        __m512i hi = two ? FilterBlock(row0, base, index, weight, b + 1) : _mm512_setzero_si512();
        if (!kOneRow) {
            lo = Blend32(lo, FilterBlock(row1, base, index, weight, b), w);
            if (two) hi = Blend32(hi, FilterBlock(row1, base, index, weight, b + 1), w);
        }
        return _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi16(lo, hi));
    };
    int b = 0;
    for (; b + 1 < blocks; b += 2) {
        if (kAsk) {
            AskAhead(ahead0, base[b], base[b + 1]);
            if (ahead1 != nullptr) AskAhead(ahead1, base[b], base[b + 1]);
        }
        const __m512i bytes = pair(b, true);
        if (32 * b + 64 <= count)
            _mm512_storeu_si512(out + 32 * b, bytes);
        else
            _mm512_mask_storeu_epi8(out + 32 * b, FirstBytes(count - 32 * b), bytes);
    }
    if (b < blocks) _mm512_mask_storeu_epi8(out + 32 * b, FirstBytes(count - 32 * b), pair(b, false));
    // The last window's last line.
    if (kAsk) {
        const int32_t last = base[blocks - 1] + 127;
        _mm_prefetch(reinterpret_cast<const char*>(ahead0 + last), _MM_HINT_T0);
        if (ahead1 != nullptr) _mm_prefetch(reinterpret_cast<const char*>(ahead1 + last), _MM_HINT_T0);
    }
}

}  // namespace

// Both rows filtered in registers, blended and packed, so that the 16-bit
// rows never go to memory.
void ScaleFilterBlendPermute_AVX512(const uint8_t* row0, const uint8_t* row1, const ColumnTable& t, int wy,
                                    uint8_t* out, const uint8_t* ahead0, const uint8_t* ahead1) {
    const __m512i w = _mm512_set1_epi16(int16_t(wy));
    if (ahead0 == nullptr) ahead0 = ahead1, ahead1 = nullptr;
    if (wy == 0)
        return ahead0 ? FilterBlendColumns<true, true>(row0, row1, t, w, out, ahead0, ahead1)
                      : FilterBlendColumns<true, false>(row0, row1, t, w, out, ahead0, ahead1);
    return ahead0 ? FilterBlendColumns<false, true>(row0, row1, t, w, out, ahead0, ahead1)
                  : FilterBlendColumns<false, false>(row0, row1, t, w, out, ahead0, ahead1);
}

namespace {

template <bool kAsk>
void NearestColumns(const uint8_t* row, const ColumnTable& t, uint8_t* out, const uint8_t* ahead0,
                    const uint8_t* ahead1) {
    const int count = t.count;
    const int32_t* const base = t.nearBase;
    const uint8_t* const index = t.nearIndex;
    auto block = [&](int b) {
        if (kAsk) {
            AskAhead(ahead0, base[b], base[b] + 63);
            if (ahead1 != nullptr) AskAhead(ahead1, base[b], base[b] + 63);
        }
        const uint8_t* window = row + base[b];
        const __m512i lo = _mm512_loadu_si512(window), hi = _mm512_loadu_si512(window + 64);
        return _mm512_permutex2var_epi8(lo, _mm512_loadu_si512(index + 64 * b), hi);
    };
    int b = 0, c = 0;
    for (; c + 64 <= count; ++b, c += 64) _mm512_storeu_si512(out + c, block(b));
    if (c < count) _mm512_mask_storeu_epi8(out + c, FirstBytes(count - c), block(b));
}

}  // namespace

// One two-register byte permute gives 64 target bytes.
void ScaleNearestPermute_AVX512(const uint8_t* row, const ColumnTable& t, uint8_t* out, const uint8_t* ahead0,
                                const uint8_t* ahead1) {
    if (ahead0 == nullptr) ahead0 = ahead1, ahead1 = nullptr;
    if (ahead0 != nullptr) return NearestColumns<true>(row, t, out, ahead0, ahead1);
    NearestColumns<false>(row, t, out, ahead0, ahead1);
}

const PlaneKernels kPlaneKernels_AVX512 = {ScaleFilterRowShuffle_AVX2,    ScaleFilterRowShuffle2_AVX2,
                                           ScaleFilterRowGather_AVX2,     ScaleBlendRows_AVX512,
                                           ScaleFilterRowPermute_AVX512,  ScaleBlendBytes_AVX512,
                                           ScaleFilterBlendPermute_AVX512, ScaleNearestPermute_AVX512};

}  // namespace qz
