// SPDX-License-Identifier: BSD-2-Clause
#include "scale/plane_scaler.h"

#include "scale/plane_fast.h"
#include "scale/plane_kernels.h"
#include "scale/plane_reference.h"
#include "scale/scale_mode.h"

namespace qz {
namespace {

// Describes a packed or padded 8-bit plane whose rectangle is the whole plane, so both size pairs
// get the same values. The rectangle's origin is not set here and keeps the defaults of PlaneView.
PlaneView WholePlane(const uint8_t* pixels, int width, int height, int stride) {
    PlaneView v;
    v.pixels = const_cast<uint8_t*>(pixels);  // the source view is only read
    v.planeWidth = width;
    v.planeHeight = height;
    v.stride = stride;
    v.bitsPerPixel = 8;
    v.width = width;
    v.height = height;
    return v;
}

}  // namespace

// The mode is tested before the size, so an unhandled mode returns 0 even for an empty rectangle,
// while an empty rectangle with a handled mode returns 1 with nothing written. The size test has
// to come before the kernels, since the reference ones assume a non-empty target.
int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch, ScalePart part) {
    const ScaleKernel k = ScaleKernelFor(mode);
    if (k != ScaleKernel::kNearest && k != ScaleKernel::kBilinear) return 0;
    if (dst.width <= 0 || dst.height <= 0) return 1;
    // A false result means the fast kernels did not take the scale; the same part then goes to the
    // reference kernel below. The two null arguments are the row hook and the turn.
    if (scratch && FastScale(src, dst, k == ScaleKernel::kBilinear, false, *scratch, nullptr, nullptr, part)) return 1;
    if (k == ScaleKernel::kNearest)
        ReferenceNearestPlane(src, dst, part);
    else
        ReferenceBilinearPlane(src, dst, part);
    return 1;
}

// Same order of tests as ScalePlane; the true passed to FastScale selects the chroma grid. The
// rectangles stay in luma units, and the kernels halve positions themselves.
int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch, ScalePart part) {
    const ScaleKernel k = ScaleKernelFor(mode);
    if (k != ScaleKernel::kNearest && k != ScaleKernel::kBilinear) return 0;
    if (dst.width <= 0 || dst.height <= 0) return 1;
    if (scratch && FastScale(src, dst, k == ScaleKernel::kBilinear, true, *scratch, nullptr, nullptr, part)) return 1;
    if (k == ScaleKernel::kNearest)
        ReferenceNearestChroma(src, dst, part);
    else
        ReferenceBilinearChroma(src, dst, part);
    return 1;
}

int ScalePicture(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch) {
    ScalePlane(src, dst, mode, scratch);
    // Chroma planes follow the Y plane, found from the plane size, not the stride.
    PlaneView s = src, d = dst;
    // Widened before multiplying, because a plane of 50000 x 50000 has 2500000000 samples, more
    // than a 32-bit int holds.
    const int64_t srcLuma = int64_t(src.planeWidth) * src.planeHeight;
    const int64_t dstLuma = int64_t(dst.planeWidth) * dst.planeHeight;
    // Odd sides round up. A 5 x 3 picture has 15 luma bytes and chroma planes of 3 x 2 = 6 bytes,
    // so the second plane starts at byte 15 and the third at byte 21.
    const int64_t srcChroma = int64_t((src.planeWidth + 1) / 2) * ((src.planeHeight + 1) / 2);
    const int64_t dstChroma = int64_t((dst.planeWidth + 1) / 2) * ((dst.planeHeight + 1) / 2);
    // Only stride and pixels change in the copies: the rectangles and plane sizes remain those of
    // the Y plane, as ScaleChromaPlane expects luma units.
    s.stride = (src.planeWidth + 1) / 2;
    d.stride = (dst.planeWidth + 1) / 2;
    s.pixels = src.pixels + srcLuma;
    d.pixels = dst.pixels + dstLuma;
    ScaleChromaPlane(s, d, mode, scratch);
    s.pixels += srcChroma;
    d.pixels += dstChroma;
    // The earlier two results can be dropped because all three calls test the same mode and target
    // size, so they return the same value.
    return ScaleChromaPlane(s, d, mode, scratch);
}

// hooked is cleared before any return, so it is true only when FastScale ran with the hook.
int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch, const RowHook& hook,
               bool* hooked, ScalePart part) {
    *hooked = false;
    const ScaleKernel k = ScaleKernelFor(mode);
    if (k != ScaleKernel::kNearest && k != ScaleKernel::kBilinear) return 0;
    if (dst.width <= 0 || dst.height <= 0) return 1;
    if (scratch && FastScale(src, dst, k == ScaleKernel::kBilinear, false, *scratch, &hook, nullptr, part)) {
        *hooked = true;
        return 1;
    }
    // The null scratch keeps this call from trying FastScale again without the hook. The rows come
    // from the reference kernels, hooked stays false, and the caller still has to do the hook's
    // work on them.
    return ScalePlane(src, dst, mode, nullptr, part);
}

