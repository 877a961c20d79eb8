// SPDX-License-Identifier: BSD-2-Clause
// Colour filters and flips, in place; each is one pass over the planes it
// changes.
#include "picture/filters.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "interface/records.h"
#include "picture/adjust.h"
#include "picture/picture_kernels.h"

namespace qz {
namespace {

// Each row of a w x h plane, one run when the rows are contiguous.
template <class Fn>
void ForRows(uint8_t* plane, int64_t stride, int w, int h, Fn fn) {
    // Also keeps a negative size from turning into a huge size_t below.
    if (w <= 0 || h <= 0) return;
    // A run may span many rows, so fn must treat each sample on its own. A 1920 x 1080 plane with
    // stride 1920 is one call of 2073600 samples; with stride 2048 it is 1080 calls of 1920.
    if (stride == w) {
        fn(plane, size_t(w) * size_t(h));
        return;
    }
    for (int r = 0; r < h; ++r) fn(plane + r * stride, size_t(w));
}

void FillPlane(uint8_t* plane, int64_t stride, int w, int h, uint8_t value) {
    ForRows(plane, stride, w, h, [value](uint8_t* p, size_t n) { std::memset(p, value, n); });
}

// Takes V before U, the reverse of the usual naming order; callers with two different values must
// keep to it.
void FillChroma(const PictureView& p, uint8_t v, uint8_t u) {
    FillPlane(p.v, p.vStride, p.cw(), p.ch(), v);
    FillPlane(p.u, p.uStride, p.cw(), p.ch(), u);
}

// Only the two output values are chosen here; the level that separates them is the kernel's.
// Exchanging the values gives the inverse threshold.
void ThresholdLuma(const PictureView& p, uint8_t above, uint8_t rest) {
    const PictureKernels& k = ActivePictureKernels();
    ForRows(p.y, p.yStride, p.w, p.h, [&](uint8_t* row, size_t n) { k.threshold(row, n, above, rest); });
}

// Goes row by row even when rows are contiguous: reversing a merged run would also carry samples
// from one row to another.
void MirrorRows(uint8_t* plane, int64_t stride, int width, int rows) {
    const PictureKernels& k = ActivePictureKernels();
    for (int r = 0; r < rows; ++r) k.mirror(plane + r * stride, size_t(width));
}

// Swaps rows from the outside in, so an odd count leaves its middle row as it is. tmp must hold
// width bytes.
void FlipRows(uint8_t* plane, int64_t stride, int width, int rows, uint8_t* tmp) {
    for (int r = 0; r < rows / 2; ++r) {
        uint8_t* top = plane + r * stride;
        uint8_t* bottom = plane + (rows - 1 - r) * stride;
        std::memcpy(tmp, top, size_t(width));
        std::memcpy(top, bottom, size_t(width));
        std::memcpy(bottom, tmp, size_t(width));
    }
}

// Row r of dst from row r (or rows - 1 - r, flipped) of src, reversed when mirrored.
void MirrorFlipRows(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int width, int rows,
                    bool mirror, bool flip) {
    // src must not overlap dst: flipped, the later rows of dst are made from the early rows of
    // src, which would already be overwritten.
    const PictureKernels& k = ActivePictureKernels();
    const size_t n = size_t(width);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* from = src + (flip ? rows - 1 - r : r) * srcStride;
        uint8_t* to = dst + r * dstStride;
        if (mirror)
            k.mirrorCopy(to, from, n);
        else
            std::memcpy(to, from, n);
    }
}

// The emboss of a plane with a row gap: sample (r, c) against (r + 1, c + 1),
// the last column against the first of row r + 2, as in raster order; 128
// where that lies past the plane. Rows are done top down, so every
// neighbour is still unchanged.
void EmbossStrided(uint8_t* y, int64_t stride, int w, int h, int lo, int hi) {
    // The difference is taken in int and clamped before it is narrowed, so it cannot wrap. Sample
    // 200 against 60 gives 268, stored as 235 in studio range or 255 in full; 60 against 200 gives
    // -12, stored as 16 or 0.
    auto at = [lo, hi](uint8_t s, int n) { return uint8_t(std::clamp(int(s) - n + 128, lo, hi)); };
    for (int r = 0; r < h; ++r) {
        uint8_t* row = y + r * stride;
        // Null on the last row, whose neighbours lie past the plane.
        const uint8_t* next = r + 1 < h ? row + stride : nullptr;
        for (int c = 0; c + 1 < w; ++c) row[c] = at(row[c], next ? next[c + 1] : 128);
        // In raster order the neighbour is w + 1 samples on, which from the last column skips a
        // whole row: with w = 8, sample 7 pairs with sample 16, the first of row 2. For w = 1 the
        // loop above does nothing and this line handles every row.
        row[w - 1] = at(row[w - 1], r + 2 < h ? y[(r + 2) * stride] : 128);
    }
}

}  // namespace

