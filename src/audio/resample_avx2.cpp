// AVX2 filter rows: the sixteen partial sums in two registers, four dot
// products at a time so that their additions overlap.
#include <immintrin.h>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

struct Acc {
    __m256 lo, hi;
};

inline void Step(Acc& s, const float* x, const float* h) {
    s.lo = _mm256_add_ps(s.lo, _mm256_mul_ps(_mm256_loadu_ps(x), _mm256_loadu_ps(h)));
    s.hi = _mm256_add_ps(s.hi, _mm256_mul_ps(_mm256_loadu_ps(x + 8), _mm256_loadu_ps(h + 8)));
}

inline float Fold(const Acc& s) {
    const __m256 s8 = _mm256_add_ps(s.lo, s.hi);
    const __m128 s4 = _mm_add_ps(_mm256_castps256_ps128(s8), _mm256_extractf128_ps(s8, 1));
    const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

inline Acc Zero() { return {_mm256_setzero_ps(), _mm256_setzero_ps()}; }

}  // namespace

void FilterRows_AVX2(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
                     int32_t count, int32_t length, float* sums) {
    constexpr int kGroup = 4;
    const int32_t dots = count * channels;
    int32_t d = 0;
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
        for (int g = 0; g < kGroup; ++g) sums[d + g] = Fold(s[g]);
    }
    for (; d < dots; ++d) {
        const int32_t i = d / channels;
        const float* x = signals[d % channels] + starts[i];
        Acc s = Zero();
        for (int32_t t = 0; t < length; t += kResampleTapBlock) Step(s, x + t, taps[i] + t);
        sums[d] = Fold(s);
    }
}

const ResampleKernels kResampleKernels_AVX2 = {FilterRows_AVX2};

}  // namespace qz
