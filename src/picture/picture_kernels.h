// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the picture operations (adjustments, filters, flips and
// the blend), with one table per instruction set. The C rows are the plain
// per-sample formulas; every other table must give the same bytes for every
// input it accepts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/cpu.h"

namespace qz {

// |factor| up to this is handled by the vector kernels: with d = C - 128 in
// -128..127 the product factor * d, after the saturating clamp of d described
// in picture_simd_body.h, stays within 16 bits. Larger factors use the
// reference kernel.
constexpr int32_t kFastFactorLimit = 7000;

struct PictureKernels {
    // The adjustment kernels read n samples from src and write them to dst,
    // which is either src itself or a row that does not overlap it.
    // clamp(Y + b, 16, 235); any b.
    void (*brightness)(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
    // clamp(C + (k * (C - 128)) / 100, 16, hi); |k| <= kFastFactorLimit.
    void (*scale)(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi);
    // brightness(b) then scale(c, 235) on luma; |c| <= kFastFactorLimit.
    void (*brightnessScale)(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c);
    // scale(k1, 240) then scale(k2, 240) on chroma; both within the limit.
    void (*scaleTwice)(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2);
    // Y > 128 ? above : rest.
    void (*threshold)(uint8_t* p, size_t n, uint8_t above, uint8_t rest);
    // c -> (256 - c) mod 256.
    void (*invert)(uint8_t* p, size_t n);
    // In place, in raster order: Y[i] = clamp(Y[i] - N + 128, 16, 235) with
    // N = Y[i + step] inside the n samples, 128 past them.
    void (*emboss)(uint8_t* p, size_t n, size_t step);
    // Reverses the n samples of a row.
    void (*mirror)(uint8_t* p, size_t n);
    // dst[i] = src[n - 1 - i]; dst and src do not overlap.
    void (*mirrorCopy)(uint8_t* dst, const uint8_t* src, size_t n);
    // One row of the blend: t[c] = mix(s[c], t[c], a(alpha[c])) for n samples,
    // a = alpha * opacity / 100 with opacity in 0..100.
    void (*blendLuma)(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity);
    // The chroma of one row: n samples of tu/tv mixed with su/sv, the weight of
    // sample k taken from alpha[2 * k].
    void (*blendChroma)(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                        size_t n, int32_t opacity);
    // The full-range forms, clamped to 0..255: clamp(Y + b, 0, 255), any b;
    // clamp(C + (k * (C - 128)) / 100, 0, 255), |k| <= kFastFactorLimit; the
    // emboss of emboss above.
    void (*brightnessFull)(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
    void (*scaleFull)(uint8_t* dst, const uint8_t* src, size_t n, int32_t k);
    void (*embossFull)(uint8_t* p, size_t n, size_t step);
};

void BrightnessRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi);
void BrightnessFactorRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c);
void FactorTwiceRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2);
void ThresholdRow_C(uint8_t* p, size_t n, uint8_t above, uint8_t rest);
void InvertRow_C(uint8_t* p, size_t n);
void EmbossRow_C(uint8_t* p, size_t n, size_t step);
void MirrorRow_C(uint8_t* p, size_t n);
void MirrorCopyRow_C(uint8_t* dst, const uint8_t* src, size_t n);
void BlendLumaRow_C(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity);
void BlendChromaRow_C(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha, size_t n,
                      int32_t opacity);
void BrightnessFullRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorFullRow_C(uint8_t* dst, const uint8_t* src, size_t n, int32_t k);
void EmbossFullRow_C(uint8_t* p, size_t n, size_t step);

void BrightnessRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi);
void BrightnessFactorRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c);
void FactorTwiceRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2);
void ThresholdRow_SSE41(uint8_t* p, size_t n, uint8_t above, uint8_t rest);
void InvertRow_SSE41(uint8_t* p, size_t n);
void EmbossRow_SSE41(uint8_t* p, size_t n, size_t step);
void MirrorRow_SSE41(uint8_t* p, size_t n);
void MirrorCopyRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n);
void BlendLumaRow_SSE41(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity);
void BlendChromaRow_SSE41(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                          size_t n, int32_t opacity);
void BrightnessFullRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorFullRow_SSE41(uint8_t* dst, const uint8_t* src, size_t n, int32_t k);
void EmbossFullRow_SSE41(uint8_t* p, size_t n, size_t step);

void BrightnessRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi);
void BrightnessFactorRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c);
void FactorTwiceRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2);
void ThresholdRow_AVX2(uint8_t* p, size_t n, uint8_t above, uint8_t rest);
void InvertRow_AVX2(uint8_t* p, size_t n);
void EmbossRow_AVX2(uint8_t* p, size_t n, size_t step);
void MirrorRow_AVX2(uint8_t* p, size_t n);
void MirrorCopyRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n);
void BlendLumaRow_AVX2(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity);
void BlendChromaRow_AVX2(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha, size_t n,
                         int32_t opacity);
void BrightnessFullRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorFullRow_AVX2(uint8_t* dst, const uint8_t* src, size_t n, int32_t k);
void EmbossFullRow_AVX2(uint8_t* p, size_t n, size_t step);

void BrightnessRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi);
void BrightnessFactorRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c);
void FactorTwiceRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2);
void ThresholdRow_AVX512(uint8_t* p, size_t n, uint8_t above, uint8_t rest);
void InvertRow_AVX512(uint8_t* p, size_t n);
void EmbossRow_AVX512(uint8_t* p, size_t n, size_t step);
void MirrorRow_AVX512(uint8_t* p, size_t n);
void MirrorCopyRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n);
void BlendLumaRow_AVX512(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity);
void BlendChromaRow_AVX512(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                           size_t n, int32_t opacity);
void BrightnessFullRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorFullRow_AVX512(uint8_t* dst, const uint8_t* src, size_t n, int32_t k);
void EmbossFullRow_AVX512(uint8_t* p, size_t n, size_t step);

void BrightnessRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi);
void BrightnessFactorRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c);
void FactorTwiceRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2);
void ThresholdRow_NEON(uint8_t* p, size_t n, uint8_t above, uint8_t rest);
void InvertRow_NEON(uint8_t* p, size_t n);
void EmbossRow_NEON(uint8_t* p, size_t n, size_t step);
void MirrorRow_NEON(uint8_t* p, size_t n);
void MirrorCopyRow_NEON(uint8_t* dst, const uint8_t* src, size_t n);
void BlendLumaRow_NEON(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity);
void BlendChromaRow_NEON(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                         size_t n, int32_t opacity);
void BrightnessFullRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorFullRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t k);
void EmbossFullRow_NEON(uint8_t* p, size_t n, size_t step);

void BrightnessRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi);
void BrightnessFactorRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c);
void FactorTwiceRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2);
void ThresholdRow_WASM(uint8_t* p, size_t n, uint8_t above, uint8_t rest);
void InvertRow_WASM(uint8_t* p, size_t n);
void EmbossRow_WASM(uint8_t* p, size_t n, size_t step);
void MirrorRow_WASM(uint8_t* p, size_t n);
void MirrorCopyRow_WASM(uint8_t* dst, const uint8_t* src, size_t n);
void BlendLumaRow_WASM(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity);
void BlendChromaRow_WASM(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                         size_t n, int32_t opacity);
void BrightnessFullRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t b);
void FactorFullRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t k);
void EmbossFullRow_WASM(uint8_t* p, size_t n, size_t step);

extern const PictureKernels kPictureKernels_C;
extern const PictureKernels kPictureKernels_SSE41;
extern const PictureKernels kPictureKernels_AVX2;
extern const PictureKernels kPictureKernels_AVX512;
extern const PictureKernels kPictureKernels_NEON;
extern const PictureKernels kPictureKernels_WASM;

// At the reference level adjust.cpp and blend.cpp take their whole-plane
// reference loops, which read like the definition and accept any value.
const KernelFamily<PictureKernels>& PictureKernelFamily();
inline const PictureKernels& ActivePictureKernels() { return PictureKernelFamily().Active(); }

}  // namespace qz
