// SPDX-License-Identifier: BSD-2-Clause
#include "picture/tone.h"

#include <cstdlib>
#include <cstring>

#include "picture/adjust.h"
#include "picture/tone_kernels.h"

namespace qz {

// Generated once from the double cosine; checked against it by the tests.
const int32_t kCosQ15[91] = {
    32768, 32763, 32748, 32723, 32688, 32643, 32588, 32524, 32449, 32365, 32270, 32166,
    32052, 31928, 31795, 31651, 31499, 31336, 31164, 30983, 30792, 30592, 30382, 30163, 29935, 29698, 29452,
    29197, 28932, 28660, 28378, 28088, 27789, 27482, 27166, 26842, 26510, 26170, 25822, 25466, 25102, 24730,
    24351, 23965, 23571, 23170, 22763, 22348, 21926, 21498, 21063, 20622, 20174, 19720, 19261, 18795, 18324,
    17847, 17364, 16877, 16384, 15886, 15384, 14876, 14365, 13848, 13328, 12803, 12275, 11743, 11207, 10668,
    10126, 9580,  9032,  8481,  7927,  7371,  6813,  6252,  5690,  5126,  4560,  3993,  3425,  2856,  2286,
    1715,  1144,  572,   0};

namespace {

// Unsigned 64 x 64 -> 128 bits from 32-bit halves (no 128-bit type on
// every target), shifted right by 52: the Q52 product, truncated.
uint64_t MulQ52(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    const uint64_t lo = (p00 & 0xffffffffu) | (mid << 32);
    const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return (hi << 12) | (lo >> 52);
}

constexpr int kQ = 52;
constexpr uint64_t kOne = uint64_t(1) << kQ;
constexpr uint64_t kLn2 = 3121657384082680;  // ln 2 in Q52, rounded

// -ln(y / 255) in Q52 for y = 1..255: y / 255 = 2^-j * m with m in [1, 2),
// ln m = 2 atanh(s), s = (m - 1) / (m + 1) = (y 2^j - 255) / (y 2^j + 255).
uint64_t MinusLn(int32_t y) {
    int j = 0;
    while ((y << j) < 255) ++j;
    const uint64_t num = uint64_t((y << j) - 255), den = uint64_t((y << j) + 255);
    const uint64_t s = (num << kQ) / den;  // below 1/3: num < 2^8, so no overflow
    const uint64_t s2 = MulQ52(s, s);
    uint64_t power = s, sum = 0;
    for (int k = 1; k < 60 && power != 0; k += 2) {
        sum += power / uint64_t(k);
        power = MulQ52(power, s2);
    }
    return uint64_t(j) * kLn2 - 2 * sum;
}

// exp(-x) in Q52 for x in Q52 (x >= 0): 2^-k exp(-r) with r in [0, ln 2),
// exp(-r) by its alternating series, whose terms fall below 2^-52 quickly.
uint64_t ExpMinus(uint64_t x) {
    const uint64_t k = x / kLn2;
    if (k >= 60) return 0;
    const uint64_t r = x - k * kLn2;
    uint64_t term = kOne;
    int64_t sum = int64_t(kOne);
    for (int n = 1; n < 40 && term != 0; ++n) {
        term = MulQ52(term, r) / uint64_t(n);
        sum += n % 2 ? -int64_t(term) : int64_t(term);
    }
    return uint64_t(sum) >> k;
}

}  // namespace

void HueCosSin(int32_t degrees, int32_t* c, int32_t* s) {
    const int32_t a = std::abs(degrees);
    // cos(180 - a) = -cos(a), sin(180 - a) = sin(a); sin(a) = cos(90 - a).
    const int32_t d = a <= 90 ? a : 180 - a;
    *c = a <= 90 ? kCosQ15[d] : -kCosQ15[d];
    *s = kCosQ15[90 - d] * (degrees < 0 ? -1 : 1);
}

void GammaTable(int32_t hundredths, uint8_t table[256]) {
    table[0] = 0;
    for (int32_t y = 1; y < 256; ++y) {
        // 255 (y / 255)^(100 / g) = 255 exp(-(100 / g) (-ln(y / 255))).
        const uint64_t x = MinusLn(y) * 100 / uint64_t(hundredths);
        const uint64_t v = ExpMinus(x) * 255;
        const uint64_t r = (v + (kOne >> 1)) >> kQ;
        table[y] = uint8_t(r > 255 ? 255 : r);
    }
}

namespace {

using HueRow = void (*)(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, size_t, int32_t, int32_t);

// The row for c, s: the vector rows take 16-bit terms, so +-90 degrees (a
// sine of 32768) take the C row.
HueRow HueRowFor(const ToneKernels& k, int32_t c, int32_t s) {
    return c <= 32767 && s <= 32767 && s >= -32767 ? k.hue : HueRow_C;
}

}  // namespace

void ApplyHueGammaCopy(const PictureView& p, const PictureView& src, int32_t degrees, const uint8_t* gammaTable) {
    const ToneKernels& k = ActiveToneKernels();
    const bool copy = p.y != src.y;
    const size_t cw = size_t(p.cw());
    if (degrees != 0) {
        int32_t c = 0, s = 0;
        HueCosSin(degrees, &c, &s);
        const HueRow hue = HueRowFor(k, c, s);
        for (int r = 0; r < p.ch(); ++r)
            hue(p.u + r * p.uStride, p.v + r * p.vStride, src.u + r * src.uStride, src.v + r * src.vStride, cw, c, s);
    } else if (copy) {
        for (int r = 0; r < p.ch(); ++r) {
            std::memcpy(p.u + r * p.uStride, src.u + r * src.uStride, cw);
            std::memcpy(p.v + r * p.vStride, src.v + r * src.vStride, cw);
        }
    }
    if (gammaTable != nullptr)
        for (int r = 0; r < p.h; ++r) k.lookup(p.y + r * p.yStride, src.y + r * src.yStride, size_t(p.w), gammaTable);
    else if (copy)
        for (int r = 0; r < p.h; ++r) std::memcpy(p.y + r * p.yStride, src.y + r * src.yStride, size_t(p.w));
}

void AdjustToneCopy(const PictureView& p, const PictureView& src, int32_t brightness, int32_t contrast,
                    int32_t saturation, SampleRange range, int32_t degrees, const uint8_t* gammaTable) {
    if (p.empty()) return;
    const ToneKernels& k = ActiveToneKernels();
    if (gammaTable != nullptr) {
        // The luma steps are a function of the sample alone: through them once
        // for every value, then through the gamma table.
        uint8_t table[256];
        for (int y = 0; y < 256; ++y) table[y] = uint8_t(y);
        AdjustLumaRow(table, 256, brightness, contrast, range);
        for (uint8_t& t : table) t = gammaTable[t];
        for (int r = 0; r < p.h; ++r) k.lookup(p.y + r * p.yStride, src.y + r * src.yStride, size_t(p.w), table);
    } else {
        for (int r = 0; r < p.h; ++r) {
            uint8_t* row = p.y + r * p.yStride;
            if (p.y != src.y) std::memcpy(row, src.y + r * src.yStride, size_t(p.w));
            AdjustLumaRow(row, size_t(p.w), brightness, contrast, range);
        }
    }
    int32_t c = 0, s = 0;
    if (degrees != 0) HueCosSin(degrees, &c, &s);
    const HueRow hue = HueRowFor(k, c, s);
    const size_t cw = size_t(p.cw());
    for (int r = 0; r < p.ch(); ++r) {
        uint8_t* u = p.u + r * p.uStride;
        uint8_t* v = p.v + r * p.vStride;
        if (p.u != src.u) std::memcpy(u, src.u + r * src.uStride, cw);
        if (p.v != src.v) std::memcpy(v, src.v + r * src.vStride, cw);
        if (contrast != 0 || saturation != 0) {
            AdjustChromaRow(u, cw, contrast, saturation, range);
            AdjustChromaRow(v, cw, contrast, saturation, range);
        }
        if (degrees != 0) hue(u, v, u, v, cw, c, s);
    }
}

void ApplyHueGamma(const PictureView& p, int32_t degrees, const uint8_t* gammaTable) {
    ApplyHueGammaCopy(p, p, degrees, gammaTable);
}

}  // namespace qz
