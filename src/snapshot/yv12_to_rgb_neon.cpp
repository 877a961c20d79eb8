// SPDX-License-Identifier: BSD-2-Clause
// NEON kernel of ConvertYV12ToRGB24: 16 pixels of a row pair a step, in the
// exact 16-bit form of yv12_to_rgb_simd_body.h: (9536 y + C) >> 13 is
// h + ((149 y + l) >> 7) with h = C >> 13 and l = (C >> 6) & 127, and the
// signed-to-unsigned narrowing is the clamp. The interleaving store writes
// blue, green, red in pixel order.
#include <arm_neon.h>

#include "snapshot/yv12_to_rgb_kernels.h"

namespace qz {
namespace {

constexpr int64_t kLuma = 16;

// The high and low parts of one chroma term, each spread to the two pixels
// its sample covers: pixels 0-7 (a) and 8-15 (b).
struct Split {
    int16x8_t highA, highB;
    uint16x8_t lowA, lowB;
};

inline Split SplitTerm(int32x4_t t0, int32x4_t t1) {
    const int16x8_t high = vcombine_s16(vshrn_n_s32(t0, 13), vshrn_n_s32(t1, 13));
    const uint16x8_t low = vandq_u16(vreinterpretq_u16_s16(vcombine_s16(vshrn_n_s32(t0, 6), vshrn_n_s32(t1, 6))),
                                     vdupq_n_u16(127));
    return {vzip1q_s16(high, high), vzip2q_s16(high, high), vzip1q_u16(low, low), vzip2q_u16(low, low)};
}

struct Chroma {
    Split blue, green, red;
};

// The terms of color_math.h's MakeChromaTermsWith for 8 samples, in 32 bits.
inline Chroma ChromaOf(const uint8_t* u, const uint8_t* v, const YuvToRgbCoefs& k) {
    const int16x8_t u16 = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(u)));
    const int16x8_t v16 = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(v)));
    const int16x4_t u0 = vget_low_s16(u16), u1 = vget_high_s16(u16);
    const int16x4_t v0 = vget_low_s16(v16), v1 = vget_high_s16(v16);
    auto blue = [&k](int16x4_t uu) { return vmlal_n_s16(vdupq_n_s32(k.bc), uu, int16_t(k.bu)); };
    auto green = [&k](int16x4_t uu, int16x4_t vv) {
        return vmlal_n_s16(vmlal_n_s16(vdupq_n_s32(k.gc), uu, int16_t(k.gu)), vv, int16_t(k.gv));
    };
    auto red = [&k](int16x4_t vv) { return vmlal_n_s16(vdupq_n_s32(k.rc), vv, int16_t(k.rv)); };
    return {SplitTerm(blue(u0), blue(u1)), SplitTerm(green(u0, v0), green(u1, v1)), SplitTerm(red(v0), red(v1))};
}

// One channel of 16 pixels; l0, l1 = 149 y of pixels 0-7 and 8-15.
inline uint8x16_t Channel(uint16x8_t l0, uint16x8_t l1, const Split& s) {
    const int16x8_t a = vaddq_s16(vreinterpretq_s16_u16(vshrq_n_u16(vaddq_u16(l0, s.lowA), 7)), s.highA);
    const int16x8_t b = vaddq_s16(vreinterpretq_s16_u16(vshrq_n_u16(vaddq_u16(l1, s.lowB), 7)), s.highB);
    return vcombine_u8(vqmovun_s16(a), vqmovun_s16(b));
}

// m: the luma factor over 64 (149 for the defined 9536).
inline void Row(uint8_t* dst, const uint8_t* y, const Chroma& c, uint8_t m) {
    const uint8x16_t luma = vld1q_u8(y);
    const uint16x8_t l0 = vmull_u8(vget_low_u8(luma), vdup_n_u8(m));
    const uint16x8_t l1 = vmull_high_u8(luma, vdupq_n_u8(m));
    uint8x16x3_t bgr;
    bgr.val[0] = Channel(l0, l1, c.blue);
    bgr.val[1] = Channel(l0, l1, c.green);
    bgr.val[2] = Channel(l0, l1, c.red);
    vst3q_u8(dst, bgr);
}

// The even columns from 16 on; returns how many it did, all of them or 0.
int64_t RowPair(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                int64_t w, const YuvToRgbCoefs& k) {
    const int64_t even = w & ~int64_t(1);
    if (even < kLuma) return 0;
    const uint8_t m = uint8_t(k.y / 64);
    for (int64_t c = 0;; c += kLuma) {
        // The last step overlaps the one before rather than leave a tail;
        // it writes the same bytes again.
        if (c + kLuma > even) c = even - kLuma;
        const Chroma chroma = ChromaOf(u + c / 2, v + c / 2, k);
        Row(d0 + 3 * c, y0 + c, chroma, m);
        Row(d1 + 3 * c, y1 + c, chroma, m);
        if (c + kLuma == even) break;
    }
    return even;
}

}  // namespace

// The even columns by vectors, the rest (or a row narrower than a vector) by the C row.
void Yv12ToRgb24RowPair_NEON(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                             const uint8_t* v, int64_t w) {
    const int64_t c = RowPair(d0, d1, y0, y1, u, v, w, kYuvToRgb[0][0]);
    if (c < w) Yv12ToRgb24RowPair_C(d0 + 3 * c, d1 + 3 * c, y0 + c, y1 + c, u + c / 2, v + c / 2, w - c);
}

void Yv12ToRgb24RowPairWith_NEON(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                 const uint8_t* v, int64_t w, const YuvToRgbCoefs& k) {
    const int64_t c = RowPair(d0, d1, y0, y1, u, v, w, k);
    if (c < w) Yv12ToRgb24RowPairWith_C(d0 + 3 * c, d1 + 3 * c, y0 + c, y1 + c, u + c / 2, v + c / 2, w - c, k);
}

const Yv12ToRgb24Kernels kYv12ToRgb24Kernels_NEON = {Yv12ToRgb24RowPair_NEON, Yv12ToRgb24RowPairWith_NEON};

}  // namespace qz
