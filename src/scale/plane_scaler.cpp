#include "scale/plane_scaler.h"

#include "scale/plane_reference.h"

namespace qz {
namespace {

enum class Kernel { kNone, kNearest, kBilinear };

Kernel KernelFor(int mode) {
    switch (mode) {
        case 0:
        case 2:
            return Kernel::kBilinear;
        case 1:
            return Kernel::kNearest;
        default:
            return Kernel::kNone;
    }
}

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

int ScalePlane(const PlaneView& src, const PlaneView& dst, int mode) {
    const Kernel k = KernelFor(mode);
    if (k == Kernel::kNone) return 0;
    if (dst.width <= 0 || dst.height <= 0) return 1;
    if (k == Kernel::kNearest)
        ReferenceNearestPlane(src, dst);
    else
        ReferenceBilinearPlane(src, dst);
    return 1;
}

int ScaleChromaPlane(const PlaneView& src, const PlaneView& dst, int mode) {
    const Kernel k = KernelFor(mode);
    if (k == Kernel::kNone) return 0;
    if (dst.width <= 0 || dst.height <= 0) return 1;
    if (k == Kernel::kNearest)
        ReferenceNearestChroma(src, dst);
    else
        ReferenceBilinearChroma(src, dst);
    return 1;
}

int ScalePicture(const PlaneView& src, const PlaneView& dst, int mode) {
    ScalePlane(src, dst, mode);
    // Chroma planes follow the Y plane, found from the plane size, not the stride.
    PlaneView s = src, d = dst;
    const int64_t srcLuma = int64_t(src.planeWidth) * src.planeHeight;
    const int64_t dstLuma = int64_t(dst.planeWidth) * dst.planeHeight;
    const int64_t srcChroma = int64_t((src.planeWidth + 1) / 2) * ((src.planeHeight + 1) / 2);
    const int64_t dstChroma = int64_t((dst.planeWidth + 1) / 2) * ((dst.planeHeight + 1) / 2);
    s.stride = (src.planeWidth + 1) / 2;
    d.stride = (dst.planeWidth + 1) / 2;
    s.pixels = src.pixels + srcLuma;
    d.pixels = dst.pixels + dstLuma;
    ScaleChromaPlane(s, d, mode);
    s.pixels += srcChroma;
    d.pixels += dstChroma;
    return ScaleChromaPlane(s, d, mode);
}

int ScaleWholePlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src, int srcWidth,
                    int srcHeight, int srcStride, int mode) {
    return ScalePlane(WholePlane(src, srcWidth, srcHeight, srcStride), WholePlane(dst, dstWidth, dstHeight, dstStride),
                      mode);
}

int ScaleWholeChromaPlane(uint8_t* dst, int dstWidth, int dstHeight, int dstStride, const uint8_t* src,
                          int srcWidth, int srcHeight, int srcStride, int mode) {
    return ScaleChromaPlane(WholePlane(src, srcWidth, srcHeight, srcStride),
                            WholePlane(dst, dstWidth, dstHeight, dstStride), mode);
}

}  // namespace qz
