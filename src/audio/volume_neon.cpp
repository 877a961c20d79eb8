// SPDX-License-Identifier: BSD-2-Clause
// NEON volume rows: 16 samples a step in 32-bit lanes, exact for
// |volume| <= kFastVolumeLimit (the caller checks), the tail by the C row.
//
// For |volume| <= 65535 every product p = s x volume fits 32 bits, and the
// truncating division by 100 is ((p x 1374389535) >> 37) - (p >> 31),
// 1374389535 = ceil(2^37 / 100) (see volume_avx2.cpp). The doubling
// multiply-high gives (2 p m) >> 32 = floor(p m / 2^31) (it saturates only
// for two operands of -2^31, and m is positive), and a further arithmetic
// shift by 6 is the floor by 2^37.
#include <arm_neon.h>

#include "audio/volume_kernels.h"

namespace qz {
namespace {

inline int32x4_t Quot100(int32x4_t p) {
    const int32x4_t high = vshrq_n_s32(vqdmulhq_s32(p, vdupq_n_s32(1374389535)), 6);
    return vsubq_s32(high, vshrq_n_s32(p, 31));
}

inline int32x4_t Scaled(int32x4_t s, int32x4_t volume, int32x4_t lo, int32x4_t hi) {
    return vmaxq_s32(vminq_s32(Quot100(vmulq_s32(s, volume)), hi), lo);
}

// Eight 16-bit samples scaled and clamped, back in 16 bits.
inline int16x8_t Scaled8(int16x8_t s, int32x4_t volume, int32x4_t lo, int32x4_t hi) {
    const int32x4_t a = Scaled(vmovl_s16(vget_low_s16(s)), volume, lo, hi);
    const int32x4_t b = Scaled(vmovl_high_s16(s), volume, lo, hi);
    return vcombine_s16(vmovn_s32(a), vmovn_s32(b));
}

}  // namespace

void VolumeRow16_NEON(int16_t* samples, int32_t count, int32_t volume) {
    const int32x4_t vol = vdupq_n_s32(volume), lo = vdupq_n_s32(-32767), hi = vdupq_n_s32(32767);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const int16x8_t a = Scaled8(vld1q_s16(samples + i), vol, lo, hi);
        const int16x8_t b = Scaled8(vld1q_s16(samples + i + 8), vol, lo, hi);
        vst1q_s16(samples + i, a);
        vst1q_s16(samples + i + 8, b);
    }
    VolumeRow16_C(samples + i, count - i, volume);
}

void VolumeRow8_NEON(int8_t* samples, int32_t count, int32_t volume) {
    const int32x4_t vol = vdupq_n_s32(volume), lo = vdupq_n_s32(-127), hi = vdupq_n_s32(127);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const int8x16_t s = vld1q_s8(samples + i);
        const int16x8_t a = Scaled8(vmovl_s8(vget_low_s8(s)), vol, lo, hi);
        const int16x8_t b = Scaled8(vmovl_high_s8(s), vol, lo, hi);
        vst1q_s8(samples + i, vcombine_s8(vmovn_s16(a), vmovn_s16(b)));
    }
    VolumeRow8_C(samples + i, count - i, volume);
}

const VolumeKernels kVolumeKernels_NEON = {VolumeRow16_NEON, VolumeRow8_NEON};

}  // namespace qz
