// SPDX-License-Identifier: BSD-2-Clause
// Byte shuffles that interleave 16 blue, 16 green and 16 red bytes into the
// 48 bytes B G R B G R ... of 16 pixels, per 128-bit lane.
#pragma once

#include <cstdint>

namespace qz {

// Byte k of the 48 is channel k % 3 of pixel k / 3; m[i][c] picks channel
// c's bytes for output vector i and zeroes the rest (0x80).
struct InterleaveMasks {
    alignas(16) uint8_t m[3][3][16];
    constexpr InterleaveMasks() : m() {
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < 16; ++j) {
                    const int k = 16 * i + j;
                    m[i][c][j] = k % 3 == c ? uint8_t(k / 3) : uint8_t(0x80);
                }
    }
};
inline constexpr InterleaveMasks kInterleave{};

}  // namespace qz
