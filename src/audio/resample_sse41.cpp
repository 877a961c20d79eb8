// SPDX-License-Identifier: BSD-2-Clause
// SSE4.1 filter rows: the sixteen partial sums in four registers, two dot
// products at a time so that their additions overlap.
#include <immintrin.h>

#include <cstring>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

// Computes the converter's dot products and 16-bit rounding four lanes at a time, in the addition
// order that resample_kernels.h fixes. FilterRows_SSE41 starts each dot product from Zero, adds
// one tap block per pass, and reduces the sixteen lanes with Fold. Lanes 0-3 sit in a0, 4-7 in a1,
// 8-11 in a2 and 12-15 in a3, and Fold relies on that layout. The table at the end hands the rows
// to the dispatcher.
struct Acc {
    __m128 a0, a1, a2, a3;
};

// Reads sixteen floats from both x and h, at any alignment. Multiply and add stay separate so that
// each product is rounded before it is added.
inline void Step(Acc& s, const float* x, const float* h) {
    s.a0 = _mm_add_ps(s.a0, _mm_mul_ps(_mm_loadu_ps(x), _mm_loadu_ps(h)));
    s.a1 = _mm_add_ps(s.a1, _mm_mul_ps(_mm_loadu_ps(x + 4), _mm_loadu_ps(h + 4)));
    s.a2 = _mm_add_ps(s.a2, _mm_mul_ps(_mm_loadu_ps(x + 8), _mm_loadu_ps(h + 8)));
    s.a3 = _mm_add_ps(s.a3, _mm_mul_ps(_mm_loadu_ps(x + 12), _mm_loadu_ps(h + 12)));
}

// With lanes holding 0 to 15, s8lo is 8 10 12 14, s8hi 16 18 20 22, s4 24 28 32 36, the low half
// of s2 56 64, and the result 120. Another pairing could round differently.
inline float Fold(const Acc& s) {
    const __m128 s8lo = _mm_add_ps(s.a0, s.a2);  // lanes 0-3 and 8-11
    const __m128 s8hi = _mm_add_ps(s.a1, s.a3);  // lanes 4-7 and 12-15
    const __m128 s4 = _mm_add_ps(s8lo, s8hi);
    const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

inline Acc Zero() { return {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()}; }

#include "audio/resample_fft_body.h"

}  // namespace

void FilterRows_SSE41(const float* const* signals, int32_t channels, const int32_t* starts,
                      const float* const* taps, int32_t count, int32_t length, float* sums) {
    // d runs over sums in output order, i * channels + c. A length that is not a multiple of 16
    // would read past its end: 20 would read 32 taps.
    const int32_t dots = count * channels;
    int32_t d = 0;
    if (channels == 2) {
        // Both channels of an output: each tap block loaded once for the two.
        for (; d + 2 <= dots; d += 2) {
            const int32_t i = d / 2;
            const float* l = signals[0] + starts[i];
            const float* r = signals[1] + starts[i];
            const float* h = taps[i];
            Acc sl = Zero(), sr = Zero();
            for (int32_t t = 0; t < length; t += kResampleTapBlock) {
                const __m128 h0 = _mm_loadu_ps(h + t), h1 = _mm_loadu_ps(h + t + 4);
                const __m128 h2 = _mm_loadu_ps(h + t + 8), h3 = _mm_loadu_ps(h + t + 12);
                sl.a0 = _mm_add_ps(sl.a0, _mm_mul_ps(_mm_loadu_ps(l + t), h0));
                sr.a0 = _mm_add_ps(sr.a0, _mm_mul_ps(_mm_loadu_ps(r + t), h0));
                sl.a1 = _mm_add_ps(sl.a1, _mm_mul_ps(_mm_loadu_ps(l + t + 4), h1));
                sr.a1 = _mm_add_ps(sr.a1, _mm_mul_ps(_mm_loadu_ps(r + t + 4), h1));
                sl.a2 = _mm_add_ps(sl.a2, _mm_mul_ps(_mm_loadu_ps(l + t + 8), h2));
                sr.a2 = _mm_add_ps(sr.a2, _mm_mul_ps(_mm_loadu_ps(r + t + 8), h2));
                sl.a3 = _mm_add_ps(sl.a3, _mm_mul_ps(_mm_loadu_ps(l + t + 12), h3));
                sr.a3 = _mm_add_ps(sr.a3, _mm_mul_ps(_mm_loadu_ps(r + t + 12), h3));
            }
            sums[d] = Fold(sl);
            sums[d + 1] = Fold(sr);
        }
    }
    // Stereo leaves nothing here, as dots is even. Mono pairs neighbouring outputs, each with its
    // own taps.
    for (; d + 2 <= dots; d += 2) {
        const int32_t i0 = d / channels, c0 = d % channels, i1 = (d + 1) / channels, c1 = (d + 1) % channels;
        const float* x0 = signals[c0] + starts[i0];
        const float* x1 = signals[c1] + starts[i1];
        const float* h0 = taps[i0];
        const float* h1 = taps[i1];
        Acc s0 = Zero(), s1 = Zero();
        for (int32_t t = 0; t < length; t += kResampleTapBlock) {
            Step(s0, x0 + t, h0 + t);
            Step(s1, x1 + t, h1 + t);
        }
        sums[d] = Fold(s0);
        sums[d + 1] = Fold(s1);
    }
    // An odd mono count leaves one: with count 5, d is 4 here.
    if (d < dots) {
        const int32_t i = d / channels;
        const float* x = signals[d % channels] + starts[i];
        Acc s = Zero();
        for (int32_t t = 0; t < length; t += kResampleTapBlock) Step(s, x + t, taps[i] + t);
        sums[d] = Fold(s);
    }
}

// max(v, lo) gives lo where v is not a number, as the C row does.
void RoundRow_SSE41(const float* in, int32_t count, int16_t* out) {
    const __m128 half = _mm_set1_ps(0.5f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i k[2];
        for (int j = 0; j < 2; ++j) {
            // The lower bound goes first: min on a NaN would give hi. Clamping must precede the
            // conversion, which turns any out-of-range value into INT32_MIN.
            const __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_loadu_ps(in + i + 4 * j), half), lo), hi);
            // The conversion truncates toward zero, so floor comes first: -1.25 + 0.5 = -0.75 must
            // give -1, not 0.
            k[j] = _mm_cvttps_epi32(_mm_floor_ps(v));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(k[0], k[1]));
    }
    RoundRow_C(in + i, count - i, out + i);
}

void SharpBlock_SSE41(const SharpBlock& block) { SharpBlockBody(block); }

const ResampleKernels kResampleKernels_SSE41 = {FilterRows_SSE41, RoundRow_SSE41, SharpBlock_SSE41};

}  // namespace qz
