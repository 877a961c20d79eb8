// SPDX-License-Identifier: BSD-2-Clause
// Multiplication tables of the fixed-point colour conversions: entry i = k * i.
// RGB to YCbCr uses 14 fraction bits, YCbCr to RGB 13.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz {

template <int32_t K>
struct MulTable {
    static constexpr std::array<int32_t, 256> Make() {
        std::array<int32_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = K * i;
        return t;
    }
};

// RGB to YCbCr (x / 16384).
inline constexpr std::array<int32_t, 256> Mul7193 = MulTable<7193>::Make();  // blue in Cb, red in Cr
inline constexpr std::array<int32_t, 256> Mul8258 = MulTable<8258>::Make();  // green in Y
inline constexpr std::array<int32_t, 256> Mul1163 = MulTable<1163>::Make();  // blue in Cr
inline constexpr std::array<int32_t, 256> Mul1606 = MulTable<1606>::Make();  // blue in Y
inline constexpr std::array<int32_t, 256> Mul4768 = MulTable<4768>::Make();  // green in Cb

// YCbCr to RGB (x / 8192).
inline constexpr std::array<int32_t, 256> Mul9536 = MulTable<9536>::Make();  // luma
inline constexpr std::array<int32_t, 256> Mul6660 = MulTable<6660>::Make();  // Cr in green

// Luma and the unaveraged chroma of one blue, green, red pixel, studio-range
// BT.601; >> 14 floors negative sums too.
struct YCbCr {
    int32_t y;
    int32_t cb;
    int32_t cr;
};

inline YCbCr RgbToYCbCr(uint8_t b, uint8_t g, uint8_t r) {
    return {((Mul1606[b] + Mul8258[g] + 4211 * r) >> 14) + 16,
            ((Mul7193[b] - Mul4768[g] - 2425 * r) >> 14) + 128,
            ((Mul7193[r] - Mul1163[b] - 6029 * g) >> 14) + 128};
}

}  // namespace qz
