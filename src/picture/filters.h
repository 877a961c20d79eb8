// SPDX-License-Identifier: BSD-2-Clause
// The six colour filters and two flips, in place on a YV12 picture.
#pragma once

#include <cstdint>

#include "QZ_DataProcess.h"
#include "interface/color_tables.h"
#include "interface/records.h"

namespace qz {

void ApplyGrey(YV12Picture* picture);
void ApplyEmboss(YV12Picture* picture);
void ApplyEmboss(YV12Picture* picture, SampleRange range);
void InvertChroma(YV12Picture* picture);
void ApplyThreshold(YV12Picture* picture);
void ApplyThreshold(YV12Picture* picture, SampleRange range);
void ApplyInverseThreshold(YV12Picture* picture);
void ApplyInverseThreshold(YV12Picture* picture, SampleRange range);
void ApplySepia(YV12Picture* picture);
void MirrorPicture(YV12Picture* picture);
void FlipPicture(YV12Picture* picture);

// The planes of src written to dst mirrored and/or flipped: the same bytes as
// copying the planes and then calling MirrorPicture and/or FlipPicture on dst,
// in one pass. dst must have src's width and height and must not overlap it
// (its header is not written).
void MirrorFlipCopy(YV12Picture* dst, const YV12Picture* src, bool mirror, bool flip);

// Filter bits 0..5, then flip bit 0 (mirror) and flip bit 1 (flip), each on
// the result of the one before; other bits are ignored. Shared by the frame
// pipeline and the capture. Under full range the emboss clamps to 0..255 and
// the thresholds give 255 and 0 instead of 235 and 16.
void ApplyFilterAndFlipFlags(YV12Picture* picture, int32_t filterFlags, int32_t flipFlags,
                             SampleRange range = SampleRange::kStudio);

// The same on plane views, each plane with its own stride.
void ApplyGrey(const PictureView& picture);
void ApplyEmboss(const PictureView& picture);
void ApplyEmboss(const PictureView& picture, SampleRange range);
void InvertChroma(const PictureView& picture);
void ApplyThreshold(const PictureView& picture);
void ApplyThreshold(const PictureView& picture, SampleRange range);
void ApplyInverseThreshold(const PictureView& picture);
void ApplyInverseThreshold(const PictureView& picture, SampleRange range);
void ApplySepia(const PictureView& picture);
void MirrorPicture(const PictureView& picture);
void FlipPicture(const PictureView& picture);
void MirrorFlipCopy(const PictureView& dst, const PictureView& src, bool mirror, bool flip);
void ApplyFilterAndFlipFlags(const PictureView& picture, int32_t filterFlags, int32_t flipFlags,
                             SampleRange range = SampleRange::kStudio);

}  // namespace qz
