// SPDX-License-Identifier: BSD-2-Clause
// Plain filter rows and the family's tables by level.
#include <cstring>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

KernelFamily<ResampleKernels> g_family{&kResampleKernels_C, QZ_SSE41_TABLE(kResampleKernels_SSE41),
                                       QZ_AVX2_TABLE(kResampleKernels_AVX2), QZ_AVX512_TABLE(kResampleKernels_AVX512), QZ_NEON_TABLE(kResampleKernels_NEON),
                                       QZ_WASM_TABLE(kResampleKernels_WASM)};
const KernelRegistration g_registration(g_family);

#include "audio/resample_fft_body.h"

float Dot(const float* x, const float* h, int32_t length) {
    float acc[kResampleTapBlock] = {};
    for (int32_t t = 0; t < length; t += kResampleTapBlock)
        for (int j = 0; j < kResampleTapBlock; ++j) {
            const float p = x[t + j] * h[t + j];
            acc[j] = acc[j] + p;
        }
    for (int j = 0; j < 8; ++j) acc[j] = acc[j] + acc[j + 8];
    for (int j = 0; j < 4; ++j) acc[j] = acc[j] + acc[j + 4];
    for (int j = 0; j < 2; ++j) acc[j] = acc[j] + acc[j + 2];
    return acc[0] + acc[1];
}

// Both channels of an output in one pass: each tap loaded once for the two.
void Dot2(const float* l, const float* r, const float* h, int32_t length, float* out) {
    float al[kResampleTapBlock] = {}, ar[kResampleTapBlock] = {};
    for (int32_t t = 0; t < length; t += kResampleTapBlock)
        for (int j = 0; j < kResampleTapBlock; ++j) {
            const float pl = l[t + j] * h[t + j], pr = r[t + j] * h[t + j];
            al[j] = al[j] + pl;
            ar[j] = ar[j] + pr;
        }
    for (int j = 0; j < 8; ++j) al[j] = al[j] + al[j + 8], ar[j] = ar[j] + ar[j + 8];
    for (int j = 0; j < 4; ++j) al[j] = al[j] + al[j + 4], ar[j] = ar[j] + ar[j + 4];
    for (int j = 0; j < 2; ++j) al[j] = al[j] + al[j + 2], ar[j] = ar[j] + ar[j + 2];
    out[0] = al[0] + al[1];
    out[1] = ar[0] + ar[1];
}

}  // namespace

void FilterRows_C(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
                  int32_t count, int32_t length, float* sums) {
    if (channels == 2) {
        for (int32_t i = 0; i < count; ++i)
            Dot2(signals[0] + starts[i], signals[1] + starts[i], taps[i], length, sums + 2 * i);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < channels; ++c) sums[i * channels + c] = Dot(signals[c] + starts[i], taps[i], length);
}

namespace {

int16_t Round(float x) {
    float v = x + 0.5f;
    v = v >= -32768.0f ? v : -32768.0f;  // what is not a number too
    v = v > 32767.0f ? 32767.0f : v;
    // The floor by truncation and a correction: no library call per sample.
    const int32_t k = int32_t(v);
    return int16_t(float(k) > v ? k - 1 : k);
}

}  // namespace

void RoundRow_C(const float* in, int32_t count, int16_t* out) {
    int32_t i = 0;
    for (; i + 16 <= count; i += 16)
        for (int32_t j = 0; j < 16; ++j) out[i + j] = Round(in[i + j]);
    for (; i < count; ++i) out[i] = Round(in[i]);
}

void SharpBlock_C(const SharpBlock& block) { SharpBlockBody(block); }

const ResampleKernels kResampleKernels_C = {FilterRows_C, RoundRow_C, SharpBlock_C};

const KernelFamily<ResampleKernels>& ResampleKernelFamily() { return g_family; }

}  // namespace qz
