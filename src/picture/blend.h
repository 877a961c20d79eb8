// SPDX-License-Identifier: BSD-2-Clause
// Drawing a watermark picture (YV12 with alpha) onto a YV12 picture.
#pragma once

#include <cstdint>

#include "QZ_DataProcess.h"
#include "interface/records.h"

namespace qz {

// With a rectangle: BlendOverlayAt over it; without: placement by position
// code (1..9, anything else centres).
void BlendOverlay(YV12Picture* target, const YV12Picture* watermark, const RECT* rect, int32_t opacity,
                  int32_t position);

// Blends the width x height region of the watermark at (srcX, srcY) onto the
// target at (x, y), clipped to both pictures. -1 stands for the target's full
// width or height.
void BlendOverlayAt(YV12Picture* target, const YV12Picture* watermark, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t srcX, int32_t srcY, int32_t opacity);

// The same onto a plane view. Part part of parts draws that part of the
// watermark's rows: the parts may run at once, each writing samples of its own.
void BlendOverlay(const PictureView& target, const YV12Picture* watermark, const RECT* rect, int32_t opacity,
                  int32_t position, int part = 0, int parts = 1);
void BlendOverlayAt(const PictureView& target, const YV12Picture* watermark, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t srcX, int32_t srcY, int32_t opacity, int part = 0, int parts = 1);

// Centred, trimmed to the target, weighted by the alpha plane alone.
void BlendOverlayCentred(YV12Picture* target, const YV12Picture* watermark);

}  // namespace qz
