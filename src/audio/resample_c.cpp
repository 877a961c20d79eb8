// SPDX-License-Identifier: BSD-2-Clause
// Plain filter rows and the family's tables by level.
#include "audio/resample_kernels.h"

namespace qz {
namespace {

// Produces one filtered sum per output and channel, and turns finished floats into 16-bit samples,
// in portable code. FilterRows_C takes each sum from Dot, whose order of additions the vector rows
// share. The registration object puts the family in the dispatch list at load, and callers reach
// the chosen table through ResampleKernelFamily.
KernelFamily<ResampleKernels> g_family{&kResampleKernels_C, QZ_SSE41_TABLE(kResampleKernels_SSE41),
                                       QZ_AVX2_TABLE(kResampleKernels_AVX2), QZ_AVX512_TABLE(kResampleKernels_AVX512)};
const KernelRegistration g_registration(g_family);

float Dot(const float* x, const float* h, int32_t length) {
    float acc[kResampleTapBlock] = {};
    for (int32_t t = 0; t < length; t += kResampleTapBlock)
        for (int j = 0; j < kResampleTapBlock; ++j) {
            const float p = x[t + j] * h[t + j];
            acc[j] = acc[j] + p;
        }
    // Float addition is not associative, so a plain running total could differ from the vector
    // rows in the last bits.
    for (int j = 0; j < 8; ++j) acc[j] = acc[j] + acc[j + 8];
    for (int j = 0; j < 4; ++j) acc[j] = acc[j] + acc[j + 4];
    for (int j = 0; j < 2; ++j) acc[j] = acc[j] + acc[j + 2];
    return acc[0] + acc[1];
}

}  // namespace

void FilterRows_C(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
                  int32_t count, int32_t length, float* sums) {
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < channels; ++c) sums[i * channels + c] = Dot(signals[c] + starts[i], taps[i], length);
}

void RoundRow_C(const float* in, int32_t count, int16_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        float v = in[i] + 0.5f;
        // The negated test also catches NaN, which must not reach the integer conversion.
        if (!(v >= -32768.0f)) v = -32768.0f;
        if (v > 32767.0f) v = 32767.0f;
        // The floor by truncation and a correction: no library call per sample.
        int32_t k = int32_t(v);
        // For in[i] = -2.75, v is -2.25 and truncates to -2, which is above v, so k becomes -3.
        if (float(k) > v) --k;
        out[i] = int16_t(k);
    }
}

const ResampleKernels kResampleKernels_C = {FilterRows_C, RoundRow_C};

const KernelFamily<ResampleKernels>& ResampleKernelFamily() { return g_family; }

}  // namespace qz
