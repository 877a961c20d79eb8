// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the hue turn and the gamma table, with one table per
// instruction set. Every table gives the C rows' bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/cpu.h"

namespace qz {

struct ToneKernels {
    // n samples of srcU (Cb) and srcV (Cr) into u and v, with x = srcU - 128,
    // y = srcV - 128 (in place when the sources are u and v themselves; no
    // other overlap):
    // U = clamp(128 + ((x * c + y * s + 16384) >> 15), 0, 255),
    // V = clamp(128 + ((-x * s + y * c + 16384) >> 15), 0, 255).
    // The vector rows take c in -32768..32767 and s in -32767..32767 (16-bit
    // terms); the C row any c, s of magnitude up to 32768.
    void (*hue)(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c, int32_t s);
    // p[i] = table[src[i]] for n samples (in place when src is p; no other
    // overlap); table has 256 entries.
    void (*lookup)(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table);
};

void HueRow_C(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
              int32_t s);
void LookupRow_C(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table);
void HueRow_SSE41(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
              int32_t s);
void LookupRow_SSE41(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table);
void HueRow_AVX2(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
              int32_t s);
void LookupRow_AVX2(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table);
void HueRow_AVX512(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
              int32_t s);
void LookupRow_AVX512(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table);
void HueRow_NEON(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
              int32_t s);
void LookupRow_NEON(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table);
void HueRow_WASM(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
              int32_t s);
void LookupRow_WASM(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table);

extern const ToneKernels kToneKernels_C;
extern const ToneKernels kToneKernels_SSE41;
extern const ToneKernels kToneKernels_AVX2;
extern const ToneKernels kToneKernels_AVX512;
extern const ToneKernels kToneKernels_NEON;
extern const ToneKernels kToneKernels_WASM;

const KernelFamily<ToneKernels>& ToneKernelFamily();
inline const ToneKernels& ActiveToneKernels() { return ToneKernelFamily().Active(); }

}  // namespace qz
