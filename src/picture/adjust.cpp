// Brightness, contrast and saturation on the studio-range planes of a YV12
// picture. Each step is one pass over the planes it changes.
#include "picture/adjust.h"

#include <cstring>

#include "interface/records.h"
#include "picture/picture_kernels.h"
#include "picture/sample_math.h"

namespace qz {
namespace {

constexpr int kLumaMin = 16;
constexpr int kLumaMax = 235;
constexpr int kChromaMin = 16;
constexpr int kChromaMax = 240;

// Settings are not range-checked by the exports, so products are formed in 64
// bits; for every setting whose 32-bit product fits the results are the same.
inline uint8_t Scaled(uint8_t sample, int64_t factor, int hi) {
    return Clamp(sample + factor * (int(sample) - 128) / 100, kChromaMin, hi);
}

void ScaleRowReference(uint8_t* row, size_t n, int64_t factor, int hi) {
    for (size_t x = 0; x < n; ++x) row[x] = Scaled(row[x], factor, hi);
}

void ScalePlaneReference(uint8_t* plane, int stride, int width, int height, int64_t factor, int hi) {
    for (int r = 0; r < height; ++r) ScaleRowReference(plane + int64_t(r) * stride, size_t(width), factor, hi);
}

void BrightnessPlaneReference(uint8_t* plane, int stride, int width, int height, int32_t value) {
    for (int r = 0; r < height; ++r) {
        uint8_t* row = plane + int64_t(r) * stride;
        for (int x = 0; x < width; ++x) row[x] = Clamp(int64_t(row[x]) + value, kLumaMin, kLumaMax);
    }
}

inline bool FastFactor(int64_t factor) { return factor >= -kFastFactorLimit && factor <= kFastFactorLimit; }

inline int64_t SaturationFactor(int32_t value) { return value > 0 ? 3 * int64_t(value) : value; }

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

// One scale step over n samples from src (dst itself, or a separate run) to
// dst; factors beyond the vector kernels' range take the 64-bit reference.
void ScaleRun(const PictureKernels& k, uint8_t* dst, const uint8_t* src, size_t n, int64_t factor, int hi) {
    if (FastFactor(factor)) {
        k.scale(dst, src, n, int32_t(factor), hi);
        return;
    }
    if (dst != src) std::memcpy(dst, src, n);
    ScaleRowReference(dst, n, factor, hi);
}

void ScalePlane(uint8_t* plane, int stride, int width, int height, int64_t factor, int hi) {
    const PictureKernels& k = ActivePictureKernels();
    if (PictureKernelFamily().AtReference()) {
        ScalePlaneReference(plane, stride, width, height, factor, hi);
        return;
    }
    ForRows(plane, stride, width, height, [&](uint8_t* p, size_t n) { ScaleRun(k, p, p, n, factor, hi); });
}

// Every step maps each sample on its own, so the steps of one plane can share
// a pass: the same bytes as the steps one after the other. src is dst for an
// in-place picture.
void LumaSteps(const PictureKernels& k, uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    if (b != 0 && c != 0 && FastFactor(c)) {
        k.brightnessScale(dst, src, n, b, c);
        return;
    }
    const uint8_t* from = src;
    if (b != 0) {
        k.brightness(dst, from, n, b);
        from = dst;
    }
    if (c != 0) {
        ScaleRun(k, dst, from, n, c, kLumaMax);
        from = dst;
    }
    if (from != dst) std::memcpy(dst, from, n);
}

void ChromaSteps(const PictureKernels& k, uint8_t* dst, const uint8_t* src, size_t n, int32_t c, int64_t s) {
    if (c != 0 && s != 0 && FastFactor(c) && FastFactor(s)) {
        k.scaleTwice(dst, src, n, c, int32_t(s));
        return;
    }
    const uint8_t* from = src;
    if (c != 0) {
        ScaleRun(k, dst, from, n, c, kChromaMax);
        from = dst;
    }
    if (s != 0) {
        ScaleRun(k, dst, from, n, s, kChromaMax);
        from = dst;
    }
    if (from != dst) std::memcpy(dst, from, n);
}

}  // namespace

void AdjustBrightness(uint8_t* y, uint8_t*, uint8_t*, int strideY, int, int, int width, int height,
                      int32_t value) {
    if (value == 0) return;
    const PictureKernels& k = ActivePictureKernels();
    if (PictureKernelFamily().AtReference()) {
        BrightnessPlaneReference(y, strideY, width, height, value);
        return;
    }
    ForRows(y, strideY, width, height, [&](uint8_t* p, size_t n) { k.brightness(p, p, n, value); });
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
    if (w <= 0 || h <= 0) return;  // a picture without samples: nothing to do
    uint8_t* y = PlaneY(picture);
    uint8_t* u = PlaneU(picture);
    uint8_t* v = PlaneV(picture);
    const int cw = ChromaWidth(w);
    const PictureKernels& k = ActivePictureKernels();
    if (PictureKernelFamily().AtReference()) {
        AdjustBrightness(y, u, v, w, cw, cw, w, h, brightness);
        AdjustContrast(y, u, v, w, cw, cw, w, h, contrast);
        AdjustSaturation(y, u, v, w, cw, cw, w, h, saturation);
        return;
    }
    const size_t chroma = size_t(ChromaSize(w, h));
    const int64_t factor = SaturationFactor(saturation);
    LumaSteps(k, y, y, size_t(w) * size_t(h), brightness, contrast);
    if (contrast != 0 || saturation != 0) {
        ChromaSteps(k, v, v, chroma, contrast, factor);
        ChromaSteps(k, u, u, chroma, contrast, factor);
    }
}

void AdjustColorCopy(YV12Picture* dst, const YV12Picture* src, int32_t brightness, int32_t contrast,
                     int32_t saturation) {
    const int w = Width(src), h = Height(src);
    if (w <= 0 || h <= 0) return;
    const size_t luma = size_t(w) * size_t(h), chroma = size_t(ChromaSize(w, h));
    const PictureKernels& k = ActivePictureKernels();
    if (PictureKernelFamily().AtReference()) {
        std::memcpy(PlaneY(dst), PlaneY(src), luma + 2 * chroma);
        AdjustColor(dst, brightness, contrast, saturation);
        return;
    }
    const int64_t factor = SaturationFactor(saturation);
    LumaSteps(k, PlaneY(dst), PlaneY(src), luma, brightness, contrast);
    ChromaSteps(k, PlaneV(dst), PlaneV(src), chroma, contrast, factor);
    ChromaSteps(k, PlaneU(dst), PlaneU(src), chroma, contrast, factor);
}

}  // namespace qz