int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode, ScaleScratch* scratch,
                     const RowHook& hook, bool* hooked, ScalePart part) {
    *hooked = false;
    const ScaleKernel k = ScaleKernelFor(mode);
    if (k != ScaleKernel::kNearest && k != ScaleKernel::kBilinear) return 0;
    if (dst.width <= 0 || dst.height <= 0) return 1;
    if (scratch && FastScale(src, dst, k == ScaleKernel::kBilinear, true, *scratch, &hook, nullptr, part)) {
        *hooked = true;
        return 1;
    }
    return ScaleChromaPlane(src, dst, mode, nullptr, part);
}

// The arguments come target first, but ScalePlane takes the source first, hence the exchange here.
int ScaleWholePlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src, int srcWidth,
                    int srcHeight, int srcStride, int mode, ScaleScratch* scratch) {
    return ScalePlane(WholePlane(src, srcWidth, srcHeight, srcStride), WholePlane(dst, dstWidth, dstHeight, dstStride),
                      mode, scratch);
}

// Widths and heights are luma sizes, while the strides are those of the chroma planes: a dstWidth
// of 8 writes 4 samples a row.
int ScaleWholeChromaPlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src,
                          int srcWidth, int srcHeight, int srcStride, int mode, ScaleScratch* scratch) {
    return ScaleChromaPlane(WholePlane(src, srcWidth, srcHeight, srcStride),
                            WholePlane(dst, dstWidth, dstHeight, dstStride), mode, scratch);
}

// The limit is inclusive: a side of 16777216 samples still passes.
bool TurnedScaleRuns(const PlaneView& dst) {
    return !PlaneKernelFamily().AtReference() && dst.width <= (1 << 24) && dst.height <= (1 << 24);
}

namespace {

// There is no fallback to the reference kernels, which take no turn, and the results of the fast
// kernels are not looked at. A caller must therefore have checked TurnedScaleRuns for this target
// first.
int ScaleTurned(const PlaneView& src, const PlaneView& dst, int mode, bool chroma, const PlaneTurn& turn,
                ScaleScratch& scratch, const RowHook* hook, ScalePart part) {
    const ScaleKernel k = ScaleKernelFor(mode);
    if (k != ScaleKernel::kNearest && k != ScaleKernel::kBilinear) return 0;
    if (dst.width <= 0 || dst.height <= 0) return 1;
    const bool bilinear = k == ScaleKernel::kBilinear;
    // TurnedScaleRuns holds, so the fast kernels take it.
    if (turn.swap)
        FastScaleSwapped(src, dst, bilinear, chroma, scratch, hook, turn, part);
    else
        FastScale(src, dst, bilinear, chroma, scratch, hook, &turn, part);
    return 1;
}

}  // namespace

int ScalePlaneTurned(const PlaneView& src, const PlaneView& dst, int mode, const PlaneTurn& turn,
                     ScaleScratch& scratch, const RowHook* hook, ScalePart part) {
    return ScaleTurned(src, dst, mode, false, turn, scratch, hook, part);
}

int ScaleChromaPlaneTurned(const PlaneView& src, const PlaneView& dst, int mode, const PlaneTurn& turn,
                           ScaleScratch& scratch, const RowHook* hook, ScalePart part) {
    return ScaleTurned(src, dst, mode, true, turn, scratch, hook, part);
}

// Without a scratch the reference kernels do the work, on the whole rectangle, as the default part
// is 0 of 1.
int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode) { return ScalePlane(src, dst, mode, nullptr); }

int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode) {
    return ScaleChromaPlane(src, dst, mode, nullptr);
}

int ScalePicture(const PlaneView& src, const PlaneView& dst, int mode) { return ScalePicture(src, dst, mode, nullptr); }

int ScaleWholePlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src, int srcWidth,
                    int srcHeight, int srcStride, int mode) {
    return ScaleWholePlane(dst, dstWidth, dstHeight, dstStride, src, srcWidth, srcHeight, srcStride, mode, nullptr);
}

int ScaleWholeChromaPlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src,
                          int srcWidth, int srcHeight, int srcStride, int mode) {
    return ScaleWholeChromaPlane(dst, dstWidth, dstHeight, dstStride, src, srcWidth, srcHeight, srcStride, mode,
                                 nullptr);
}

}  // namespace qz
