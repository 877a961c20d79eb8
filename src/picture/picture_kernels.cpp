// The reference row kernels and the choice of table for this CPU.
#include "picture/picture_kernels.h"

#include <algorithm>
#include <atomic>

#include "interface/cpu.h"

namespace qz {
namespace {

inline uint8_t Clamp(int v, int lo, int hi) { return uint8_t(v < lo ? lo : v > hi ? hi : v); }

// 64 bits: any int32 b is accepted.
void BrightnessRef(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(std::clamp<int64_t>(int64_t(src[i]) + b, 16, 235));
}

// |k| <= kFastFactorLimit, so k * (C - 128) fits easily in 32 bits.
inline uint8_t Scaled(uint8_t c, int32_t k, int hi) { return Clamp(c + k * (c - 128) / 100, 16, hi); }

void ScaleRef(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    for (size_t i = 0; i < n; ++i) dst[i] = Scaled(src[i], k, hi);
}

void BrightnessScaleRef(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    BrightnessRef(dst, src, n, b);
    ScaleRef(dst, dst, n, c, 235);
}

void ScaleTwiceRef(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    ScaleRef(dst, src, n, k1, 240);
    ScaleRef(dst, dst, n, k2, 240);
}

void ThresholdRef(uint8_t* p, size_t n, uint8_t above, uint8_t rest) {
    for (size_t i = 0; i < n; ++i) p[i] = p[i] > 128 ? above : rest;
}

void InvertRef(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(256 - p[i]);
}

void EmbossRef(uint8_t* p, size_t n, size_t step) {
    for (size_t i = 0; i < n; ++i) {
        const int neighbour = i + step < n ? p[i + step] : 128;
        p[i] = Clamp(p[i] - neighbour + 128, 16, 235);
    }
}

void MirrorRef(uint8_t* p, size_t n) {
    for (size_t x = 0; x < n / 2; ++x) std::swap(p[x], p[n - 1 - x]);
}

inline uint8_t Mix(int s, int t, int a) { return uint8_t(s * a / 255 + t * (255 - a) / 255); }

void BlendLumaRef(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    for (size_t i = 0; i < n; ++i) t[i] = Mix(s[i], t[i], alpha[i] * opacity / 100);
}

void BlendChromaRef(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                    size_t n, int32_t opacity) {
    for (size_t i = 0; i < n; ++i) {
        const int a = alpha[2 * i] * opacity / 100;
        tu[i] = Mix(su[i], tu[i], a);
        tv[i] = Mix(sv[i], tv[i], a);
    }
}

// Relaxed atomic: re-pointing the table (tests, benchmarks) is not a data race.
std::atomic<const PictureKernels*> g_active{&kPictureReference};

void Select(KernelLevel level) {
    const PictureKernels* table = &kPictureReference;
#if defined(__x86_64__) || defined(__i386__)
    if (level >= KernelLevel::kAvx2)
        table = &kPictureAvx2;
    else if (level >= KernelLevel::kSse41)
        table = &kPictureSse41;
#endif
    g_active.store(table, std::memory_order_relaxed);
}

const KernelRegistration g_registration(Select);

}  // namespace

const PictureKernels kPictureReference = {BrightnessRef, ScaleRef,  BrightnessScaleRef, ScaleTwiceRef, ThresholdRef,
                                          InvertRef,     EmbossRef, MirrorRef,          BlendLumaRef,  BlendChromaRef};

const PictureKernels& ActivePictureKernels() { return *g_active.load(std::memory_order_relaxed); }

}  // namespace qz
