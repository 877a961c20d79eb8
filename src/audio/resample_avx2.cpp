// SPDX-License-Identifier: BSD-2-Clause
// AVX2 filter rows: the sixteen partial sums in two registers, four dot
// products at a time so that their additions overlap.
#include <immintrin.h>

#include <cstring>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

// Computes the filter's dot products and rounds float samples to 16 bits, eight float lanes to a
// register. Each dot product gathers sixteen partial sums in a lo and hi pair, lane j taking the
// products at t + j, and folds them to one float only after the last tap. The additions follow the
// order of the plain C rows, since float addition is not associative and another order could
// change the last bits. Callers reach the three kernels through the table at the end, and none
// keeps state between calls.
struct Acc {
    __m256 lo, hi;
};

// Multiply and add stay two operations: a fused one rounds once and could give other floats than
// the C row.
inline void Step(Acc& s, const float* x, const float* h) {
    s.lo = _mm256_add_ps(s.lo, _mm256_mul_ps(_mm256_loadu_ps(x), _mm256_loadu_ps(h)));
    s.hi = _mm256_add_ps(s.hi, _mm256_mul_ps(_mm256_loadu_ps(x + 8), _mm256_loadu_ps(h + 8)));
}

// Lanes 0 + 8 and 4 + 12 meet first, then that sum takes in lanes 2, 10, 6 and 14; the odd lanes
// fold alike and join last.
inline float Fold(const Acc& s) {
    const __m256 s8 = _mm256_add_ps(s.lo, s.hi);
    const __m128 s4 = _mm_add_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
    const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

inline Acc Zero() { return {_mm256_setzero_ps(), _mm256_setzero_ps()}; }

#include "audio/resample_fold4_avx.h"

#include "audio/resample_fft_body.h"

}  // namespace

// The sum of output i and channel c lands in sums[i * channels + c]. length must be a multiple of
// kResampleTapBlock, as the loops read whole blocks from the window and the tap row.
void FilterRows_AVX2(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
                     int32_t count, int32_t length, float* sums) {
    constexpr int kGroup = 4;
    const int32_t dots = count * channels;
    int32_t d = 0;
    if (channels == 2) {
        // Two outputs of both channels: each tap row loaded once for its two channels.
        for (; d + kGroup <= dots; d += kGroup) {
            // d is a multiple of 4 here, so i is even and i + 1 is still below count.
            const int32_t i = d / 2;
            const float *l0 = signals[0] + starts[i], *r0 = signals[1] + starts[i];
            const float *l1 = signals[0] + starts[i + 1], *r1 = signals[1] + starts[i + 1];
            const float *h0 = taps[i], *h1 = taps[i + 1];
            Acc sl0 = Zero(), sr0 = Zero(), sl1 = Zero(), sr1 = Zero();
            for (int32_t t = 0; t < length; t += kResampleTapBlock) {
                const __m256 a0 = _mm256_loadu_ps(h0 + t), b0 = _mm256_loadu_ps(h0 + t + 8);
                const __m256 a1 = _mm256_loadu_ps(h1 + t), b1 = _mm256_loadu_ps(h1 + t + 8);
                sl0.lo = _mm256_add_ps(sl0.lo, _mm256_mul_ps(_mm256_loadu_ps(l0 + t), a0));
                sl0.hi = _mm256_add_ps(sl0.hi, _mm256_mul_ps(_mm256_loadu_ps(l0 + t + 8), b0));
                sr0.lo = _mm256_add_ps(sr0.lo, _mm256_mul_ps(_mm256_loadu_ps(r0 + t), a0));
                sr0.hi = _mm256_add_ps(sr0.hi, _mm256_mul_ps(_mm256_loadu_ps(r0 + t + 8), b0));
                sl1.lo = _mm256_add_ps(sl1.lo, _mm256_mul_ps(_mm256_loadu_ps(l1 + t), a1));
                sl1.hi = _mm256_add_ps(sl1.hi, _mm256_mul_ps(_mm256_loadu_ps(l1 + t + 8), b1));
                sr1.lo = _mm256_add_ps(sr1.lo, _mm256_mul_ps(_mm256_loadu_ps(r1 + t), a1));
                sr1.hi = _mm256_add_ps(sr1.hi, _mm256_mul_ps(_mm256_loadu_ps(r1 + t + 8), b1));
            }
            Fold4(_mm256_add_ps(sl0.lo, sl0.hi), _mm256_add_ps(sr0.lo, sr0.hi), _mm256_add_ps(sl1.lo, sl1.hi),
                  _mm256_add_ps(sr1.lo, sr1.hi), sums + d);
        }
    }
    // Serves mono: after the stereo loop at most two dots are left. With one channel, d = 4 takes
    // outputs 4 to 7.
    for (; d + kGroup <= dots; d += kGroup) {
        const float* x[kGroup];
        const float* h[kGroup];
        for (int g = 0; g < kGroup; ++g) {
            const int32_t i = (d + g) / channels;
            x[g] = signals[(d + g) % channels] + starts[i];
            h[g] = taps[i];
        }
        Acc s[kGroup] = {Zero(), Zero(), Zero(), Zero()};
        for (int32_t t = 0; t < length; t += kResampleTapBlock)
            for (int g = 0; g < kGroup; ++g) Step(s[g], x[g] + t, h[g] + t);
        Fold4(_mm256_add_ps(s[0].lo, s[0].hi), _mm256_add_ps(s[1].lo, s[1].hi), _mm256_add_ps(s[2].lo, s[2].hi),
              _mm256_add_ps(s[3].lo, s[3].hi), sums + d);
    }
    // The dots short of a group: 5 stereo outputs make 10 dots, of which 8 and 9 end here.
    for (; d < dots; ++d) {
        const int32_t i = d / channels;
        const float* x = signals[d % channels] + starts[i];
        Acc s = Zero();
        for (int32_t t = 0; t < length; t += kResampleTapBlock) Step(s, x + t, taps[i] + t);
        sums[d] = Fold(s);
    }
}

// max(v, lo) gives lo where v is not a number, as the C row does.
void RoundRow_AVX2(const float* in, int32_t count, int16_t* out) {
    const __m256 half = _mm256_set1_ps(0.5f), lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32767.0f);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i k[2];
        for (int j = 0; j < 2; ++j) {
            const __m256 v =
                _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_loadu_ps(in + i + 8 * j), half), lo), hi);
            // Floor before the truncating conversion, which alone would round negatives up: -1.7 +
            // 0.5 = -1.2 must give -2, not -1.
            k[j] = _mm256_cvttps_epi32(_mm256_floor_ps(v));
        }
        // The pack works per 128-bit lane; the permute restores the order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(k[0], k[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    }
    // The last count % 16 samples; the C row rounds and clamps alike, so a sample's value does not
    // depend on its position.
    RoundRow_C(in + i, count - i, out + i);
}

void SharpBlock_AVX2(const SharpBlock& block) { SharpBlockBody(block); }

// The initialisers are positional: rows, rounding, block transform, as in the C table.
const ResampleKernels kResampleKernels_AVX2 = {FilterRows_AVX2, RoundRow_AVX2, SharpBlock_AVX2};

}  // namespace qz
