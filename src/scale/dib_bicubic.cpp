// SPDX-License-Identifier: BSD-2-Clause
// Cubic convolution (kernel parameter -1) on bottom-up 32-bit bitmaps, in
// double precision. Enlarging or reducing by two or more first smooths the
// inner two taps toward the line through the outer two.
#include <algorithm>
#include <vector>

#include "scale/dib_common.h"

namespace qz {
namespace {

// Inner taps, 0 <= d <= 1.
inline double K1(double d) { return 1.0 - 2.0 * d * d + d * d * d; }
// Outer taps, 1 <= d <= 2.
inline double K2(double d) { return 4.0 - 8.0 * d + 5.0 * d * d - d * d * d; }

inline bool Smoothing(int64_t step) { return step <= 2048 || step >= 8192; }

// The four weights for the taps at -1, 0, +1, +2 around a sample point.
struct Taps {
    int64_t at[4];
    double w[4];
};

inline void SetWeights(Taps& t, int64_t pos) {
    const double f = double(pos & 4095) * (1.0 / 4096.0);
    t.w[0] = K2(1.0 + f);
    t.w[1] = K1(f);
    t.w[2] = K1(1.0 - f);
    t.w[3] = K2(2.0 - f);
}

// Replaces the inner two of four values by their smoothed versions.
inline void Smooth(int v[4]) {
    const int spread = v[3] - v[0];
    const int inner0 = (v[1] + v[0] + spread / 3) / 2;
    const int inner1 = (v[2] + v[0] + (2 * spread) / 3) / 2;
    v[1] = inner0;
    v[2] = inner1;
}

// Truncation toward zero of a weighted sum (plus one half). The weights keep
// every sum of bytes within a few hundred; the clamp only keeps the
// conversion defined whatever the input.
inline int Weighted(const double w[4], const int v[4]) {
    const double sum = w[1] * v[1] + w[0] * v[0] + w[2] * v[2] + w[3] * v[3] + 0.5;
    return int(std::clamp(sum, -1.0e9, 1.0e9));
}

}  // namespace

int32_t ScaleDib32Bicubic(const PlaneView& src, const PlaneView& dst) {
    if (DibRectsEmpty(src, dst)) return 1;
    // A 1-pixel target uses a step of 0 in that direction (ScaleStep): it samples the first source column or row.
    const int64_t stepX = ScaleStep(src.width, dst.width);
    const int64_t stepY = ScaleStep(src.height, dst.height);
    const bool smoothX = Smoothing(stepX);
    const bool smoothY = Smoothing(stepY);
    const int64_t firstX = src.x, lastX = int64_t(src.x) + src.width - 1;
    const int64_t firstY = src.y, lastY = int64_t(src.y) + src.height - 1;

    // Horizontal taps and weights once per target column; columns clamp to the rectangle.
    std::vector<Taps> cols(size_t(dst.width));
    int64_t posX = 0;
    for (Taps& t : cols) {
        const int64_t x = firstX + (posX >> 12);
        t.at[0] = std::max(x - 1, firstX);
        t.at[1] = x;
        t.at[2] = std::min(x + 1, lastX);
        t.at[3] = std::min(x + 2, lastX);
        SetWeights(t, posX);
        posX += stepX;
    }

    int64_t posY = 0;
    for (int32_t r = 0; r < dst.height; ++r, posY += stepY) {
        // Rows outside the rectangle fall back to the sample row itself.
        Taps rows;
        const int64_t y = firstY + (posY >> 12);
        rows.at[0] = y > firstY ? y - 1 : y;
        rows.at[1] = y;
        rows.at[2] = y < lastY ? y + 1 : y;
        rows.at[3] = y < lastY - 1 ? y + 2 : y;
        SetWeights(rows, posY);
        const uint8_t* s[4];
        for (int i = 0; i < 4; ++i) s[i] = DibRow(src, rows.at[i]);
        uint8_t* t = DibRow(dst, int64_t(dst.y) + r) + int64_t(dst.x) * 4;

        for (int32_t c = 0; c < dst.width; ++c, t += 4) {
            const Taps& col = cols[size_t(c)];
            for (int k = 0; k < 3; ++k) {
                int v[4];
                for (int i = 0; i < 4; ++i) {
                    int p[4];
                    for (int j = 0; j < 4; ++j) p[j] = s[i][col.at[j] * 4 + k];
                    if (smoothX) Smooth(p);
                    v[i] = Weighted(col.w, p);
                }
                if (smoothY) Smooth(v);
                t[k] = uint8_t(std::clamp(Weighted(rows.w, v), 0, 255));
            }
            t[3] = s[1][col.at[1] * 4 + 3];
        }
    }
    return 1;
}

}  // namespace qz
