// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the volume steps, one table per instruction set. The C rows
// are the plain loops with 64-bit products and take any volume; the vector
// rows are exact for |volume| <= kFastVolumeLimit, which the caller checks.
#pragma once

#include <cstdint>

#include "interface/cpu.h"

namespace qz {

// Every product s x volume of a 16-bit sample fits 32 bits up to this.
constexpr int32_t kFastVolumeLimit = 65535;

// samples[i] = clamp(samples[i] * volume / 100, -32767, 32767), in place.
using VolumeRow16Fn = void (*)(int16_t* samples, int32_t count, int32_t volume);
// samples[i] = clamp(samples[i] * volume / 100, -127, 127), in place.
using VolumeRow8Fn = void (*)(int8_t* samples, int32_t count, int32_t volume);

struct VolumeKernels {
    VolumeRow16Fn scale16;
    VolumeRow8Fn scale8;
};

void VolumeRow16_C(int16_t* samples, int32_t count, int32_t volume);
void VolumeRow8_C(int8_t* samples, int32_t count, int32_t volume);
// No SSE4.1 rows: at that level the C rows run.
void VolumeRow16_AVX2(int16_t* samples, int32_t count, int32_t volume);
void VolumeRow8_AVX2(int8_t* samples, int32_t count, int32_t volume);
void VolumeRow16_NEON(int16_t* samples, int32_t count, int32_t volume);
void VolumeRow8_NEON(int8_t* samples, int32_t count, int32_t volume);

extern const VolumeKernels kVolumeKernels_C;
extern const VolumeKernels kVolumeKernels_AVX2;
extern const VolumeKernels kVolumeKernels_NEON;

const KernelFamily<VolumeKernels>& VolumeKernelFamily();

}  // namespace qz
