// Colour filters and flips, in place; each is one pass over the planes it
// changes.
#include "picture/filters.h"

#include <cstring>
#include <memory>

#include "interface/records.h"
#include "picture/picture_kernels.h"

namespace qz {
namespace {

// Planes of a picture with its sizes; empty when either side is 0 or less.
struct Planes {
    uint8_t* y;
    uint8_t* v;
    uint8_t* u;
    int w, h, cw, ch;
    bool empty() const { return w <= 0 || h <= 0; }
};

Planes PlanesOf(YV12Picture* p) {
    return {PlaneY(p), PlaneV(p), PlaneU(p), Width(p), Height(p), ChromaWidth(Width(p)), ChromaHeight(Height(p))};
}

void FillChroma(const Planes& p, uint8_t v, uint8_t u) {
    const size_t size = size_t(p.cw) * size_t(p.ch);
    std::memset(p.v, v, size);
    std::memset(p.u, u, size);
}

void ThresholdLuma(const Planes& p, uint8_t above, uint8_t rest) {
    ActivePictureKernels().threshold(p.y, size_t(p.w) * size_t(p.h), above, rest);
}

void MirrorRows(uint8_t* plane, int width, int rows) {
    const PictureKernels& k = ActivePictureKernels();
    for (int r = 0; r < rows; ++r) k.mirror(plane + size_t(r) * size_t(width), size_t(width));
}

void FlipRows(uint8_t* plane, int width, int rows, uint8_t* tmp) {
    for (int r = 0; r < rows / 2; ++r) {
        uint8_t* top = plane + size_t(r) * size_t(width);
        uint8_t* bottom = plane + size_t(rows - 1 - r) * size_t(width);
        std::memcpy(tmp, top, size_t(width));
        std::memcpy(top, bottom, size_t(width));
        std::memcpy(bottom, tmp, size_t(width));
    }
}

// Row r of dst from row r (or rows - 1 - r, flipped) of src, reversed when mirrored.
void MirrorFlipRows(uint8_t* dst, const uint8_t* src, int width, int rows, bool mirror, bool flip) {
    const PictureKernels& k = ActivePictureKernels();
    const size_t n = size_t(width);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* from = src + size_t(flip ? rows - 1 - r : r) * n;
        uint8_t* to = dst + size_t(r) * n;
        if (mirror)
            k.mirrorCopy(to, from, n);
        else
            std::memcpy(to, from, n);
    }
}

}  // namespace

void ApplyGrey(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    FillChroma(p, 128, 128);
}

void ApplyEmboss(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    FillChroma(p, 128, 128);
    // Raster order, in place: the neighbour i + w + 1 is always still unchanged.
    ActivePictureKernels().emboss(p.y, size_t(p.w) * size_t(p.h), size_t(p.w) + 1);
}

void InvertChroma(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    const PictureKernels& k = ActivePictureKernels();
    const size_t size = size_t(p.cw) * size_t(p.ch);
    k.invert(p.v, size);
    k.invert(p.u, size);
}

void ApplyThreshold(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    FillChroma(p, 128, 128);
    ThresholdLuma(p, 235, 16);
}

void ApplyInverseThreshold(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    FillChroma(p, 128, 128);
    ThresholdLuma(p, 16, 235);
}

void ApplySepia(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    FillChroma(p, 137, 116);
}

void MirrorPicture(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    MirrorRows(p.y, p.w, p.h);
    MirrorRows(p.v, p.cw, p.ch);
    MirrorRows(p.u, p.cw, p.ch);
}

void FlipPicture(YV12Picture* picture) {
    const Planes p = PlanesOf(picture);
    if (p.empty()) return;
    // One owned row buffer per call, allocated before any row moves; chroma
    // rows are never longer than luma rows.
    std::unique_ptr<uint8_t[]> tmp(new uint8_t[size_t(p.w)]);
    FlipRows(p.y, p.w, p.h, tmp.get());
    FlipRows(p.v, p.cw, p.ch, tmp.get());
    FlipRows(p.u, p.cw, p.ch, tmp.get());
}

void MirrorFlipCopy(YV12Picture* dst, const YV12Picture* src, bool mirror, bool flip) {
    const Planes s = PlanesOf(const_cast<YV12Picture*>(src));  // only read
    if (s.empty()) return;
    if (PictureKernelFamily().AtReference()) {
        std::memcpy(PlaneY(dst), s.y, size_t(ImageSize(s.w, s.h)));
        if (mirror) MirrorPicture(dst);
        if (flip) FlipPicture(dst);
        return;
    }
    const Planes d = PlanesOf(dst);
    MirrorFlipRows(d.y, s.y, s.w, s.h, mirror, flip);
    MirrorFlipRows(d.v, s.v, s.cw, s.ch, mirror, flip);
    MirrorFlipRows(d.u, s.u, s.cw, s.ch, mirror, flip);
}

void ApplyFilterAndFlipFlags(YV12Picture* picture, int32_t filterFlags, int32_t flipFlags) {
    if (filterFlags & QZ_FILTER_GREY) ApplyGrey(picture);
    if (filterFlags & QZ_FILTER_EMBOSS) ApplyEmboss(picture);
    if (filterFlags & QZ_FILTER_INVERT_CHROMA) InvertChroma(picture);
    if (filterFlags & QZ_FILTER_THRESHOLD) ApplyThreshold(picture);
    if (filterFlags & QZ_FILTER_INVERSE_THRESHOLD) ApplyInverseThreshold(picture);
    if (filterFlags & QZ_FILTER_SEPIA) ApplySepia(picture);
    if (flipFlags & QZ_FLIP_MIRROR) MirrorPicture(picture);
    if (flipFlags & QZ_FLIP_VERTICAL) FlipPicture(picture);
}

}  // namespace qz
