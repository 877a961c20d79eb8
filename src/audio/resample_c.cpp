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

// The fold of sixteen partial sums: lanes j + 8 onto j, j + 4 onto j, 2 and 3
// onto 0 and 1, then 1 onto 0.
inline float Fold(const float* acc) {
    float s8[8], s4[4];
    for (int j = 0; j < 8; ++j) s8[j] = acc[j] + acc[j + 8];
    for (int j = 0; j < 4; ++j) s4[j] = s8[j] + s8[j + 4];
    const float s20 = s4[0] + s4[2], s21 = s4[1] + s4[3];
    return s20 + s21;
}

// Up to four dot products side by side. Plain loops over arrays of sixteen
// lanes the compiler keeps in vector registers; a lane per loop iteration
// would tempt it into packing scalars instead.
template <int N>
inline void Dots(const float* const* x, const float* const* h, int32_t length, float* out) {
    float acc[N][kResampleTapBlock] = {};
    for (int32_t t = 0; t < length; t += kResampleTapBlock)
        for (int d = 0; d < N; ++d) {
            const float* xd = x[d] + t;
            const float* hd = h[d] + t;
            for (int j = 0; j < kResampleTapBlock; ++j) acc[d][j] = acc[d][j] + xd[j] * hd[j];
        }
    for (int d = 0; d < N; ++d) out[d] = Fold(acc[d]);
}

void Rows(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
          int32_t count, int32_t length, float* sums) {
    const int32_t dots = count * channels;
    int32_t d = 0;
    for (; d + 4 <= dots; d += 4) {
        const float* x[4];
        const float* h[4];
        for (int g = 0; g < 4; ++g) {
            const int32_t i = (d + g) / channels;
            x[g] = signals[(d + g) % channels] + starts[i];
            h[g] = taps[i];
        }
        Dots<4>(x, h, length, sums + d);
    }
    for (; d < dots; ++d) {
        const int32_t i = d / channels;
        const float* x[1] = {signals[d % channels] + starts[i]};
        const float* h[1] = {taps[i]};
        Dots<1>(x, h, length, sums + d);
    }
}

}  // namespace

void FilterRows_C(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
                  int32_t count, int32_t length, float* sums) {
    if (channels != 2) return Rows(signals, channels, starts, taps, count, length, sums);
    // Two outputs of both channels: each tap row read once for its two channels.
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        float acc[4][kResampleTapBlock] = {};
        const float *l0 = signals[0] + starts[i], *r0 = signals[1] + starts[i];
        const float *l1 = signals[0] + starts[i + 1], *r1 = signals[1] + starts[i + 1];
        const float *h0 = taps[i], *h1 = taps[i + 1];
        for (int32_t t = 0; t < length; t += kResampleTapBlock)
            for (int j = 0; j < kResampleTapBlock; ++j) {
                const float a = h0[t + j], b = h1[t + j];
                acc[0][j] = acc[0][j] + l0[t + j] * a;
                acc[1][j] = acc[1][j] + r0[t + j] * a;
                acc[2][j] = acc[2][j] + l1[t + j] * b;
                acc[3][j] = acc[3][j] + r1[t + j] * b;
            }
        for (int k = 0; k < 4; ++k) sums[2 * i + k] = Fold(acc[k]);
    }
    if (i < count) Rows(signals, channels, starts + i, taps + i, count - i, length, sums + 2 * i);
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
