// Brightness, contrast and saturation on the studio-range planes of a YV12
// picture. Each step is one pass over the planes it changes.
#include "picture/adjust.h"

#include "interface/records.h"
#include "picture/picture_kernels.h"

namespace qz {
namespace {

constexpr int kLumaMin = 16;
constexpr int kLumaMax = 235;
constexpr int kChromaMin = 16;
constexpr int kChromaMax = 240;

inline uint8_t Clamp(int64_t v, int lo, int hi) { return uint8_t(v < lo ? lo : v > hi ? hi : v); }

// Settings are not range-checked by the exports, so products are formed in 64
// bits; for every setting whose 32-bit product fits the results are the same.
inline uint8_t Scaled(uint8_t sample, int64_t factor, int hi) {
    return Clamp(sample + factor * (int(sample) - 128) / 100, kChromaMin, hi);
}

void ScalePlaneReference(uint8_t* plane, int stride, int width, int height, int64_t factor, int hi) {
    for (int r = 0; r < height; ++r) {
        uint8_t* row = plane + int64_t(r) * stride;
        for (int x = 0; x < width; ++x) row[x] = Scaled(row[x], factor, hi);
    }
}

void BrightnessPlaneReference(uint8_t* plane, int stride, int width, int height, int32_t value) {
    for (int r = 0; r < height; ++r) {
        uint8_t* row = plane + int64_t(r) * stride;
        for (int x = 0; x < width; ++x) row[x] = Clamp(int64_t(row[x]) + value, kLumaMin, kLumaMax);
    }
}

inline bool FastFactor(int64_t factor) { return factor >= -kFastFactorLimit && factor <= kFastFactorLimit; }

// Rows of a plane through a row kernel; one run when they are contiguous.
template <class Fn>
void ForRows(uint8_t* plane, int stride, int width, int height, Fn fn) {
    if (width <= 0 || height <= 0) return;
    if (stride == width) {
        fn(plane, size_t(width) * size_t(height));
        return;
    }
    for (int r = 0; r < height; ++r) fn(plane + int64_t(r) * stride, size_t(width));
}

void ScalePlane(uint8_t* plane, int stride, int width, int height, int64_t factor, int hi) {
    const PictureKernels& k = ActivePictureKernels();
    if (&k == &kPictureReference || !FastFactor(factor)) {
        ScalePlaneReference(plane, stride, width, height, factor, hi);
        return;
    }
    ForRows(plane, stride, width, height, [&](uint8_t* p, size_t n) { k.scale(p, n, int32_t(factor), hi); });
}

inline int64_t SaturationFactor(int32_t value) { return value > 0 ? 3 * int64_t(value) : value; }

}  // namespace

void AdjustBrightness(uint8_t* y, uint8_t*, uint8_t*, int strideY, int, int, int width, int height,
                      int32_t value) {
    if (value == 0) return;
    const PictureKernels& k = ActivePictureKernels();
    if (&k == &kPictureReference) {
        BrightnessPlaneReference(y, strideY, width, height, value);
        return;
    }
    ForRows(y, strideY, width, height, [&](uint8_t* p, size_t n) { k.brightness(p, n, value); });
}

void AdjustContrast(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                    int height, int32_t value) {
    if (value == 0 || width <= 0 || height <= 0) return;
    ScalePlane(y, strideY, width, height, value, kLumaMax);
    // Every chroma sample once: the even luma positions cover all of them.
    const int cw = ChromaWidth(width), ch = ChromaHeight(height);
    ScalePlane(v, strideV, cw, ch, value, kChromaMax);
    ScalePlane(u, strideU, cw, ch, value, kChromaMax);
}

void AdjustSaturation(uint8_t*, uint8_t* u, uint8_t* v, int, int strideU, int strideV, int width, int height,
                      int32_t value) {
    if (value == 0 || width <= 0 || height <= 0) return;
    // Positive saturation counts three times.
    const int64_t factor = SaturationFactor(value);
    const int cw = ChromaWidth(width), ch = ChromaHeight(height);
    ScalePlane(v, strideV, cw, ch, factor, kChromaMax);
    ScalePlane(u, strideU, cw, ch, factor, kChromaMax);
}

void AdjustColor(YV12Picture* picture, int32_t brightness, int32_t contrast, int32_t saturation) {
    const int w = Width(picture), h = Height(picture);
    if (w <= 0 || h <= 0) return;
    uint8_t* y = PlaneY(picture);
    uint8_t* u = PlaneU(picture);
    uint8_t* v = PlaneV(picture);
    const int cw = ChromaWidth(w), ch = ChromaHeight(h);
    const PictureKernels& k = ActivePictureKernels();
    const int64_t factor = SaturationFactor(saturation);
    // Every step maps each sample on its own, so two steps on the same plane
    // can share one pass: the same bytes as the steps one after the other.
    const bool fuseLuma = brightness != 0 && contrast != 0 && FastFactor(contrast);
    const bool fuseChroma = contrast != 0 && saturation != 0 && FastFactor(contrast) && FastFactor(factor);
    if (&k == &kPictureReference || (!fuseLuma && !fuseChroma)) {
        AdjustBrightness(y, u, v, w, cw, cw, w, h, brightness);
        AdjustContrast(y, u, v, w, cw, cw, w, h, contrast);
        AdjustSaturation(y, u, v, w, cw, cw, w, h, saturation);
        return;
    }
    const size_t lumaSize = size_t(w) * size_t(h), chromaSize = size_t(cw) * size_t(ch);
    if (fuseLuma) {
        k.brightnessScale(y, lumaSize, brightness, contrast);
    } else {
        AdjustBrightness(y, u, v, w, cw, cw, w, h, brightness);
        if (contrast != 0) ScalePlane(y, w, w, h, contrast, kLumaMax);
    }
    if (fuseChroma) {
        k.scaleTwice(v, chromaSize, contrast, int32_t(factor));
        k.scaleTwice(u, chromaSize, contrast, int32_t(factor));
    } else {
        if (contrast != 0) {
            ScalePlane(v, cw, cw, ch, contrast, kChromaMax);
            ScalePlane(u, cw, cw, ch, contrast, kChromaMax);
        }
        AdjustSaturation(y, u, v, w, cw, cw, w, h, saturation);
    }
}

}  // namespace qz
