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

// NEON and WebAssembly: the plain filter and rounding rows compiled for the
// level (the compiler's vectors), and the sharp stage's block.
// Tap counts are a multiple of this.
constexpr int32_t kResampleTapBlock = 16;

// sums[i * channels + c] = sum over t < length of signals[c][starts[i] + t] * taps[i][t],
// for i < count and c < channels (1 or 2); length is a multiple of kResampleTapBlock.
using FilterRowsFn = void (*)(const float* const* signals, int32_t channels, const int32_t* starts,
                              const float* const* taps, int32_t count, int32_t length, float* sums);

// out[i] = the 16-bit sample of in[i]: floor(in[i] + 0.5), saturated to
// -32768 .. 32767 (what is not a number gives -32768).
using RoundRowFn = void (*)(const float* in, int32_t count, int16_t* out);

// One block of the sharp stage: forward transforms of re/im[s] for s < inputs
// (size a power of two, at least 256; re carries one channel, im the other),
// products with the kernels' spectra, the inverse in place into re/im[0] (and
// re/im[1] when there is one input and two kernels). Unscaled: the kernels
// carry 1 / size. Every level runs the same operations in the same order.
struct SharpBlock {
    int32_t size;
    int32_t inputs;  // 1: one input, two kernels, two outputs; 2: two inputs summed into one
    float* re[2];
    float* im[2];
    const float* kernelRe[2];
    const float* kernelIm[2];
    const float* twiddleRe;  // twiddle[h + j] = exp(-i pi j / h) for spans h, j < h
    const float* twiddleIm;
};
using SharpBlockFn = void (*)(const SharpBlock& block);

struct ResampleKernels {
    FilterRowsFn filterRows;
    RoundRowFn roundRow;
    SharpBlockFn sharpBlock;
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
void SharpBlock_C(const SharpBlock& block);
void SharpBlock_NEON(const SharpBlock& block);
void SharpBlock_WASM(const SharpBlock& block);
void RoundRow_SSE41(const float* in, int32_t count, int16_t* out);
void RoundRow_AVX2(const float* in, int32_t count, int16_t* out);
void RoundRow_AVX512(const float* in, int32_t count, int16_t* out);

extern const ResampleKernels kResampleKernels_C;
extern const ResampleKernels kResampleKernels_SSE41;
extern const ResampleKernels kResampleKernels_AVX2;
extern const ResampleKernels kResampleKernels_AVX512;
extern const ResampleKernels kResampleKernels_NEON;
extern const ResampleKernels kResampleKernels_WASM;

const KernelFamily<ResampleKernels>& ResampleKernelFamily();

}  // namespace qz
