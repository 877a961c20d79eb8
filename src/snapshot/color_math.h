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

// The table covers every coefficient set's sums.
constexpr bool ClampTableCovers() {
    for (const auto& byMatrix : kYuvToRgb)
        for (const YuvToRgbCoefs& k : byMatrix)
            if (ChannelBound(k, false) < -ClampTable::kOffset || ChannelBound(k, true) >= 1024 - ClampTable::kOffset)
                return false;
    return true;
}
static_assert(ClampTableCovers(), "a coefficient set's sums leave the clamp table");

// The vector rows take the luma factor as 64 m with m a byte, and the chroma
// factors as 16-bit lanes.
constexpr bool FitsVectorRows() {
    for (const auto& byMatrix : kYuvToRgb)
        for (const YuvToRgbCoefs& k : byMatrix) {
            if (k.y % 64 != 0 || k.y / 64 > 255) return false;
            for (int32_t c : {k.bu, k.gu, k.gv, k.rv})
                if (c < -32768 || c > 32767) return false;
        }
    return true;
}
static_assert(FitsVectorRows(), "a coefficient set does not fit the vector rows");

// Writes blue, green, red at p; >> 13 floors, also for negative sums.
inline void StoreBgr(uint8_t* p, uint8_t y, const ChromaTerms& c) {
    const int32_t l = Mul9536[y];
    p[0] = kClampByte((l + c.blue) >> 13);
    p[1] = kClampByte((l + c.green) >> 13);
    p[2] = kClampByte((l + c.red) >> 13);
}

// The same with any coefficients.
inline ChromaTerms MakeChromaTermsWith(const YuvToRgbCoefs& k, uint8_t u, uint8_t v) {
    return {k.bu * u + k.bc, k.gu * u + k.gv * v + k.gc, k.rv * v + k.rc};
}

inline void StoreBgrWith(const YuvToRgbCoefs& k, uint8_t* p, uint8_t y, const ChromaTerms& c) {
    const int32_t l = k.y * y;
    p[0] = kClampByte((l + c.blue) >> 13);
    p[1] = kClampByte((l + c.green) >> 13);
    p[2] = kClampByte((l + c.red) >> 13);
}

}  // namespace qz
