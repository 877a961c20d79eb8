// SPDX-License-Identifier: BSD-2-Clause
// The 12-bit fixed-point arithmetic every scaler shares: one source pixel is
// 4096, positions advance by a step truncated once.
#pragma once

#include <cstdint>

namespace qz {

// ((source - 1) * 4096) / (target - 1), truncated. A 1-pixel target has no
// second position to divide by: its step is 0, so it samples the first
// source column or row. 64-bit so that no rectangle size can overflow.
inline int64_t ScaleStep(int32_t sourceSize, int32_t targetSize) {
    return targetSize > 1 ? (int64_t(sourceSize) - 1) * 4096 / (int64_t(targetSize) - 1) : 0;
}

// (a * (4096 - f) + b * f) / 4096; all terms are non-negative, so the shift is the truncation.
inline int BlendFixed(int a, int b, int f) { return (a * (4096 - f) + b * f) >> 12; }

}  // namespace qz
