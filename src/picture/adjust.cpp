// Brightness, contrast and saturation on the studio-range planes of a YV12
// picture. Each step is one pass over the planes it changes.
#include "picture/adjust.h"

#include "interface/records.h"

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

void ScalePlane(uint8_t* plane, int stride, int width, int height, int64_t factor, int hi) {
    for (int r = 0; r < height; ++r) {
        uint8_t* row = plane + int64_t(r) * stride;
        for (int x = 0; x < width; ++x) row[x] = Scaled(row[x], factor, hi);
    }
}

}  // namespace

void AdjustBrightness(uint8_t* y, uint8_t*, uint8_t*, int strideY, int, int, int width, int height,
                      int32_t value) {
    if (value == 0) return;
    for (int r = 0; r < height; ++r) {
        uint8_t* row = y + int64_t(r) * strideY;
        for (int x = 0; x < width; ++x) row[x] = Clamp(int64_t(row[x]) + value, kLumaMin, kLumaMax);
    }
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
    const int64_t factor = value > 0 ? 3 * int64_t(value) : value;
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
    const int cw = ChromaWidth(w);
    AdjustBrightness(y, u, v, w, cw, cw, w, h, brightness);
    AdjustContrast(y, u, v, w, cw, cw, w, h, contrast);
    AdjustSaturation(y, u, v, w, cw, cw, w, h, saturation);
}

}  // namespace qz
