// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 filter rows: the sixteen partial sums in one register, four dot
// products at a time so that their additions overlap.
#include <immintrin.h>

#include <cstring>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

inline __m512 Step(__m512 acc, const float* x, const float* h) {
    return _mm512_add_ps(acc, _mm512_mul_ps(_mm512_loadu_ps(x), _mm512_loadu_ps(h)));
}

// The zero-masked extracts: the plain ones start from an undefined register,
// which GCC 12 warns about.
inline float Fold(__m512 a) {
    const __m128 q0 = _mm512_maskz_extractf32x4_ps(0xF, a, 0);
    const __m128 q1 = _mm512_maskz_extractf32x4_ps(0xF, a, 1);
    const __m128 q2 = _mm512_maskz_extractf32x4_ps(0xF, a, 2);
    const __m128 q3 = _mm512_maskz_extractf32x4_ps(0xF, a, 3);
    const __m128 s8lo = _mm_add_ps(q0, q2);  // lanes 0-3 and 8-11
    const __m128 s8hi = _mm_add_ps(q1, q3);  // lanes 4-7 and 12-15
    const __m128 s4 = _mm_add_ps(s8lo, s8hi);
    const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

#include "audio/resample_fold4_avx.h"

// The eight-lane halves of a sixteen-lane sum (zero-masked extract, see Fold).
inline __m256 Half8(__m512 a) {
    const __m256 lo = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(a), 0));
    const __m256 hi = _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, _mm512_castps_pd(a), 1));
    return _mm256_add_ps(lo, hi);
}

#include "audio/resample_fft_body.h"

}  // namespace

void FilterRows_AVX512(const float* const* signals, int32_t channels, const int32_t* starts,
                       const float* const* taps, int32_t count, int32_t length, float* sums) {
    constexpr int kGroup = 4;
    const int32_t dots = count * channels;
    int32_t d = 0;
    if (channels == 2) {
        // Four outputs of both channels: each tap row loaded once for its two
        // channels, eight sums in flight.
        constexpr int kOutputs = 4;
        for (; d + 2 * kOutputs <= dots; d += 2 * kOutputs) {
            const int32_t i = d / 2;
            const float* l[kOutputs];
            const float* r[kOutputs];
            const float* h[kOutputs];
            __m512 sl[kOutputs], sr[kOutputs];
            for (int o = 0; o < kOutputs; ++o) {
                l[o] = signals[0] + starts[i + o];
                r[o] = signals[1] + starts[i + o];
                h[o] = taps[i + o];
                sl[o] = _mm512_setzero_ps();
                sr[o] = _mm512_setzero_ps();
            }
            for (int32_t t = 0; t < length; t += kResampleTapBlock)
                for (int o = 0; o < kOutputs; ++o) {
                    const __m512 a = _mm512_loadu_ps(h[o] + t);
                    sl[o] = _mm512_add_ps(sl[o], _mm512_mul_ps(_mm512_loadu_ps(l[o] + t), a));
                    sr[o] = _mm512_add_ps(sr[o], _mm512_mul_ps(_mm512_loadu_ps(r[o] + t), a));
                }
            Fold4(Half8(sl[0]), Half8(sr[0]), Half8(sl[1]), Half8(sr[1]), sums + d);
            Fold4(Half8(sl[2]), Half8(sr[2]), Half8(sl[3]), Half8(sr[3]), sums + d + 4);
        }
    }
    for (; d + kGroup <= dots; d += kGroup) {
        const float* x[kGroup];
        const float* h[kGroup];
        for (int g = 0; g < kGroup; ++g) {
            const int32_t i = (d + g) / channels;
            x[g] = signals[(d + g) % channels] + starts[i];
            h[g] = taps[i];
        }
        __m512 s[kGroup] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
        for (int32_t t = 0; t < length; t += kResampleTapBlock)
            for (int g = 0; g < kGroup; ++g) s[g] = Step(s[g], x[g] + t, h[g] + t);
        Fold4(Half8(s[0]), Half8(s[1]), Half8(s[2]), Half8(s[3]), sums + d);
    }
    for (; d < dots; ++d) {
        const int32_t i = d / channels;
        const float* x = signals[d % channels] + starts[i];
        __m512 s = _mm512_setzero_ps();
        for (int32_t t = 0; t < length; t += kResampleTapBlock) s = Step(s, x + t, taps[i] + t);
        sums[d] = Fold(s);
    }
}

// max(v, lo) gives lo where v is not a number, as the C row does. The
// zero-masked forms: the plain ones start from an undefined register, which
// GCC 12 warns about.
void RoundRow_AVX512(const float* in, int32_t count, int16_t* out) {
    constexpr __mmask16 kAll = 0xFFFF;
    const __m512 half = _mm512_set1_ps(0.5f), lo = _mm512_set1_ps(-32768.0f), hi = _mm512_set1_ps(32767.0f);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512 v = _mm512_maskz_min_ps(kAll, _mm512_maskz_max_ps(kAll, _mm512_add_ps(_mm512_loadu_ps(in + i), half), lo), hi);
        const __m512 f = _mm512_maskz_roundscale_ps(kAll, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512i k = _mm512_maskz_cvttps_epi32(kAll, f);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_maskz_cvtsepi32_epi16(kAll, k));
    }
    RoundRow_C(in + i, count - i, out + i);
}

void SharpBlock_AVX512(const SharpBlock& block) { SharpBlockBody(block); }

const ResampleKernels kResampleKernels_AVX512 = {FilterRows_AVX512, RoundRow_AVX512, SharpBlock_AVX512};

}  // namespace qz
