// SPDX-License-Identifier: BSD-2-Clause
// The eight orientations of a YV12 picture (QZX_ORIENTATION_*), each plane
// permuted as a turn or a flip permutes it.
#pragma once

#include <cstdint>

#include "interface/records.h"

namespace qz {

constexpr int32_t kTurnIdentity = 0, kTurn90R = 1, kTurn180 = 2, kTurn90L = 3, kTurnHoriz = 4, kTurnVert = 5,
                  kTurnUlLr = 6, kTurnUrLl = 7;

inline bool TurnKnown(int32_t method) { return method >= kTurnIdentity && method <= kTurnUrLl; }
// The turns that make columns of rows: width and height change places.
inline bool TurnSwapsSides(int32_t method) {
    return method == kTurn90R || method == kTurn90L || method == kTurnUlLr || method == kTurnUrLl;
}
inline void TurnedSize(int32_t method, int32_t w, int32_t h, int32_t* tw, int32_t* th) {
    const bool swap = TurnSwapsSides(method);
    *tw = swap ? h : w;
    *th = swap ? w : h;
}

// How a method meets the plane it turns: swap, the turned rows are the
// plane's columns (the turned x axis its rows); reverseRows and
// reverseColumns, the plane's rows and columns are met from the last.
inline void TurnAxes(int32_t method, bool* swap, bool* reverseRows, bool* reverseColumns) {
    *swap = TurnSwapsSides(method);
    *reverseRows = method == kTurn90R || method == kTurn180 || method == kTurnVert || method == kTurnUrLl;
    *reverseColumns = method == kTurn90L || method == kTurn180 || method == kTurnHoriz || method == kTurnUrLl;
}

// One plane of w x h samples turned into dst (of the turned size).
void TurnPlane(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int w, int h, int32_t method);
// The three planes of src turned into dst, which has the turned size and
// does not overlap src.
void TurnPlanes(const PictureView& dst, const PictureView& src, int32_t method);

}  // namespace qz
