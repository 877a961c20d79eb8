// SPDX-License-Identifier: BSD-2-Clause
// Plain rows of the picture family and its tables by level.
#include "picture/picture_kernels.h"
#include "picture/sample_math.h"

#include <algorithm>

namespace qz {
namespace {

// |k| <= kFastFactorLimit, so k * (C - 128) fits easily in 32 bits.
inline uint8_t Scaled(uint8_t c, int32_t k, int hi) { return Clamp(c + k * (c - 128) / 100, 16, hi); }

KernelFamily<PictureKernels> g_family{&kPictureKernels_C, QZ_SSE41_TABLE(kPictureKernels_SSE41),
                                      QZ_AVX2_TABLE(kPictureKernels_AVX2), QZ_AVX512_TABLE(kPictureKernels_AVX512),
                                      QZ_NEON_TABLE(kPictureKernels_NEON), QZ_WASM_TABLE(kPictureKernels_WASM)};
const KernelRegistration g_registration(g_family);

}  // namespace

// 64 bits: any int32 b is accepted.
void BrightnessRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(std::clamp<int64_t>(int64_t(src[i]) + b, 16, 235));
}

void FactorRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    for (size_t i = 0; i < n; ++i) dst[i] = Scaled(src[i], k, hi);
}

void BrightnessFactorRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    BrightnessRow_C(dst, src, n, b);
    FactorRow_C(dst, dst, n, c, 235);
}

void FactorTwiceRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    FactorRow_C(dst, src, n, k1, 240);
    FactorRow_C(dst, dst, n, k2, 240);
}

void ThresholdRow_C(uint8_t* p, size_t n, uint8_t above, uint8_t rest) {
    for (size_t i = 0; i < n; ++i) p[i] = p[i] > 128 ? above : rest;
}

void InvertRow_C(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(256 - p[i]);
}

void EmbossRow_C(uint8_t* p, size_t n, size_t step) {
    for (size_t i = 0; i < n; ++i) {
        const int neighbour = i + step < n ? p[i + step] : 128;
        p[i] = Clamp(p[i] - neighbour + 128, 16, 235);
    }
}

void MirrorRow_C(uint8_t* p, size_t n) {
    for (size_t x = 0; x < n / 2; ++x) std::swap(p[x], p[n - 1 - x]);
}

void MirrorCopyRow_C(uint8_t* dst, const uint8_t* src, size_t n) {
    for (size_t x = 0; x < n; ++x) dst[x] = src[n - 1 - x];
}

void BlendLumaRow_C(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    for (size_t i = 0; i < n; ++i) t[i] = Mix(s[i], t[i], alpha[i] * opacity / 100);
}

void BlendChromaRow_C(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha, size_t n,
                      int32_t opacity) {
    for (size_t i = 0; i < n; ++i) {
        const int a = alpha[2 * i] * opacity / 100;
        tu[i] = Mix(su[i], tu[i], a);
        tv[i] = Mix(sv[i], tv[i], a);
    }
}

void BrightnessFullRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(std::clamp<int64_t>(int64_t(src[i]) + b, 0, 255));
}

void FactorFullRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t k) {
    for (size_t i = 0; i < n; ++i) dst[i] = Clamp(src[i] + k * (src[i] - 128) / 100, 0, 255);
}

void EmbossFullRow_C(uint8_t* p, size_t n, size_t step) {
    for (size_t i = 0; i < n; ++i) {
        const int neighbour = i + step < n ? p[i + step] : 128;
        p[i] = Clamp(p[i] - neighbour + 128, 0, 255);
    }
}

const PictureKernels kPictureKernels_C = {
    BrightnessRow_C,  FactorRow_C,      BrightnessFactorRow_C, FactorTwiceRow_C, ThresholdRow_C,
    InvertRow_C,      EmbossRow_C,      MirrorRow_C,           MirrorCopyRow_C,  BlendLumaRow_C,
    BlendChromaRow_C, BrightnessFullRow_C, FactorFullRow_C,    EmbossFullRow_C};

const KernelFamily<PictureKernels>& PictureKernelFamily() { return g_family; }

}  // namespace qz
