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
    if (channels == 2) {
        // Two outputs of both channels: each tap row loaded once for its two channels.
        for (; d + kGroup <= dots; d += kGroup) {
            const int32_t i = d / 2;
            const float *l0 = signals[0] + starts[i], *r0 = signals[1] + starts[i];
            const float *l1 = signals[0] + starts[i + 1], *r1 = signals[1] + starts[i + 1];
            const float *h0 = taps[i], *h1 = taps[i + 1];
            __m512 sl0 = _mm512_setzero_ps(), sr0 = _mm512_setzero_ps();
            __m512 sl1 = _mm512_setzero_ps(), sr1 = _mm512_setzero_ps();
            for (int32_t t = 0; t < length; t += kResampleTapBlock) {
                const __m512 a0 = _mm512_loadu_ps(h0 + t), a1 = _mm512_loadu_ps(h1 + t);
                sl0 = _mm512_add_ps(sl0, _mm512_mul_ps(_mm512_loadu_ps(l0 + t), a0));
                sr0 = _mm512_add_ps(sr0, _mm512_mul_ps(_mm512_loadu_ps(r0 + t), a0));
                sl1 = _mm512_add_ps(sl1, _mm512_mul_ps(_mm512_loadu_ps(l1 + t), a1));
                sr1 = _mm512_add_ps(sr1, _mm512_mul_ps(_mm512_loadu_ps(r1 + t), a1));
            }
            sums[d] = Fold(sl0);
            sums[d + 1] = Fold(sr0);
            sums[d + 2] = Fold(sl1);
            sums[d + 3] = Fold(sr1);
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

const ResampleKernels kResampleKernels_AVX512 = {FilterRows_AVX512, RoundRow_AVX512};

}  // namespace qz
