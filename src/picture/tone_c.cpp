// SPDX-License-Identifier: BSD-2-Clause
// Plain rows of the tone family (hue and gamma) and its tables by level.
#include "picture/tone_kernels.h"

#include <algorithm>

namespace qz {
namespace {

KernelFamily<ToneKernels> g_family{&kToneKernels_C, QZ_SSE41_TABLE(kToneKernels_SSE41),
                                   QZ_AVX2_TABLE(kToneKernels_AVX2), QZ_AVX512_TABLE(kToneKernels_AVX512),
                                   QZ_NEON_TABLE(kToneKernels_NEON), QZ_WASM_TABLE(kToneKernels_WASM)};
// Must stay below g_family: objects in one source file are initialised in order of definition.
const KernelRegistration g_registration(g_family);

}  // namespace

void HueRow_C(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c, int32_t s) {
    for (size_t i = 0; i < n; ++i) {
        // Both samples are read before either is written, so u and v may be the source rows, as
        // AdjustToneCopy passes them.
        const int32_t x = srcU[i] - 128, y = srcV[i] - 128;
        // Adding 16384, half of 2^15, rounds to nearest. At 45 degrees (c = s = 23170), x = 100
        // and y = 0 give 199 here and 57 for v; x = y = 127 would reach 308, hence the clamp.
        u[i] = uint8_t(std::clamp(128 + ((x * c + y * s + 16384) >> 15), 0, 255));
        v[i] = uint8_t(std::clamp(128 + ((-x * s + y * c + 16384) >> 15), 0, 255));
    }
}

void LookupRow_C(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    for (size_t i = 0; i < n; ++i) p[i] = table[src[i]];
}

const ToneKernels kToneKernels_C = {HueRow_C, LookupRow_C};

const KernelFamily<ToneKernels>& ToneKernelFamily() { return g_family; }

}  // namespace qz