void ApplyGrey(const PictureView& p) {
    if (p.empty()) return;
    FillChroma(p, 128, 128);
}

// Luma becomes a relief around 128 and chroma is set to neutral. Both paths below must give the
// same samples, so a change to the neighbour rule or the clamps has to be made in each, and in
// EmbossBand too.
void ApplyEmboss(const PictureView& p, SampleRange range) {
    if (p.empty()) return;
    FillChroma(p, 128, 128);
    const bool full = range == SampleRange::kFull;
    if (p.yStride != p.w) {
        EmbossStrided(p.y, p.yStride, p.w, p.h, full ? 0 : 16, full ? 255 : 235);
        return;
    }
    // Raster order, in place: the neighbour i + w + 1 is always still unchanged.
    const PictureKernels& k = ActivePictureKernels();
    (full ? k.embossFull : k.emboss)(p.y, size_t(p.w) * size_t(p.h), size_t(p.w) + 1);
}

// Luma is left as it is. Samples are inverted independently, so contiguous chroma rows can go to
// the kernel as one run.
void InvertChroma(const PictureView& p) {
    if (p.empty()) return;
    const PictureKernels& k = ActivePictureKernels();
    ForRows(p.v, p.vStride, p.cw(), p.ch(), [&](uint8_t* row, size_t n) { k.invert(row, n); });
    ForRows(p.u, p.uStride, p.cw(), p.ch(), [&](uint8_t* row, size_t n) { k.invert(row, n); });
}

// Leaves luma with just two values, the ends of the range, and neutral chroma, so the picture is
// pure black and white.
void ApplyThreshold(const PictureView& p, SampleRange range) {
    if (p.empty()) return;
    FillChroma(p, 128, 128);
    const bool full = range == SampleRange::kFull;
    ThresholdLuma(p, full ? 255 : 235, full ? 0 : 16);
}

void ApplyInverseThreshold(const PictureView& p, SampleRange range) {
    if (p.empty()) return;
    FillChroma(p, 128, 128);
    const bool full = range == SampleRange::kFull;
    ThresholdLuma(p, full ? 0 : 16, full ? 255 : 235);
}

// A fixed tint: V 137 and U 116 lie on either side of the neutral 128, while luma keeps the
// picture's detail.
void ApplySepia(const PictureView& p) {
    if (p.empty()) return;
    FillChroma(p, 137, 116);
}

void MirrorPicture(const PictureView& p) {
    if (p.empty()) return;
    MirrorRows(p.y, p.yStride, p.w, p.h);
    MirrorRows(p.v, p.vStride, p.cw(), p.ch());
    MirrorRows(p.u, p.uStride, p.cw(), p.ch());
}

void FlipPicture(const PictureView& p) {
    if (p.empty()) return;
    // One owned row buffer per call, allocated before any row moves; chroma
    // rows are never longer than luma rows.
    std::unique_ptr<uint8_t[]> tmp(new uint8_t[size_t(p.w)]);
    // The planes are flipped separately, each about its own middle, and can share tmp because they
    // are done one after another.
    FlipRows(p.y, p.yStride, p.w, p.h, tmp.get());
    FlipRows(p.v, p.vStride, p.cw(), p.ch(), tmp.get());
    FlipRows(p.u, p.uStride, p.cw(), p.ch(), tmp.get());
}

