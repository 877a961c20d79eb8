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

// The colorimetry a video process converts with: the matrix (BT.601, the
// defined one, BT.709 or BT.2020 non-constant luminance) and the range
// (studio 16..235 / 16..240, the defined one, or full 0..255).
enum class ColorMatrix : int32_t { kBt601 = 0, kBt709 = 1, kBt2020 = 2 };
enum class SampleRange : int32_t { kStudio = 0, kFull = 1 };

struct Colorimetry {
    ColorMatrix matrix = ColorMatrix::kBt601;
    SampleRange range = SampleRange::kStudio;
};

// Y = ((yb B + yg G + yr R) >> 14) + yOffset, Cb and Cr likewise + 128.
struct RgbToYuvCoefs {
    int32_t yb, yg, yr;
    int32_t cbb, cbg, cbr;
    int32_t crb, crg, crr;
    int32_t yOffset;
};

// blue = (y Y + bu U + bc) >> 13, green = (y Y + gu U + gv V + gc) >> 13,
// red = (y Y + rv V + rc) >> 13, each clamped to 0..255.
struct YuvToRgbCoefs {
    int32_t y;
    int32_t bu, gu, gv, rv;
    int32_t bc, gc, rc;
};

// Indexed [matrix][range]. The BT.601 studio rows are the defined constants.
// The others are the standard matrices (Kr, Kb: BT.601 0.299, 0.114; BT.709
// 0.2126, 0.0722; BT.2020 0.2627, 0.0593) scaled by 219/255 and 224/255 for
// studio range, or 1 for full range, times 2^14 (2^13 back) to the nearest
// integer. Green takes what keeps each row's sum, so white stays white and
// grey neutral. Back to RGB, studio luma keeps the defined 9536 for every
// matrix (255/219 does not depend on it, and 64 x 149 keeps the vector
// rows' exact 16-bit form); the offsets are those of the integer
// coefficients plus 2^12, so the shift rounds to nearest.
inline constexpr RgbToYuvCoefs kRgbToYuv[3][2] = {
    {{1606, 8258, 4211, 7193, -4768, -2425, -1163, -6029, 7193, 16},
     {1868, 9617, 4899, 8192, -5427, -2765, -1332, -6860, 8192, 0}},
    {{1016, 10064, 2991, 7196, -5547, -1649, -660, -6536, 7196, 16},
     {1183, 11718, 3483, 8192, -6315, -1877, -751, -7441, 8192, 0}},
    {{834, 9541, 3696, 7196, -5186, -2010, -579, -6617, 7196, 16},
     {972, 11108, 4304, 8192, -5904, -2288, -659, -7533, 8192, 0}},
};

inline constexpr YuvToRgbCoefs kYuvToRgb[3][2] = {
    {{9536, 16532, -3203, -6660, 13074, -2268594, 1109918, -1826095},
     {8192, 14516, -2819, -5850, 11485, -1853952, 1113728, -1465984}},
    {{9536, 17305, -1747, -4366, 14686, -2363520, 633984, -2028288},
     {8192, 15201, -1535, -3835, 12901, -1941632, 691456, -1647232}},
    {{9536, 17545, -1535, -5328, 13752, -2394240, 729984, -1908736},
     {8192, 15412, -1348, -4681, 12080, -1968640, 775808, -1542144}},
};

inline const RgbToYuvCoefs& RgbToYuvFor(const Colorimetry& c) {
    return kRgbToYuv[int32_t(c.matrix)][int32_t(c.range)];
}
inline const YuvToRgbCoefs& YuvToRgbFor(const Colorimetry& c) {
    return kYuvToRgb[int32_t(c.matrix)][int32_t(c.range)];
}
inline bool IsDefined(const Colorimetry& c) {
    return c.matrix == ColorMatrix::kBt601 && c.range == SampleRange::kStudio;
}

// RgbToYCbCr with any coefficients; the same values for the defined ones.
inline YCbCr RgbToYCbCrWith(const RgbToYuvCoefs& k, uint8_t b, uint8_t g, uint8_t r) {
    return {((k.yb * b + k.yg * g + k.yr * r) >> 14) + k.yOffset, ((k.cbb * b + k.cbg * g + k.cbr * r) >> 14) + 128,
            ((k.crb * b + k.crg * g + k.crr * r) >> 14) + 128};
}

// Whether every pixel converts into bytes without a clamp: the sums are
// linear, so their extremes lie at the corners of the RGB cube.
constexpr bool StaysInBytes(const RgbToYuvCoefs& k) {
    for (int corner = 0; corner < 8; ++corner) {
        const int32_t b = corner & 1 ? 255 : 0, g = corner & 2 ? 255 : 0, r = corner & 4 ? 255 : 0;
        const int32_t y = ((k.yb * b + k.yg * g + k.yr * r) >> 14) + k.yOffset;
        const int32_t cb = ((k.cbb * b + k.cbg * g + k.cbr * r) >> 14) + 128;
        const int32_t cr = ((k.crb * b + k.crg * g + k.crr * r) >> 14) + 128;
        if (y < 0 || y > 255 || cb < 0 || cb > 255 || cr < 0 || cr > 255) return false;
    }
    return true;
}

// The extremes of the shifted channel sums over all byte inputs, which the
// clamp tables and the 16-bit vector form must cover.
constexpr int32_t ChannelBound(const YuvToRgbCoefs& k, bool max) {
    int32_t best = max ? INT32_MIN : INT32_MAX;
    for (int corner = 0; corner < 8; ++corner) {
        const int32_t y = corner & 1 ? 255 : 0, u = corner & 2 ? 255 : 0, v = corner & 4 ? 255 : 0;
        const int32_t l = k.y * y;
        const int32_t sums[3] = {(l + k.bu * u + k.bc) >> 13, (l + k.gu * u + k.gv * v + k.gc) >> 13,
                                 (l + k.rv * v + k.rc) >> 13};
        for (int32_t s : sums) best = max ? (s > best ? s : best) : (s < best ? s : best);
    }
    return best;
}

}  // namespace qz
