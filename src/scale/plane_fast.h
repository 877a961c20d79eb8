// Separable fast path of the plane scaler: each source row is filtered
// horizontally once into 16-bit samples and reused by the target rows that
// need it, then blended vertically. Exact: with non-negative terms,
// (a * (4096 - f) + b * f) >> 12 == a + (((b - a) * 16 * f) >> 16), which is
// one pmulhw of (b - a) * 16 by f.
#pragma once

#include <cstdint>

#include "interface/cpu.h"
#include "scale/plane_scaler.h"

namespace qz {

// Column tables for one target row, padded to a multiple of 16 entries by
// repeating the last column. Every index lies inside the source rectangle.
struct ColumnTable {
    int count = 0;      // target samples per row
    int padded = 0;     // count rounded up to 16
    int32_t* i0 = nullptr;      // first sample of each column
    int32_t* i1 = nullptr;      // second sample (i0 + 1, or i0 where the weight is 0)
    int16_t* weight = nullptr;  // fraction of the second sample, 0..4095
    int16_t* zero = nullptr;    // all 0: the nearest columns
    // Shuffle form, usable when every 8 columns (windows 1) or every 4 columns
    // (windows 2) fall within 16 source bytes; 0 when neither holds.
    int windows = 0;
    int32_t* base = nullptr;   // offsets of the 16-byte loads
    uint8_t* mask = nullptr;   // byte offsets of i0 and i1 in those loads (layout: BuildShuffle)
    // Gather form, usable when the rectangle is at least 4 samples wide.
    bool gather = false;
    int32_t* gatherIndex = nullptr;  // 4-byte load position, min(i0, end - 4)
    int32_t* gatherShift = nullptr;  // 8 * (i0 - gatherIndex)
};

// Horizontal filter of one source row into table.padded 16-bit samples.
using HFilterRow = void (*)(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
// out[c] = h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16) for c < count, stored as bytes.
using VBlendRow = void (*)(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);

struct PlaneRowKernels {
    HFilterRow shuffle = nullptr;  // one window; null: not available at this level
    HFilterRow shuffle2 = nullptr; // two windows
    HFilterRow gather = nullptr;
    VBlendRow vblend = nullptr;    // null: the whole level falls back to the reference kernels
};

PlaneRowKernels PlaneRowKernelsSse41();
PlaneRowKernels PlaneRowKernelsAvx2();

// The fast path for the current kernel level; false when the level is the reference.
bool FastScale(const PlaneView& src, const PlaneView& dst, bool bilinear, bool chroma, ScaleScratch& scratch);

}  // namespace qz
