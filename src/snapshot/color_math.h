// SPDX-License-Identifier: BSD-2-Clause
// One-pixel colour arithmetic shared by every converter of the snapshot:
// studio-range BT.601, YCbCr to RGB with 13 fraction bits (RGB to YCbCr with
// 14, shared with the watermark, is in interface/color_tables.h).
#pragma once

#include <cstdint>

#include "interface/color_tables.h"

namespace qz {

// The chroma part of the three channel sums, formed once per chroma sample.
struct ChromaTerms {
    int32_t blue;
    int32_t green;
    int32_t red;
};

inline ChromaTerms MakeChromaTerms(uint8_t u, uint8_t v) {
    return {16532 * u - 2268594, -3203 * u - Mul6660[v] + 1109918, 13074 * v - 1826095};
}

constexpr uint8_t ClampByte(int32_t x) { return uint8_t(x < 0 ? 0 : x > 255 ? 255 : x); }

// ClampByte as a lookup, cheaper than two compares per channel. For byte
// inputs the shifted sums lie within -277 .. 534, well inside the table.
struct ClampTable {
    static constexpr int32_t kOffset = 384;
    uint8_t v[1024];
    constexpr ClampTable() : v() {
        for (int32_t i = 0; i < 1024; ++i) v[i] = ClampByte(i - kOffset);
    }
    uint8_t operator()(int32_t x) const { return v[x + kOffset]; }
};
inline constexpr ClampTable kClampByte{};

// Writes blue, green, red at p; >> 13 floors, also for negative sums.
inline void StoreBgr(uint8_t* p, uint8_t y, const ChromaTerms& c) {
    const int32_t l = Mul9536[y];
    p[0] = kClampByte((l + c.blue) >> 13);
    p[1] = kClampByte((l + c.green) >> 13);
    p[2] = kClampByte((l + c.red) >> 13);
}

}  // namespace qz
