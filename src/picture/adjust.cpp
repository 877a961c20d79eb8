// SPDX-License-Identifier: BSD-2-Clause
// Brightness, contrast and saturation on the studio-range planes of a YV12
// picture. Each step is one pass over the planes it changes.
#include "picture/adjust.h"

#include <cstring>

#include "interface/records.h"
#include "picture/picture_kernels.h"
#include "picture/sample_math.h"

namespace qz {
namespace {

// The clamps of each range: studio (the defined ones) or full.
struct Limits {
    int lumaMin, lumaMax, chromaMin, chromaMax;
    bool full;
};
constexpr Limits kStudioLimits = {16, 235, 16, 240, false};
constexpr Limits kFullLimits = {0, 255, 0, 255, true};
inline const Limits& LimitsOf(SampleRange range) { return range == SampleRange::kFull ? kFullLimits : kStudioLimits; }

// Settings are not range-checked by the exports, so products are formed in 64
// bits; for every setting whose 32-bit product fits the results are the same.
inline uint8_t Scaled(uint8_t sample, int64_t factor, int lo, int hi) {
    return Clamp(sample + factor * (int(sample) - 128) / 100, lo, hi);
}

void ScaleRowReference(uint8_t* row, size_t n, int64_t factor, int lo, int hi) {
    for (size_t x = 0; x < n; ++x) row[x] = Scaled(row[x], factor, lo, hi);
}

void ScalePlaneReference(uint8_t* plane, int stride, int width, int height, int64_t factor, int lo, int hi) {
    for (int r = 0; r < height; ++r) ScaleRowReference(plane + int64_t(r) * stride, size_t(width), factor, lo, hi);
}

void BrightnessPlaneReference(uint8_t* plane, int stride, int width, int height, int32_t value, const Limits& l) {
    for (int r = 0; r < height; ++r) {
        uint8_t* row = plane + int64_t(r) * stride;
        for (int x = 0; x < width; ++x) row[x] = Clamp(int64_t(row[x]) + value, l.lumaMin, l.lumaMax);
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
// dst, clamped to lo..hi (16..hi, or 0..255); factors beyond the vector
// kernels' range take the 64-bit reference.
void ScaleRun(const PictureKernels& k, uint8_t* dst, const uint8_t* src, size_t n, int64_t factor, int lo, int hi) {
    if (FastFactor(factor)) {
        if (lo == 0)
            k.scaleFull(dst, src, n, int32_t(factor));
        else
            k.scale(dst, src, n, int32_t(factor), hi);
        return;
    }
    if (dst != src) std::memcpy(dst, src, n);
    ScaleRowReference(dst, n, factor, lo, hi);
}

void ScalePlane(uint8_t* plane, int stride, int width, int height, int64_t factor, int lo, int hi) {
    const PictureKernels& k = ActivePictureKernels();
    if (PictureKernelFamily().AtReference()) {
        ScalePlaneReference(plane, stride, width, height, factor, lo, hi);
        return;
    }
    ForRows(plane, stride, width, height, [&](uint8_t* p, size_t n) { ScaleRun(k, p, p, n, factor, lo, hi); });
}

// Every step maps each sample on its own, so the steps of one plane can share
// a pass: the same bytes as the steps one after the other. src is dst for an
// in-place picture.
void LumaSteps(const PictureKernels& k, uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c,
               const Limits& l) {
    if (!l.full && b != 0 && c != 0 && FastFactor(c)) {
        k.brightnessScale(dst, src, n, b, c);
        return;
    }
    const uint8_t* from = src;
    if (b != 0) {
        if (l.full)
            k.brightnessFull(dst, from, n, b);
        else
            k.brightness(dst, from, n, b);
        from = dst;
    }
    if (c != 0) {
        ScaleRun(k, dst, from, n, c, l.lumaMin, l.lumaMax);
        from = dst;
    }
    if (from != dst) std::memcpy(dst, from, n);
}

void ChromaSteps(const PictureKernels& k, uint8_t* dst, const uint8_t* src, size_t n, int32_t c, int64_t s,
                 const Limits& l) {
    if (!l.full && c != 0 && s != 0 && FastFactor(c) && FastFactor(s)) {
        k.scaleTwice(dst, src, n, c, int32_t(s));
        return;
    }
    const uint8_t* from = src;
    if (c != 0) {
        ScaleRun(k, dst, from, n, c, l.chromaMin, l.chromaMax);
        from = dst;
    }
    if (s != 0) {
        ScaleRun(k, dst, from, n, s, l.chromaMin, l.chromaMax);
        from = dst;
    }
    if (from != dst) std::memcpy(dst, from, n);
}

}  // namespace

void AdjustBrightness(uint8_t* y, uint8_t*, uint8_t*, int strideY, int, int, int width, int height,
                      int32_t value, SampleRange range) {
    if (value == 0) return;
    const PictureKernels& k = ActivePictureKernels();
    const Limits& l = LimitsOf(range);
    if (PictureKernelFamily().AtReference()) {
        BrightnessPlaneReference(y, strideY, width, height, value, l);
        return;
    }
    ForRows(y, strideY, width, height, [&](uint8_t* p, size_t n) {
        if (l.full)
            k.brightnessFull(p, p, n, value);
        else
            k.brightness(p, p, n, value);
    });
}

void AdjustContrast(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                    int height, int32_t value, SampleRange range) {
    if (value == 0 || width <= 0 || height <= 0) return;
    const Limits& l = LimitsOf(range);
    ScalePlane(y, strideY, width, height, value, l.lumaMin, l.lumaMax);
    // Every chroma sample once: the even luma positions cover all of them.
    const int cw = ChromaWidth(width), ch = ChromaHeight(height);
    ScalePlane(v, strideV, cw, ch, value, l.chromaMin, l.chromaMax);
    ScalePlane(u, strideU, cw, ch, value, l.chromaMin, l.chromaMax);
}

void AdjustSaturation(uint8_t*, uint8_t* u, uint8_t* v, int, int strideU, int strideV, int width, int height,
                      int32_t value, SampleRange range) {
    if (value == 0 || width <= 0 || height <= 0) return;
    const Limits& l = LimitsOf(range);
    // Positive saturation counts three times.
    const int64_t factor = SaturationFactor(value);
    const int cw = ChromaWidth(width), ch = ChromaHeight(height);
    ScalePlane(v, strideV, cw, ch, factor, l.chromaMin, l.chromaMax);
    ScalePlane(u, strideU, cw, ch, factor, l.chromaMin, l.chromaMax);
}

void AdjustBrightness(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value) {
    AdjustBrightness(y, u, v, strideY, strideU, strideV, width, height, value, SampleRange::kStudio);
}

void AdjustContrast(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                    int height, int32_t value) {
    AdjustContrast(y, u, v, strideY, strideU, strideV, width, height, value, SampleRange::kStudio);
}

void AdjustSaturation(uint8_t* y, uint8_t* u, uint8_t* v, int strideY, int strideU, int strideV, int width,
                      int height, int32_t value) {
    AdjustSaturation(y, u, v, strideY, strideU, strideV, width, height, value, SampleRange::kStudio);
}

// Rows of width samples of two planes with their strides, one run when both
// are contiguous.
template <class Fn>
void ForRowPairs(uint8_t* dst, int64_t dstStride, const uint8_t* src, int64_t srcStride, int width, int height,
                 Fn fn) {
    if (width <= 0 || height <= 0) return;
    if (dstStride == width && srcStride == width) {
        fn(dst, src, size_t(width) * size_t(height));
        return;
    }
    for (int r = 0; r < height; ++r) fn(dst + r * dstStride, src + r * srcStride, size_t(width));
}

void AdjustColor(const PictureView& p, int32_t brightness, int32_t contrast, int32_t saturation, SampleRange range) {
    if (p.empty()) return;  // a picture without samples: nothing to do
    if (PictureKernelFamily().AtReference()) {
        const int ys = int(p.yStride), us = int(p.uStride), vs = int(p.vStride);
        AdjustBrightness(p.y, p.u, p.v, ys, us, vs, p.w, p.h, brightness, range);
        AdjustContrast(p.y, p.u, p.v, ys, us, vs, p.w, p.h, contrast, range);
        AdjustSaturation(p.y, p.u, p.v, ys, us, vs, p.w, p.h, saturation, range);
        return;
    }
    AdjustColorCopy(p, p, brightness, contrast, saturation, range);
}

void AdjustColor(YV12Picture* picture, int32_t brightness, int32_t contrast, int32_t saturation, SampleRange range) {
    AdjustColor(ViewOf(picture), brightness, contrast, saturation, range);
}

void AdjustLumaRow(uint8_t* row, size_t n, int32_t brightness, int32_t contrast, SampleRange range) {
    const Limits& l = LimitsOf(range);
    if (PictureKernelFamily().AtReference()) {
        AdjustBrightness(row, nullptr, nullptr, int(n), 0, 0, int(n), 1, brightness, range);
        if (contrast != 0) ScalePlaneReference(row, int(n), int(n), 1, contrast, l.lumaMin, l.lumaMax);
        return;
    }
    LumaSteps(ActivePictureKernels(), row, row, n, brightness, contrast, l);
}

void AdjustChromaRow(uint8_t* row, size_t n, int32_t contrast, int32_t saturation, SampleRange range) {
    const Limits& l = LimitsOf(range);
    if (PictureKernelFamily().AtReference()) {
        if (contrast != 0) ScalePlaneReference(row, int(n), int(n), 1, contrast, l.chromaMin, l.chromaMax);
        if (saturation != 0)
            ScalePlaneReference(row, int(n), int(n), 1, SaturationFactor(saturation), l.chromaMin, l.chromaMax);
        return;
    }
    ChromaSteps(ActivePictureKernels(), row, row, n, contrast, SaturationFactor(saturation), l);
}

void AdjustColorPlanes(const PictureView& p, int32_t brightness, int32_t contrast, int32_t saturation, bool y,
                       bool u, bool v, SampleRange range) {
    if (p.empty()) return;
    const int cw = p.cw(), ch = p.ch();
    for (int r = 0; y && r < p.h; ++r) AdjustLumaRow(p.y + r * p.yStride, size_t(p.w), brightness, contrast, range);
    if (contrast == 0 && saturation == 0) return;
    for (int r = 0; v && r < ch; ++r) AdjustChromaRow(p.v + r * p.vStride, size_t(cw), contrast, saturation, range);
    for (int r = 0; u && r < ch; ++r) AdjustChromaRow(p.u + r * p.uStride, size_t(cw), contrast, saturation, range);
}

void AdjustColorCopy(const PictureView& dst, const PictureView& src, int32_t brightness, int32_t contrast,
                     int32_t saturation, SampleRange range) {
    if (src.empty()) return;
    const PictureKernels& k = ActivePictureKernels();
    if (PictureKernelFamily().AtReference()) {
        if (dst.y != src.y) CopyPlanes(dst, src);
        AdjustColor(dst, brightness, contrast, saturation, range);
        return;
    }
    const Limits& l = LimitsOf(range);
    const int64_t factor = SaturationFactor(saturation);
    const int w = src.w, h = src.h, cw = src.cw(), ch = src.ch();
    ForRowPairs(dst.y, dst.yStride, src.y, src.yStride, w, h,
                [&](uint8_t* d, const uint8_t* s, size_t n) { LumaSteps(k, d, s, n, brightness, contrast, l); });
    if (contrast == 0 && saturation == 0 && dst.u == src.u && dst.v == src.v) return;  // chroma unchanged in place
    ForRowPairs(dst.v, dst.vStride, src.v, src.vStride, cw, ch,
                [&](uint8_t* d, const uint8_t* s, size_t n) { ChromaSteps(k, d, s, n, contrast, factor, l); });
    ForRowPairs(dst.u, dst.uStride, src.u, src.uStride, cw, ch,
                [&](uint8_t* d, const uint8_t* s, size_t n) { ChromaSteps(k, d, s, n, contrast, factor, l); });
}

void AdjustColorCopy(YV12Picture* dst, const YV12Picture* src, int32_t brightness, int32_t contrast,
                     int32_t saturation, SampleRange range) {
    PictureView d = ViewOf(src);  // dst has src's size; its own header is not read
    const PictureView s = ViewOf(src);
    d.y = PlaneY(dst);
    d.u = d.y + (s.u - s.y);
    d.v = d.y + (s.v - s.y);
    AdjustColorCopy(d, s, brightness, contrast, saturation, range);
}

void CopyPlanes(const PictureView& dst, const PictureView& src) {
    if (src.empty()) return;
    auto copy = [](uint8_t* d, int64_t ds, const uint8_t* s, int64_t ss, int w, int h) {
        ForRowPairs(d, ds, s, ss, w, h, [](uint8_t* to, const uint8_t* from, size_t n) { std::memcpy(to, from, n); });
    };
    copy(dst.y, dst.yStride, src.y, src.yStride, src.w, src.h);
    copy(dst.u, dst.uStride, src.u, src.uStride, src.cw(), src.ch());
    copy(dst.v, dst.vStride, src.v, src.vStride, src.cw(), src.ch());
}

}  // namespace qz
