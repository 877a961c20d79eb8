// SPDX-License-Identifier: BSD-2-Clause
// The one-pixel step of the plain 32-bit bitmap to YV12-with-alpha loops.
#pragma once

#include <cstdint>

#include "interface/color_tables.h"

namespace qz {

// Stores Y and alpha of one blue, green, red, alpha pixel and returns its Cb and Cr.
inline YCbCr PutYAlpha(const uint8_t* p, uint8_t* y, uint8_t* alpha) {
    const YCbCr c = RgbToYCbCr(p[0], p[1], p[2]);
    *y = uint8_t(c.y);
    *alpha = p[3];
    return c;
}

inline YCbCr PutYAlphaWith(const RgbToYuvCoefs& k, const uint8_t* p, uint8_t* y, uint8_t* alpha) {
    const YCbCr c = RgbToYCbCrWith(k, p[0], p[1], p[2]);
    *y = uint8_t(c.y);
    *alpha = p[3];
    return c;
}

}  // namespace qz
