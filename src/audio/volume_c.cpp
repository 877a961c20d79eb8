// SPDX-License-Identifier: BSD-2-Clause
// Plain volume rows and the family's tables by level.
#include <algorithm>

#include "audio/volume_kernels.h"

namespace qz {
namespace {

// Products in 64 bits: the 32-bit results wherever those do not overflow.
inline int64_t ScaleSample(int64_t s, int32_t volume) { return (s * volume) / 100; }

KernelFamily<VolumeKernels> g_family{&kVolumeKernels_C, nullptr, QZ_AVX2_TABLE(kVolumeKernels_AVX2), nullptr,
                                     QZ_NEON_TABLE(kVolumeKernels_NEON)};
const KernelRegistration g_registration(g_family);

}  // namespace

void VolumeRow16_C(int16_t* samples, int32_t count, int32_t volume) {
    for (int32_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::clamp<int64_t>(ScaleSample(samples[i], volume), -32767, 32767));
}

void VolumeRow8_C(int8_t* samples, int32_t count, int32_t volume) {
    for (int32_t i = 0; i < count; ++i)
        samples[i] = int8_t(std::clamp<int64_t>(ScaleSample(samples[i], volume), -127, 127));
}

const VolumeKernels kVolumeKernels_C = {VolumeRow16_C, VolumeRow8_C};

const KernelFamily<VolumeKernels>& VolumeKernelFamily() { return g_family; }

}  // namespace qz
