// SPDX-License-Identifier: BSD-2-Clause
#include "scale/plane_reference.h"

namespace qz {
namespace {

inline const uint8_t* SourceRow(const PlaneView& v, int64_t row) { return v.pixels + row * v.stride; }
inline uint8_t* TargetRow(const PlaneView& v, int64_t row) { return v.pixels + row * v.stride; }

}  // namespace

void ReferenceNearestPlane(const PlaneView& src, const PlaneView& dst, ScalePart part) {
    const int64_t stepX = ScaleStep(src.width, dst.width);
    const int64_t stepY = ScaleStep(src.height, dst.height);
    int64_t begin = 0, end = 0;
    PartRows(part, 0, dst.height, &begin, &end);
    int64_t posY = begin * stepY;
    for (int64_t r = begin; r < end; ++r, posY += stepY) {
        const uint8_t* s = SourceRow(src, src.y + (posY >> 12));
        uint8_t* t = TargetRow(dst, int64_t(dst.y) + r) + dst.x;
        int64_t posX = 0;
        for (int c = 0; c < dst.width; ++c, posX += stepX) t[c] = s[src.x + (posX >> 12)];
    }
}

void ReferenceBilinearPlane(const PlaneView& src, const PlaneView& dst, ScalePart part) {
    const int64_t stepX = ScaleStep(src.width, dst.width);
    const int64_t stepY = ScaleStep(src.height, dst.height);
    const int64_t lastX = int64_t(src.x) + src.width - 1;
    const int64_t lastY = int64_t(src.y) + src.height - 1;
    int64_t begin = 0, end = 0;
    PartRows(part, 0, dst.height, &begin, &end);
    int64_t posY = begin * stepY;
    for (int64_t r = begin; r < end && r < dst.height - 1; ++r, posY += stepY) {
        const int64_t y = src.y + (posY >> 12);
        const int fy = int(posY & 4095);
        // A neighbour outside the rectangle only ever has weight 0: the first sample stands in.
        const uint8_t* s0 = SourceRow(src, y);
        const uint8_t* s1 = SourceRow(src, y < lastY ? y + 1 : y);
        uint8_t* t = TargetRow(dst, int64_t(dst.y) + r) + dst.x;
        int64_t posX = 0;
        for (int c = 0; c < dst.width; ++c, posX += stepX) {
            const int64_t x = src.x + (posX >> 12);
            const int64_t x1 = x < lastX ? x + 1 : x;
            const int fx = int(posX & 4095);
            const int top = BlendFixed(s0[x], s0[x1], fx);
            const int bottom = BlendFixed(s1[x], s1[x1], fx);
            t[c] = uint8_t(BlendFixed(top, bottom, fy));
        }
    }
    // The last target row is never interpolated: it samples the last source row,
    // a 1-row target included (its only row is its last).
    if (end != dst.height) return;
    const uint8_t* s = SourceRow(src, lastY);
    uint8_t* t = TargetRow(dst, int64_t(dst.y) + dst.height - 1) + dst.x;
    int64_t posX = 0;
    for (int c = 0; c < dst.width; ++c, posX += stepX) t[c] = s[src.x + (posX >> 12)];
}

namespace {

// Chroma grid: luma positions advance by twice the step; the sample at luma
// position p is at chroma index p / 2. Writes main rows, then the last row.
template <bool kBilinear>
void ChromaKernel(const PlaneView& src, const PlaneView& dst, ScalePart part) {
    const int64_t stepX2 = 2 * ScaleStep(src.width, dst.width);
    const int64_t stepY2 = 2 * ScaleStep(src.height, dst.height);
    const int64_t lastX = int64_t(src.x) + src.width - 1;
    const int64_t lastY = int64_t(src.y) + src.height - 1;
    const int64_t tx = dst.x, ty = dst.y;
    const int64_t endX = tx + dst.width, lastRow = ty + dst.height - 1;
    // The part's chroma rows of those the rectangle writes.
    int64_t begin = 0, end = 0;
    PartRows(part, ty / 2, lastRow / 2 - ty / 2 + 1, &begin, &end);
    int64_t posY = 0;
    for (int64_t i = ty; i < lastRow; i += 2, posY += stepY2) {
        if (i / 2 < begin || i / 2 >= end) continue;
        const int64_t y = src.y + (posY >> 12);
        const int fy = int(posY & 4095);
        const uint8_t* s0 = SourceRow(src, y / 2);
        const uint8_t* s1 = SourceRow(src, (y < lastY ? y + 1 : y) / 2);
        uint8_t* t = TargetRow(dst, i / 2);
        int64_t posX = 0;
        for (int64_t j = tx; j < endX; j += 2, posX += stepX2) {
            const int64_t x = src.x + (posX >> 12);
            if (kBilinear) {
                const int64_t x0 = x / 2, x1 = (x < lastX ? x + 1 : x) / 2;
                const int fx = int(posX & 4095);
                const int top = BlendFixed(s0[x0], s0[x1], fx);
                const int bottom = BlendFixed(s1[x0], s1[x1], fx);
                t[j / 2] = uint8_t(BlendFixed(top, bottom, fy));
            } else {
                t[j / 2] = s0[x / 2];
            }
        }
    }
    // Unless ty and th are both even the main rows stop one chroma row short.
    if (((ty % 2 != 0) || (dst.height % 2 != 0)) && lastRow / 2 >= begin && lastRow / 2 < end) {
        const uint8_t* s = SourceRow(src, lastY / 2);
        uint8_t* t = TargetRow(dst, lastRow / 2);
        int64_t posX = 0;
        for (int64_t j = tx; j < endX; j += 2, posX += stepX2) t[j / 2] = s[(src.x + (posX >> 12)) / 2];
    }
}

}  // namespace

void ReferenceNearestChroma(const PlaneView& src, const PlaneView& dst, ScalePart part) {
    ChromaKernel<false>(src, dst, part);
}
void ReferenceBilinearChroma(const PlaneView& src, const PlaneView& dst, ScalePart part) {
    ChromaKernel<true>(src, dst, part);
}

}  // namespace qz
