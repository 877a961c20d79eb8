// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the high-quality rate converter: the filter's dot products,
// one per output sample and channel, one table per instruction set.
//
// Every row sums in the same fixed order, so all rows give the same floats:
// sixteen partial sums, lane j taking the products of taps j, j + 16, j + 32,
// ... in turn (each product rounded to float, then added), then the halves
// folded: lanes j + 8 onto j, j + 4 onto j, j + 2 onto j, and lane 1 onto 0.
// No product is fused into its addition (the converter's files are built with
// -ffp-contract=off).
#pragma once

#include <cstdint>

#include "interface/cpu.h"

namespace qz {

// Tap counts are a multiple of this.
constexpr int32_t kResampleTapBlock = 16;

// sums[i * channels + c] = sum over t < length of signals[c][starts[i] + t] * taps[i][t],
// for i < count and c < channels (1 or 2); length is a multiple of kResampleTapBlock.
using FilterRowsFn = void (*)(const float* const* signals, int32_t channels, const int32_t* starts,
                              const float* const* taps, int32_t count, int32_t length, float* sums);

// out[i] = the 16-bit sample of in[i]: floor(in[i] + 0.5), saturated to
// -32768 .. 32767 (what is not a number gives -32768).
using RoundRowFn = void (*)(const float* in, int32_t count, int16_t* out);

struct ResampleKernels {
    FilterRowsFn filterRows;
    RoundRowFn roundRow;
};

void FilterRows_C(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
                  int32_t count, int32_t length, float* sums);
void FilterRows_SSE41(const float* const* signals, int32_t channels, const int32_t* starts,
                      const float* const* taps, int32_t count, int32_t length, float* sums);
void FilterRows_AVX2(const float* const* signals, int32_t channels, const int32_t* starts, const float* const* taps,
                     int32_t count, int32_t length, float* sums);
void FilterRows_AVX512(const float* const* signals, int32_t channels, const int32_t* starts,
                       const float* const* taps, int32_t count, int32_t length, float* sums);

void RoundRow_C(const float* in, int32_t count, int16_t* out);
void RoundRow_SSE41(const float* in, int32_t count, int16_t* out);
void RoundRow_AVX2(const float* in, int32_t count, int16_t* out);
void RoundRow_AVX512(const float* in, int32_t count, int16_t* out);

extern const ResampleKernels kResampleKernels_C;
extern const ResampleKernels kResampleKernels_SSE41;
extern const ResampleKernels kResampleKernels_AVX2;
extern const ResampleKernels kResampleKernels_AVX512;

const KernelFamily<ResampleKernels>& ResampleKernelFamily();

}  // namespace qz
