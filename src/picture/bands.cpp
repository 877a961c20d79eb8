// SPDX-License-Identifier: BSD-2-Clause
#include "picture/bands.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "picture/filters.h"
#include "picture/picture_kernels.h"
#include "picture/turn.h"

namespace qz {
namespace {

// Items [*begin, *end) of part among n.
void Split(int64_t n, int part, int parts, int64_t* begin, int64_t* end) {
    *begin = n * part / parts;
    *end = n * (part + 1) / parts;
}

// Swaps the part's share of the row pairs (r, rows - 1 - r) through tmp, which must hold width
// bytes. The middle row of an odd count is in no pair and stays put. With rows = 7 and two parts
// there are 3 pairs: part 0 swaps pair 0, part 1 pairs 1 and 2, and row 3 is left alone.
void FlipPairs(uint8_t* plane, int64_t stride, int width, int rows, int part, int parts, uint8_t* tmp) {
    int64_t begin = 0, end = 0;
    Split(rows / 2, part, parts, &begin, &end);
    for (int64_t r = begin; r < end; ++r) {
        uint8_t* top = plane + r * stride;
        uint8_t* bottom = plane + (rows - 1 - r) * stride;
        std::memcpy(tmp, top, size_t(width));
        std::memcpy(top, bottom, size_t(width));
        std::memcpy(bottom, tmp, size_t(width));
    }
}

// The split is over rows of dst, so parts never write the same row, flipped or not. src must not
// overlap dst, since a flipped part reads rows that lie in another part's range.
void MirrorFlipRowsPart(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int width,
                        int rows, bool mirror, bool flip, int part, int parts) {
    const PictureKernels& k = ActivePictureKernels();
    int64_t begin = 0, end = 0;
    Split(rows, part, parts, &begin, &end);
    for (int64_t r = begin; r < end; ++r) {
        const uint8_t* from = src + (flip ? rows - 1 - r : r) * srcStride;
        uint8_t* to = dst + r * dstStride;
        if (mirror)
            k.mirrorCopy(to, from, size_t(width));
        else
            std::memcpy(to, from, size_t(width));
    }
}

// Where sample (x, y) of a w x h plane lands under the turn.
void TurnedPoint(int32_t method, int64_t w, int64_t h, int64_t x, int64_t y, int64_t* tx, int64_t* ty) {
    // The result is a position in the turned plane, h wide and w high for the turns that swap
    // sides. With w = 4, h = 3 and kTurn90R, (0, 0) lands on (2, 0) and (3, 2) on (0, 3).
    switch (method) {
        case kTurnHoriz: *tx = w - 1 - x, *ty = y; return;
        case kTurnVert: *tx = x, *ty = h - 1 - y; return;
        case kTurn180: *tx = w - 1 - x, *ty = h - 1 - y; return;
        case kTurnUlLr: *tx = y, *ty = x; return;
        case kTurn90R: *tx = h - 1 - y, *ty = x; return;
        case kTurn90L: *tx = y, *ty = w - 1 - x; return;
        case kTurnUrLl: *tx = h - 1 - y, *ty = w - 1 - x; return;
        default: *tx = x, *ty = y; return;
    }
}

// The turn of a rectangle is a rectangle of the turn: the part's rectangle
// turned into place, its corner the lowest of its turned corners.
void TurnPlanePart(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int w, int h,
                   int32_t method, int part, int parts) {
    if (w <= 0 || h <= 0) return;
    int64_t x0 = 0, x1 = w, y0 = 0, y1 = h;
    // A turn that swaps sides makes source columns into target rows, so cutting columns there and
    // rows otherwise gives each part whole rows of dst.
    if (TurnSwapsSides(method))
        Split(w, part, parts, &x0, &x1);
    else
        Split(h, part, parts, &y0, &y1);
    // With more parts than rows or columns some parts are empty; going on would take x1 - 1 or y1
    // - 1 from before the start.
    if (x0 >= x1 || y0 >= y1) return;
    int64_t ax = 0, ay = 0, bx = 0, by = 0;
    // Two opposite corners, the second inclusive, fix the target rectangle. For kTurn90R with w =
    // 4, h = 3, part 1 of 2 holds columns 2 and 3: its corners land on (2, 2) and (0, 3), so it is
    // written from (0, 2).
    TurnedPoint(method, w, h, x0, y0, &ax, &ay);
    TurnedPoint(method, w, h, x1 - 1, y1 - 1, &bx, &by);
    const int64_t tx = std::min(ax, bx), ty = std::min(ay, by);
    TurnPlane(dst + ty * dstStride + tx, dstStride, src + y0 * srcStride + x0, srcStride, int(x1 - x0),
              int(y1 - y0), method);
}

}  // namespace

void BandRows(int h, int part, int parts, int* begin, int* end) {
    // Inner edges round down to even and the last is h itself, odd or not: h = 7 in two parts
    // gives rows 0..2 and 2..7 (ends exclusive). Neighbouring bands work out the same edge, so no
    // row is lost or shared.
    auto edge = [h, parts](int k) { return k >= parts ? h : int((int64_t(h) * k / parts) & ~int64_t(1)); };
    *begin = edge(part);
    *end = edge(part + 1);
}

// Shares p's samples and keeps its strides. An odd begin would point the chroma at a row that the
// band above also owns.
PictureView BandView(const PictureView& p, int begin, int end) {
    PictureView b = p;
    b.y = p.y + begin * p.yStride;
    b.u = p.u + (begin / 2) * p.uStride;
    b.v = p.v + (begin / 2) * p.vStride;
    b.h = end - begin;
    return b;
}

// saved needs room for p.w + 1 bytes. Call this for every band before any EmbossBand runs, since
// that overwrites these rows.
size_t SaveEmbossHead(const PictureView& p, int begin, uint8_t* saved) {
    if (p.empty() || begin >= p.h) return 0;
    const size_t w = size_t(p.w);
    std::memcpy(saved, p.y + begin * p.yStride, w);
    if (begin + 1 >= p.h) return w;
    // Fetched through the stride, as a row gap may separate it from the w samples before it.
    saved[w] = p.y[(begin + 1) * p.yStride];
    return w + 1;
}

// Sample j of the band (raster order) against j + w + 1: in the band while
// that lies in it, then in next, then 128 past the picture, as the whole
// emboss reads it. The last w + 1 samples are worked out first from the
// unchanged band, the rest in place in raster order, then those put back.
void EmbossBand(const PictureView& p, SampleRange range, int begin, int end, const uint8_t* next,
                size_t nextCount) {
    if (p.empty() || begin >= end) return;
    const PictureView band = BandView(p, begin, end);
    ApplyGrey(band);  // the emboss's chroma
    const bool full = range == SampleRange::kFull;
    const int lo = full ? 0 : 16, hi = full ? 255 : 235;
    const int64_t w = p.w, m = int64_t(end - begin) * w, step = w + 1;
    // Turns a raster index into row and column, stepping over any row gap.
    auto at = [&](int64_t j) -> uint8_t& { return band.y[(j / w) * band.yStride + j % w]; };
    // A band of one row is shorter than step, so all of it is tail.
    const int64_t tailStart = std::max<int64_t>(m - step, 0);
    std::unique_ptr<uint8_t[]> tail(new uint8_t[size_t(m - tailStart)]);
    for (int64_t j = tailStart; j < m; ++j) {
        const int64_t n = j + step;
        // With w = 4 and two rows, m = 8 and step = 5: the tail is samples 3..7, which read
        // next[0]..next[4]. Where next runs out, 128 cancels the offset and the sample is only
        // clamped.
        const int neighbour = n < m ? at(n) : size_t(n - m) < nextCount ? next[n - m] : 128;
        tail[j - tailStart] = uint8_t(std::clamp(int(at(j)) - neighbour + 128, lo, hi));
    }
    // The kernel takes one contiguous run, so it serves only planes without a row gap.
    if (p.yStride == p.w) {
        const PictureKernels& k = ActivePictureKernels();
        (full ? k.embossFull : k.emboss)(band.y, size_t(m), size_t(step));
    } else {
        for (int64_t j = 0; j < tailStart; ++j)
            at(j) = uint8_t(std::clamp(int(at(j)) - int(at(j + step)) + 128, lo, hi));
    }
    for (int64_t j = tailStart; j < m; ++j) at(j) = tail[j - tailStart];
}

// Each call owns its row buffer, so parts can run at once. It is sized for luma, and chroma rows
// are no longer than that.
void FlipPicturePart(const PictureView& p, int part, int parts) {
    if (p.empty()) return;
    std::unique_ptr<uint8_t[]> tmp(new uint8_t[size_t(p.w)]);
    FlipPairs(p.y, p.yStride, p.w, p.h, part, parts, tmp.get());
    FlipPairs(p.v, p.vStride, p.cw(), p.ch(), part, parts, tmp.get());
    FlipPairs(p.u, p.uStride, p.cw(), p.ch(), part, parts, tmp.get());
}

// Sizes come from s alone, so d must have planes at least as large.
void MirrorFlipCopyPart(const PictureView& d, const PictureView& s, bool mirror, bool flip, int part, int parts) {
    if (s.empty()) return;
    MirrorFlipRowsPart(d.y, d.yStride, s.y, s.yStride, s.w, s.h, mirror, flip, part, parts);
    MirrorFlipRowsPart(d.v, d.vStride, s.v, s.vStride, s.cw(), s.ch(), mirror, flip, part, parts);
    MirrorFlipRowsPart(d.u, d.uStride, s.u, s.uStride, s.cw(), s.ch(), mirror, flip, part, parts);
}

void TurnPlanesPart(const PictureView& dst, const PictureView& src, int32_t method, int part, int parts) {
    TurnPlanePart(dst.y, dst.yStride, src.y, src.yStride, src.w, src.h, method, part, parts);
    TurnPlanePart(dst.u, dst.uStride, src.u, src.uStride, src.cw(), src.ch(), method, part, parts);
    TurnPlanePart(dst.v, dst.vStride, src.v, src.vStride, src.cw(), src.ch(), method, part, parts);
}

}  // namespace qz
