// SPDX-License-Identifier: BSD-2-Clause
// NEON rows of the plane scaler (8 columns a vector, 16 a blend step).
//
// The filter step h = s0 + ((16 * (s1 - s0)) * w >> 16) is taken as the
// doubling multiply-high of 8 * (s1 - s0) by w: (2 * 8 * d * w) >> 16 is the
// same floor, and it never saturates (|8 * d| <= 2040, 0 <= w <= 4096). The
// blend of two filtered rows is the same step on 16-bit samples.
#include <arm_neon.h>

#include <cstring>

#include "scale/plane_kernels.h"

namespace qz {
namespace {

// pairs holds (row[i0], row[i1]) of 8 columns, low byte first.
inline int16x8_t FilterPairs(uint8x16_t pairs, const int16_t* w) {
    const uint16x8_t p = vreinterpretq_u16_u8(pairs);
    const int16x8_t s0 = vreinterpretq_s16_u16(vandq_u16(p, vdupq_n_u16(0x00FF)));
    const int16x8_t s1 = vreinterpretq_s16_u16(vshrq_n_u16(p, 8));
    const int16x8_t d8 = vshlq_n_s16(vsubq_s16(s1, s0), 3);
    return vaddq_s16(s0, vqdmulhq_s16(d8, vld1q_s16(w)));
}

// Eight blended samples as bytes (they lie between two bytes: no clamp acts).
inline uint8x8_t Blend8(const int16_t* h0, const int16_t* h1, int16x8_t wy) {
    const int16x8_t a = vld1q_s16(h0), b = vld1q_s16(h1);
    return vqmovun_s16(vaddq_s16(a, vqdmulhq_s16(vshlq_n_s16(vsubq_s16(b, a), 3), wy)));
}

// Four bytes at any alignment, for a lane.
inline uint32_t Load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// Table lookups give 0 for the 0x80 bytes of the masks, as the x86 shuffles do.
void ScaleFilterRowShuffle_NEON(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int groups = t.padded / 8;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < groups; ++g) {
        const uint8x16_t pairs = vqtbl1q_u8(vld1q_u8(row + base[g]), vld1q_u8(mask + 16 * g));
        vst1q_s16(out + 8 * g, FilterPairs(pairs, w + 8 * g));
    }
}

// Two windows of 4 columns each per 8 columns, merged by OR (other bytes look up 0).
void ScaleFilterRowShuffle2_NEON(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 16;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < blocks; ++g)
        for (int h = 0; h < 2; ++h) {
            const uint8x16_t a = vqtbl1q_u8(vld1q_u8(row + base[4 * g + h]), vld1q_u8(mask + 64 * g + 16 * h));
            const uint8x16_t b =
                vqtbl1q_u8(vld1q_u8(row + base[4 * g + 2 + h]), vld1q_u8(mask + 64 * g + 32 + 16 * h));
            vst1q_s16(out + 16 * g + 8 * h, FilterPairs(vorrq_u8(a, b), w + 16 * g + 8 * h));
        }
}

// NEON has no gather: each column's 4 bytes go into a lane, and the
// per-lane shift right (a negative left shift) brings the pair from i0 down.
void ScaleFilterRowGather_NEON(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int groups = t.padded / 8;
    const int32_t* const index = t.gatherIndex;
    const int32_t* const shift = t.gatherShift;
    for (int g = 0; g < groups; ++g) {
        const int32_t* at = index + 8 * g;
        uint32x4_t a = vdupq_n_u32(0), b = vdupq_n_u32(0);
        a = vsetq_lane_u32(Load4(row + at[0]), a, 0);
        a = vsetq_lane_u32(Load4(row + at[1]), a, 1);
        a = vsetq_lane_u32(Load4(row + at[2]), a, 2);
        a = vsetq_lane_u32(Load4(row + at[3]), a, 3);
        b = vsetq_lane_u32(Load4(row + at[4]), b, 0);
        b = vsetq_lane_u32(Load4(row + at[5]), b, 1);
        b = vsetq_lane_u32(Load4(row + at[6]), b, 2);
        b = vsetq_lane_u32(Load4(row + at[7]), b, 3);
        a = vshlq_u32(a, vnegq_s32(vld1q_s32(shift + 8 * g)));
        b = vshlq_u32(b, vnegq_s32(vld1q_s32(shift + 8 * g + 4)));
        const uint16x8_t pairs = vcombine_u16(vmovn_u32(a), vmovn_u32(b));
        vst1q_s16(out + 8 * g, FilterPairs(vreinterpretq_u8_u16(pairs), w + 8 * g));
    }
}

