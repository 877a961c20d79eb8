// SPDX-License-Identifier: BSD-2-Clause
// WebAssembly SIMD: the sharp stage's block compiled with -msimd128 (the same
// operations as the C rows, so the same floats); the plain filter and
// rounding rows.
#include <wasm_simd128.h>

#include <cstring>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

#include "audio/resample_fft_body.h"

}  // namespace

void SharpBlock_WASM(const SharpBlock& block) { SharpBlockBody(block); }

const ResampleKernels kResampleKernels_WASM = {FilterRows_C, RoundRow_C, SharpBlock_WASM};

}  // namespace qz
