// SPDX-License-Identifier: BSD-2-Clause
// Hue and gamma: a turn of (Cb, Cr) around (128, 128) in Q15 fixed point and
// a 256-entry luma table, both from the library's own integer arithmetic,
// so every platform gives the same bytes.
#pragma once

#include <cstdint>

#include "interface/color_tables.h"
#include "interface/records.h"

namespace qz {

// round(32768 * cos(d degrees)) for d = 0..90.
extern const int32_t kCosQ15[91];

// The cosine and sine of degrees (-180..180) in Q15.
void HueCosSin(int32_t degrees, int32_t* c, int32_t* s);
// table[y] = round(255 * (y / 255)^(100 / hundredths)) for hundredths 1..1000.
void GammaTable(int32_t hundredths, uint8_t table[256]);

// The hue turn on both chroma planes (degrees 0 leaves them), then the
// gamma table on luma (null leaves it).
void ApplyHueGamma(const PictureView& picture, int32_t degrees, const uint8_t* gammaTable);
// The same from src into dst (same size, no overlap) in one pass: the bytes
// of copying and then running ApplyHueGamma on dst.
void ApplyHueGammaCopy(const PictureView& dst, const PictureView& src, int32_t degrees, const uint8_t* gammaTable);
// Brightness, contrast and saturation (AdjustColorCopy's) and then the tone,
// from src into dst in one pass: luma through one table when gamma is on (the
// adjusted sample's gamma entry), every chroma row adjusted and turned while
// it is in cache. The bytes of AdjustColorCopy and then ApplyHueGamma on dst;
// dst may be src itself (in place), no other overlap.
void AdjustToneCopy(const PictureView& dst, const PictureView& src, int32_t brightness, int32_t contrast,
                    int32_t saturation, SampleRange range, int32_t degrees, const uint8_t* gammaTable);

}  // namespace qz