// Each block of 32 columns takes its 64 pair bytes from the 128 source bytes
// at permBase: a four-register lookup for the offsets below 64, and the
// extending lookup of the next four registers for the rest (an offset below
// 64 minus 64 wraps past 127 and keeps the first lookup's byte).
void ScaleFilterRowPermute_NEON(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 32;
    const int32_t* const base = t.permBase;
    const uint8_t* const index = t.permIndex;
    const uint8x16_t sixtyFour = vdupq_n_u8(64);
    for (int b = 0; b < blocks; ++b) {
        const uint8x16x4_t lo = vld1q_u8_x4(row + base[b]);
        const uint8x16x4_t hi = vld1q_u8_x4(row + base[b] + 64);
        for (int q = 0; q < 4; ++q) {
            const uint8x16_t i = vld1q_u8(index + 64 * b + 16 * q);
            const uint8x16_t pairs = vqtbx4q_u8(vqtbl4q_u8(lo, i), hi, vsubq_u8(i, sixtyFour));
            vst1q_s16(out + 32 * b + 8 * q, FilterPairs(pairs, w + 32 * b + 8 * q));
        }
    }
}

// A row that is not a whole number of steps ends with one more step at
// count - 16, which rewrites some bytes with the same values (out is not h0
// or h1); rows narrower than a step go sample by sample.
void ScaleBlendRows_NEON(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    const int16x8_t w = vdupq_n_s16(int16_t(wy));
    auto step = [&](int c) {
        vst1q_u8(out + c, vcombine_u8(Blend8(h0 + c, h1 + c, w), Blend8(h0 + c + 8, h1 + c + 8, w)));
    };
    int c = 0;
    for (; c + 16 <= count; c += 16) step(c);
    if (c < count && count >= 16) return step(count - 16);
    for (; c < count; ++c) out[c] = uint8_t(h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16));
}

// The filter step on widened samples: the wrapped 16-bit difference is the
// signed one.
void ScaleBlendBytes_NEON(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count) {
    const int16x8_t wv = vdupq_n_s16(int16_t(w));
    auto half = [&](uint8x8_t x, uint8x8_t y) {
        const int16x8_t d8 = vshlq_n_s16(vreinterpretq_s16_u16(vsubl_u8(y, x)), 3);
        return vqmovun_s16(vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(x)), vqdmulhq_s16(d8, wv)));
    };
    auto step = [&](int c) {
        const uint8x16_t x = vld1q_u8(a + c), y = vld1q_u8(b + c);
        vst1q_u8(out + c, vcombine_u8(half(vget_low_u8(x), vget_low_u8(y)), half(vget_high_u8(x), vget_high_u8(y))));
    };
    int c = 0;
    for (; c + 16 <= count; c += 16) step(c);
    if (c < count && count >= 16) return step(count - 16);
    for (; c < count; ++c) out[c] = uint8_t(a[c] + (((b[c] - a[c]) * 16 * w) >> 16));
}

const PlaneKernels kPlaneKernels_NEON = {ScaleFilterRowShuffle_NEON, ScaleFilterRowShuffle2_NEON,
                                         ScaleFilterRowGather_NEON, ScaleBlendRows_NEON, ScaleFilterRowPermute_NEON,
                                         ScaleBlendBytes_NEON};

}  // namespace qz