// Sizes are taken from s only, so d must match it. With neither flag set this is a plain copy.
void MirrorFlipCopy(const PictureView& d, const PictureView& s, bool mirror, bool flip) {
    if (s.empty()) return;
    // The reference path copies and then works in place on d; the other path does it in one pass.
    // They agree because mirroring moves samples only within a row and flipping moves only whole
    // rows, so the order of the two does not matter.
    if (PictureKernelFamily().AtReference()) {
        CopyPlanes(d, s);
        if (mirror) MirrorPicture(d);
        if (flip) FlipPicture(d);
        return;
    }
    MirrorFlipRows(d.y, d.yStride, s.y, s.yStride, s.w, s.h, mirror, flip);
    MirrorFlipRows(d.v, d.vStride, s.v, s.vStride, s.cw(), s.ch(), mirror, flip);
    MirrorFlipRows(d.u, d.uStride, s.u, s.uStride, s.cw(), s.ch(), mirror, flip);
}

// The flags combine, and each step works on the result of the one before, so the order is part of
// the outcome. Grey with sepia ends with the sepia chroma, and a threshold after InvertChroma sets
// chroma back to 128. Flips come last, so the emboss takes its neighbours in the unflipped
// picture.
void ApplyFilterAndFlipFlags(const PictureView& picture, int32_t filterFlags, int32_t flipFlags, SampleRange range) {
    if (filterFlags & QZ_FILTER_GREY) ApplyGrey(picture);
    if (filterFlags & QZ_FILTER_EMBOSS) ApplyEmboss(picture, range);
    if (filterFlags & QZ_FILTER_INVERT_CHROMA) InvertChroma(picture);
    if (filterFlags & QZ_FILTER_THRESHOLD) ApplyThreshold(picture, range);
    if (filterFlags & QZ_FILTER_INVERSE_THRESHOLD) ApplyInverseThreshold(picture, range);
    if (filterFlags & QZ_FILTER_SEPIA) ApplySepia(picture);
    if (flipFlags & QZ_FLIP_MIRROR) MirrorPicture(picture);
    if (flipFlags & QZ_FLIP_VERTICAL) FlipPicture(picture);
}

// Without a range the filters clamp to studio levels, as the adjustments do.
void ApplyEmboss(const PictureView& p) { ApplyEmboss(p, SampleRange::kStudio); }
void ApplyThreshold(const PictureView& p) { ApplyThreshold(p, SampleRange::kStudio); }
void ApplyInverseThreshold(const PictureView& p) { ApplyInverseThreshold(p, SampleRange::kStudio); }

// The overloads on YV12Picture make a view of the picture and forward to the functions above, so
// both forms share one implementation.
void ApplyGrey(YV12Picture* picture) { ApplyGrey(ViewOf(picture)); }
void ApplyEmboss(YV12Picture* picture) { ApplyEmboss(ViewOf(picture)); }
void ApplyThreshold(YV12Picture* picture) { ApplyThreshold(ViewOf(picture)); }
void ApplyInverseThreshold(YV12Picture* picture) { ApplyInverseThreshold(ViewOf(picture)); }
void ApplyEmboss(YV12Picture* picture, SampleRange range) { ApplyEmboss(ViewOf(picture), range); }
void InvertChroma(YV12Picture* picture) { InvertChroma(ViewOf(picture)); }
void ApplyThreshold(YV12Picture* picture, SampleRange range) { ApplyThreshold(ViewOf(picture), range); }
void ApplyInverseThreshold(YV12Picture* picture, SampleRange range) { ApplyInverseThreshold(ViewOf(picture), range); }
void ApplySepia(YV12Picture* picture) { ApplySepia(ViewOf(picture)); }
void MirrorPicture(YV12Picture* picture) { MirrorPicture(ViewOf(picture)); }
void FlipPicture(YV12Picture* picture) { FlipPicture(ViewOf(picture)); }

void MirrorFlipCopy(YV12Picture* dst, const YV12Picture* src, bool mirror, bool flip) {
    const PictureView s = ViewOf(src);
    // The strides and plane offsets of src are reused for dst, so dst must lay out its planes in
    // the same way. Only the base address comes from dst: if src's U plane starts 500 bytes after
    // its Y plane, dst's is taken to do so too.
    PictureView d = s;  // dst has src's size; its own header is not read
    d.y = PlaneY(dst);
    d.u = d.y + (s.u - s.y);
    d.v = d.y + (s.v - s.y);
    MirrorFlipCopy(d, s, mirror, flip);
}

void ApplyFilterAndFlipFlags(YV12Picture* picture, int32_t filterFlags, int32_t flipFlags, SampleRange range) {
    ApplyFilterAndFlipFlags(ViewOf(picture), filterFlags, flipFlags, range);
}

}  // namespace qz
