// AVX-512 filter rows: the sixteen partial sums in one register, four dot
// products at a time so that their additions overlap.
#include <immintrin.h>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

inline __m512 Step(__m512 acc, const float* x, const float* h) {
    return _mm512_add_ps(acc, _mm512_mul_ps(_mm512_loadu_ps(x), _mm512_loadu_ps(h)));
}

// Through memory: the register casts of this compiler's headers warn.
inline float Fold(__m512 a) {
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, a);
    const __m128 s8lo = _mm_add_ps(_mm_load_ps(lanes), _mm_load_ps(lanes + 8));
    const __m128 s8hi = _mm_add_ps(_mm_load_ps(lanes + 4), _mm_load_ps(lanes + 12));
    const __m128 s4 = _mm_add_ps(s8lo, s8hi);
    const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
    return _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
}

}  // namespace

void FilterRows_AVX512(const float* const* signals, int32_t channels, const int32_t* starts,
                       const float* const* taps, int32_t count, int32_t length, float* sums) {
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
        __m512 s[kGroup] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
        for (int32_t t = 0; t < length; t += kResampleTapBlock)
            for (int g = 0; g < kGroup; ++g) s[g] = Step(s[g], x[g] + t, h[g] + t);
        for (int g = 0; g < kGroup; ++g) sums[d + g] = Fold(s[g]);
    }
    for (; d < dots; ++d) {
        const int32_t i = d / channels;
        const float* x = signals[d % channels] + starts[i];
        __m512 s = _mm512_setzero_ps();
        for (int32_t t = 0; t < length; t += kResampleTapBlock) s = Step(s, x + t, taps[i] + t);
        sums[d] = Fold(s);
    }
}

const ResampleKernels kResampleKernels_AVX512 = {FilterRows_AVX512};

}  // namespace qz
