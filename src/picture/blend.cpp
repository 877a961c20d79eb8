// SPDX-License-Identifier: BSD-2-Clause
// Watermark blending: a YV12 picture with an alpha plane drawn onto a YV12
// picture, weighted by alpha and an opacity in percent.
#include "picture/blend.h"

#include <algorithm>

#include "interface/records.h"
#include "picture/picture_kernels.h"
#include "picture/sample_math.h"

namespace qz {
namespace {

// Opacity is not range-checked by its callers: the weight and the products are
// formed in 64 bits, and the sum is stored as a byte (modulo 256), so that an
// opacity above 100 wraps instead of saturating.
inline int64_t Weight(uint8_t alpha, int32_t opacity) { return int64_t(alpha) * opacity / 100; }

// Plane positions and sizes of a picture, in 64 bits for the geometry.
struct Layout {
    int64_t w, h, cw, ch;
};

Layout LayoutOf(const YV12Picture* p) {
    return {Width(p), Height(p), ChromaWidth(Width(p)), ChromaHeight(Height(p))};
}

Layout LayoutOf(const PictureView& p) { return {p.w, p.h, p.cw(), p.ch()}; }

// The row kernels take opacities of 0..100 only; the reference loops take any.
const PictureKernels* RowKernels(int32_t opacity) {
    const PictureKernels& k = ActivePictureKernels();
    return PictureKernelFamily().AtReference() || opacity < 0 || opacity > 100 ? nullptr : &k;
}

// Chroma of one run of luma columns [first, end) whose even columns (of the
// picture that picks them) select the samples: the first such column and the
// count of them.
inline void EvenColumns(int64_t first, int64_t end, int64_t* even, int64_t* count) {
    *even = first + (first & 1);
    *count = end > *even ? (end - *even + 1) / 2 : 0;
}

}  // namespace

void BlendOverlayAt(const PictureView& target, const YV12Picture* watermark, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t srcX, int32_t srcY, int32_t opacity, int part, int parts) {
    if (watermark == nullptr || srcX < 0 || srcY < 0) return;
    const Layout t = LayoutOf(target), m = LayoutOf(watermark);
    if (t.w <= 0 || t.h <= 0 || m.w <= 0 || m.h <= 0) return;  // no samples on one side: nothing to draw
    // Geometry in 64 bits so that no coordinate can overflow while clipping.
    int64_t x0 = x, y0 = y, cols = width, rows = height, sx = srcX, sy = srcY;
    if (cols == -1) cols = t.w;
    if (rows == -1) rows = t.h;
    if (x0 < 0) {
        cols += x0;
        sx -= x0;
        x0 = 0;
    }
    if (y0 < 0) {
        rows += y0;
        sy -= y0;
        y0 = 0;
    }
    cols = std::min({cols, t.w - x0, m.w - sx});
    rows = std::min({rows, t.h - y0, m.h - sy});
    if (rows <= 0 || cols <= 0) return;
    // The part's rows: each target row, and the chroma row of an even one, is one part's.
    const int64_t partEnd = y0 + rows * (part + 1) / parts;
    sy += rows * part / parts;
    y0 += rows * part / parts;
    rows = partEnd - y0;
    if (rows <= 0) return;

    uint8_t* ty = target.y;
    uint8_t* tv = target.v;
    uint8_t* tu = target.u;
    const int64_t ys = target.yStride, us = target.uStride, vs = target.vStride;
    const uint8_t* my = PlaneY(watermark);
    const uint8_t* mv = PlaneV(watermark);
    const uint8_t* mu = PlaneU(watermark);
    const uint8_t* ma = PlaneAlpha(watermark);
    if (const PictureKernels* k = RowKernels(opacity)) {
        // Row by row: luma, then the chroma of an even target row; the weights
        // come from the watermark, so the order of planes changes nothing.
        int64_t c0, chromaCount;
        EvenColumns(x0, x0 + cols, &c0, &chromaCount);
        for (int64_t r = y0; r < y0 + rows; ++r) {
            const int64_t i = r - y0 + sy;
            k->blendLuma(ty + r * ys + x0, my + i * m.w + sx, ma + i * m.w + sx, size_t(cols), opacity);
            if ((r & 1) == 0 && chromaCount > 0) {
                const int64_t j0 = c0 - x0 + sx, md = (i / 2) * m.cw + j0 / 2;
                k->blendChroma(tu + (r / 2) * us + c0 / 2, tv + (r / 2) * vs + c0 / 2, mu + md, mv + md,
                               ma + i * m.w + j0, size_t(chromaCount), opacity);
            }
        }
        return;
    }
    for (int64_t r = y0; r < y0 + rows; ++r) {
        const int64_t i = r - y0 + sy;
        for (int64_t c = x0; c < x0 + cols; ++c) {
            const int64_t j = c - x0 + sx;
            const int64_t a = Weight(ma[i * m.w + j], opacity);
            uint8_t& luma = ty[r * ys + c];
            luma = Mix(my[i * m.w + j], luma, a);
            // The target's even rows and columns pick the chroma samples.
            if ((r & 1) == 0 && (c & 1) == 0) {
                const int64_t md = (i / 2) * m.cw + j / 2;
                uint8_t& cu = tu[(r / 2) * us + c / 2];
                uint8_t& cv = tv[(r / 2) * vs + c / 2];
                cu = Mix(mu[md], cu, a);
                cv = Mix(mv[md], cv, a);
            }
        }
    }
}

void BlendOverlay(const PictureView& target, const YV12Picture* watermark, const RECT* rect, int32_t opacity,
                  int32_t position, int part, int parts) {
    if (rect != nullptr) {
        // 64-bit differences: a rectangle's extent never overflows.
        const int64_t w = int64_t(rect->right) - rect->left, h = int64_t(rect->bottom) - rect->top;
        const auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        BlendOverlayAt(target, watermark, rect->left, rect->top, narrow(w), narrow(h), 0, 0, opacity, part, parts);
        return;
    }
    if (watermark == nullptr) return;
    const Layout t = LayoutOf(target), m = LayoutOf(watermark);
    if (t.w <= 0 || t.h <= 0 || m.w <= 0 || m.h <= 0) return;  // no samples on one side: nothing to draw
    int64_t x = (t.w - m.w) / 2, y = (t.h - m.h) / 2;
    switch (position) {
        case 1: x = 0, y = 0; break;
        case 2: y = 0; break;
        case 3: x = t.w - m.w, y = 0; break;
        case 4: x = 0; break;
        case 6: x = t.w - m.w; break;
        case 7: x = 0, y = t.h - m.h; break;
        case 8: y = t.h - m.h; break;
        case 9: x = t.w - m.w, y = t.h - m.h; break;
        default: break;  // 5 and every other code: centre
    }
    // The watermark's last row is not drawn. A watermark larger than the target
    // is clipped to it; for one that fits these bounds clip nothing.
    const int64_t all0 = std::max<int64_t>(0, -y), all1 = std::min(m.h - 1, t.h - y);
    const int64_t j0 = std::max<int64_t>(0, -x), j1 = std::min(m.w, t.w - x);
    if (all0 >= all1 || j0 >= j1) return;
    // The part's watermark rows: each writes its own luma row and chroma row.
    const int64_t i0 = all0 + (all1 - all0) * part / parts, i1 = all0 + (all1 - all0) * (part + 1) / parts;
    if (i0 >= i1) return;

    uint8_t* ty = target.y;
    uint8_t* tv = target.v;
    uint8_t* tu = target.u;
    const int64_t ys = target.yStride, us = target.uStride, vs = target.vStride;
    const uint8_t* my = PlaneY(watermark);
    const uint8_t* mv = PlaneV(watermark);
    const uint8_t* mu = PlaneU(watermark);
    const uint8_t* ma = PlaneAlpha(watermark);
    const int64_t chromaRow0 = (y + 1) / 2;
    if (const PictureKernels* k = RowKernels(opacity)) {
        int64_t je, chromaCount;
        EvenColumns(j0, j1, &je, &chromaCount);
        for (int64_t i = i0; i < i1; ++i) {
            k->blendLuma(ty + (y + i) * ys + x + j0, my + i * m.w + j0, ma + i * m.w + j0, size_t(j1 - j0), opacity);
            const int64_t tr = chromaRow0 + i / 2;
            if ((i & 1) == 0 && tr >= 0 && tr < t.ch && chromaCount > 0) {
                const int64_t tc = (x + je) / 2, md = (i / 2) * m.cw + je / 2;
                k->blendChroma(tu + tr * us + tc, tv + tr * vs + tc, mu + md, mv + md, ma + i * m.w + je,
                               size_t(chromaCount), opacity);
            }
        }
        return;
    }
    for (int64_t i = i0; i < i1; ++i) {
        const int64_t tr = chromaRow0 + i / 2;
        // The watermark's even rows and columns pick the chroma samples; when
        // clipped, a chroma row past the target's is skipped.
        const bool chromaRow = (i & 1) == 0 && tr >= 0 && tr < t.ch;
        for (int64_t j = j0; j < j1; ++j) {
            const int64_t a = Weight(ma[i * m.w + j], opacity);
            uint8_t& luma = ty[(y + i) * ys + x + j];
            luma = Mix(my[i * m.w + j], luma, a);
            if (chromaRow && (j & 1) == 0) {
                const int64_t tc = (x + j) / 2, md = (i / 2) * m.cw + j / 2;
                uint8_t& cu = tu[tr * us + tc];
                uint8_t& cv = tv[tr * vs + tc];
                cu = Mix(mu[md], cu, a);
                cv = Mix(mv[md], cv, a);
            }
        }
    }
}

void BlendOverlayAt(YV12Picture* target, const YV12Picture* watermark, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t srcX, int32_t srcY, int32_t opacity) {
    if (target == nullptr) return;
    BlendOverlayAt(ViewOf(target), watermark, x, y, width, height, srcX, srcY, opacity);
}

void BlendOverlay(YV12Picture* target, const YV12Picture* watermark, const RECT* rect, int32_t opacity,
                  int32_t position) {
    if (target == nullptr) return;
    BlendOverlay(ViewOf(target), watermark, rect, opacity, position);
}

void BlendOverlayCentred(YV12Picture* target, const YV12Picture* watermark) {
    if (target == nullptr || watermark == nullptr) return;
    const Layout t = LayoutOf(target), m = LayoutOf(watermark);
    const int64_t x = (t.w - m.w) / 2, y = (t.h - m.h) / 2;
    // A negative offset trims the watermark from both sides; opacity 100 weighs
    // with alpha exactly (alpha * 100 / 100), and the rectangle chroma rule applies.
    BlendOverlayAt(target, watermark, int32_t(std::max<int64_t>(x, 0)), int32_t(std::max<int64_t>(y, 0)),
                   int32_t(std::min(m.w, t.w)), int32_t(std::min(m.h, t.h)), int32_t(std::max<int64_t>(-x, 0)),
                   int32_t(std::max<int64_t>(-y, 0)), 100);
}

}  // namespace qz
