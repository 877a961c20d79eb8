// SPDX-License-Identifier: BSD-2-Clause
// NEON: the sharp stage's block compiled for AArch64's vectors (the same
// operations as the C rows, so the same floats); the plain filter and
// rounding rows, which AArch64's baseline already vectorises.
#include <arm_neon.h>

#include <cstring>

#include "audio/resample_kernels.h"

namespace qz {
namespace {

#include "audio/resample_fft_body.h"

}  // namespace

void SharpBlock_NEON(const SharpBlock& block) { SharpBlockBody(block); }

const ResampleKernels kResampleKernels_NEON = {FilterRows_C, RoundRow_C, SharpBlock_NEON};

}  // namespace qz
