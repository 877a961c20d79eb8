// SPDX-License-Identifier: BSD-2-Clause
// The picture steps in parts, for running one frame on several threads:
// each part writes its own samples, and the parts together give the bytes
// of the whole step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/color_tables.h"
#include "interface/records.h"

namespace qz {

// Luma rows [*begin, *end) of band part of parts of a picture of h rows.
// Bands start on even rows, so that each band's chroma rows are its own;
// with parts at most h / 2 none is empty.
void BandRows(int h, int part, int parts, int* begin, int* end);

// Rows [begin, end) of p (begin even) as a picture of their own.
PictureView BandView(const PictureView& p, int begin, int end);

// The emboss in two passes: first every band keeps the luma samples that
// the band above reads past its last row (the w + 1 samples in raster order
// from row begin, fewer at the picture's end; the count is returned), then
// every band embosses its rows with the kept samples of the band below
// (next, nextCount; none for the last band) and sets its chroma to 128.
size_t SaveEmbossHead(const PictureView& p, int begin, uint8_t* saved);
void EmbossBand(const PictureView& p, SampleRange range, int begin, int end, const uint8_t* next,
                size_t nextCount);

// Part of FlipPicture: the part's pairs of rows of each plane swapped.
void FlipPicturePart(const PictureView& p, int part, int parts);
// Part of MirrorFlipCopy: the part's rows of each plane of dst.
void MirrorFlipCopyPart(const PictureView& dst, const PictureView& src, bool mirror, bool flip, int part,
                        int parts);
// Part of TurnPlanes: the turn of the part's rows (a turn that swaps the
// sides: columns) of each plane of src.
void TurnPlanesPart(const PictureView& dst, const PictureView& src, int32_t method, int part, int parts);

}  // namespace qz
