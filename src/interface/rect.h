// SPDX-License-Identifier: BSD-2-Clause
// Rectangle geometry: the helper that Win32 provides as OffsetRect.
#pragma once

#include <cstdint>
#include <limits>

#include "QZ_DataProcess.h"

namespace qz {

inline int32_t SaturateToInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// Moves rect by (dx, dy); saturates instead of wrapping, so a rectangle far
// outside stays far outside.
inline void OffsetRect(RECT* rect, int32_t dx, int32_t dy) {
    rect->left = SaturateToInt32(int64_t(rect->left) + dx);
    rect->right = SaturateToInt32(int64_t(rect->right) + dx);
    rect->top = SaturateToInt32(int64_t(rect->top) + dy);
    rect->bottom = SaturateToInt32(int64_t(rect->bottom) + dy);
}

}  // namespace qz
