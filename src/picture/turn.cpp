// SPDX-License-Identifier: BSD-2-Clause
#include "picture/turn.h"

#include <cstring>

#include "picture/picture_kernels.h"
#include "picture/turn_kernels.h"

namespace qz {

// w and h are the source's size; for the four diagonal turns dst receives w rows of h samples.
void TurnPlane(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int w, int h, int32_t method) {
    if (w <= 0 || h <= 0) return;
    const ptrdiff_t ds = ptrdiff_t(dstStride), ss = ptrdiff_t(srcStride);
    // Taken only after the size check, since with h = 0 it would point a row before the plane.
    const uint8_t* last = src + ptrdiff_t(h - 1) * ss;
    const TurnKernels& k = ActiveTurnKernels();
    const PictureKernels& p = ActivePictureKernels();
    switch (method) {
        case kTurnHoriz:
            for (int y = 0; y < h; ++y) p.mirrorCopy(dst + y * ds, src + y * ss, size_t(w));
            return;
        case kTurnVert:
            // With h = 4, target row 1 comes from source row 2.
            for (int y = 0; y < h; ++y) std::memcpy(dst + y * ds, last - y * ss, size_t(w));
            return;
        case kTurn180:
            for (int y = 0; y < h; ++y) p.mirrorCopy(dst + y * ds, last - y * ss, size_t(w));
            return;
        // The diagonal turns are one transpose, walking the source from its
        // last row (a column read bottom up) and/or the target from its last.
        case kTurnUlLr: k.transpose(dst, ds, src, ss, w, h); return;
        // Target row j is source column j read upwards, so the bottom left sample lands at the top
        // left.
        case kTurn90R: k.transpose(dst, ds, last, -ss, w, h); return;
        // The target has w rows, so it starts at row w - 1 and walks up: the source's rightmost
        // column becomes the top row.
        case kTurn90L: k.transpose(dst + ptrdiff_t(w - 1) * ds, -ds, src, ss, w, h); return;
        case kTurnUrLl: k.transpose(dst + ptrdiff_t(w - 1) * ds, -ds, last, -ss, w, h); return;
        // Takes kTurnIdentity and also any value outside the known methods, which therefore copies
        // the plane unturned.
        default:
            for (int y = 0; y < h; ++y) std::memcpy(dst + y * ds, src + y * ss, size_t(w));
            return;
    }
}

void TurnPlanes(const PictureView& dst, const PictureView& src, int32_t method) {
    TurnPlane(dst.y, dst.yStride, src.y, src.yStride, src.w, src.h, method);
    // The chroma size is the source's too, because TurnPlane exchanges the sides itself.
    TurnPlane(dst.u, dst.uStride, src.u, src.uStride, src.cw(), src.ch(), method);
    TurnPlane(dst.v, dst.vStride, src.v, src.vStride, src.cw(), src.ch(), method);
}

}  // namespace qz
