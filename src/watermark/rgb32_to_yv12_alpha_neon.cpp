// SPDX-License-Identifier: BSD-2-Clause
// NEON row of ConvertRGB32RowsToYV12Alpha: 16 pixels of a row pair a step.
//
// The deinterleaving load splits blue, green, red and alpha; the sums of the
// plain code are formed in 32-bit lanes by widening multiply-adds (every
// coefficient fits 16 bits, every sum 32), >> 14 is the same arithmetic
// shift per pixel, and the pairwise add then sums the floored terms of
// adjacent pixels. The chroma sum of four floored terms, each + 128, shifted
// by 2 is the sum of the terms shifted by 2, + 128.
#include <arm_neon.h>

#include "watermark/rgb32_to_yv12_alpha_kernels.h"

namespace qz {
namespace {

// Four pixels' channels, as signed 16-bit lanes.
struct Quarter {
    int16x4_t b, g, r;
};

inline Quarter QuarterOf(const uint8x16x4_t& px, int q) {
    auto part = [q](uint8x16_t c) {
        const uint16x8_t wide = q < 2 ? vmovl_u8(vget_low_u8(c)) : vmovl_high_u8(c);
        return vreinterpret_s16_u16(q % 2 == 0 ? vget_low_u16(wide) : vget_high_u16(wide));
    };
    return {part(px.val[0]), part(px.val[1]), part(px.val[2])};
}

// Luma, and the floored Cb and Cr terms without their + 128, of 4 pixels.
struct Terms {
    int32x4_t y, cb, cr;
};

inline Terms TermsOf(const Quarter& p, const RgbToYuvCoefs& k) {
    auto sum = [&p](int32_t kb, int32_t kg, int32_t kr) {
        int32x4_t s = vmull_n_s16(p.b, int16_t(kb));
        s = vmlal_n_s16(s, p.g, int16_t(kg));
        return vshrq_n_s32(vmlal_n_s16(s, p.r, int16_t(kr)), 14);
    };
    return {sum(k.yb, k.yg, k.yr), sum(k.cbb, k.cbg, k.cbr), sum(k.crb, k.crg, k.crr)};
}

struct Row16 {
    Terms q[4];
};

// Stores the 16 luma and alpha bytes of one row; returns its terms.
inline Row16 ConvertRow(const uint8_t* s, uint8_t* y, uint8_t* a, const RgbToYuvCoefs& k) {
    const uint8x16x4_t px = vld4q_u8(s);
    Row16 r;
    for (int q = 0; q < 4; ++q) r.q[q] = TermsOf(QuarterOf(px, q), k);
    const int16x8_t y0 = vcombine_s16(vmovn_s32(r.q[0].y), vmovn_s32(r.q[1].y));
    const int16x8_t y1 = vcombine_s16(vmovn_s32(r.q[2].y), vmovn_s32(r.q[3].y));
    const int16x8_t offset = vdupq_n_s16(int16_t(k.yOffset));
    vst1q_u8(y, vcombine_u8(vqmovun_s16(vaddq_s16(y0, offset)), vqmovun_s16(vaddq_s16(y1, offset))));
    vst1q_u8(a, px.val[3]);
    return r;
}

// Eight chroma samples: the pairs of the four terms of each 2 x 2 block.
template <class Pick>
inline uint8x8_t Chroma8(const Row16& top, const Row16& bottom, Pick pick) {
    int32x4_t sum[2];
    for (int h = 0; h < 2; ++h) {
        const int32x4_t t = vpaddq_s32(pick(top.q[2 * h]), pick(top.q[2 * h + 1]));
        const int32x4_t b = vpaddq_s32(pick(bottom.q[2 * h]), pick(bottom.q[2 * h + 1]));
        sum[h] = vaddq_s32(vshrq_n_s32(vaddq_s32(t, b), 2), vdupq_n_s32(128));
    }
    return vmovn_u16(vreinterpretq_u16_s16(vcombine_s16(vmovn_s32(sum[0]), vmovn_s32(sum[1]))));
}

// The even columns of a row pair from 16 on; returns how many it did, all of
// them or 0.
int RowPair(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v, const uint8_t* s0,
            const uint8_t* s1, int width, const RgbToYuvCoefs& k) {
    constexpr int kStep = 16;
    const int even = width & ~1;
    if (even < kStep) return 0;
    for (int c = 0;; c += kStep) {
        // The last step overlaps the one before rather than leave a tail; it
        // writes the same bytes again.
        if (c + kStep > even) c = even - kStep;
        const Row16 top = ConvertRow(s0 + 4 * c, y0 + c, a0 + c, k);
        const Row16 bottom = ConvertRow(s1 + 4 * c, y1 + c, a1 + c, k);
        vst1_u8(u + c / 2, Chroma8(top, bottom, [](const Terms& t) { return t.cb; }));
        vst1_u8(v + c / 2, Chroma8(top, bottom, [](const Terms& t) { return t.cr; }));
        if (c + kStep == even) break;
    }
    return even;
}

}  // namespace

// The even columns by vectors, the rest (or a row narrower than a vector) by the C row.
void Rgb32ToYv12AlphaRowPair_NEON(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                  const uint8_t* s0, const uint8_t* s1, int width) {
    const int c = RowPair(y0, y1, a0, a1, u, v, s0, s1, width, kRgbToYuv[0][0]);
    if (c < width)
        Rgb32ToYv12AlphaRowPair_C(y0 + c, y1 + c, a0 + c, a1 + c, u + c / 2, v + c / 2, s0 + 4 * c, s1 + 4 * c,
                                  width - c);
}

void Rgb32ToYv12AlphaRowPairWith_NEON(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                      const uint8_t* s0, const uint8_t* s1, int width, const RgbToYuvCoefs& k) {
    const int c = RowPair(y0, y1, a0, a1, u, v, s0, s1, width, k);
    if (c < width)
        Rgb32ToYv12AlphaRowPairWith_C(y0 + c, y1 + c, a0 + c, a1 + c, u + c / 2, v + c / 2, s0 + 4 * c, s1 + 4 * c,
                                      width - c, k);
}

const Rgb32ToYv12AlphaKernels kRgb32ToYv12AlphaKernels_NEON = {Rgb32ToYv12AlphaRowPair_NEON,
                                                                 Rgb32ToYv12AlphaRowPairWith_NEON};

}  // namespace qz
