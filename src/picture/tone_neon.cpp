// SPDX-License-Identifier: BSD-2-Clause
// NEON rows of the tone family: the hue 8 samples a pass, the table 16 by
// four 64-entry table lookups.
#include <arm_neon.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace neon {
namespace {

using V = int16x8_t;
constexpr size_t kSamples = 8;
// Zero extension keeps bytes 128..255 positive, so subtracting 128 afterwards gives -128..127.
inline V LoadWiden(const uint8_t* p) { return vreinterpretq_s16_u16(vmovl_u8(vld1_u8(p))); }
inline V Sub16(V a, V b) { return vsubq_s16(a, b); }
inline V Add16(V a, V b) { return vaddq_s16(a, b); }
// V is nominally eight 16-bit lanes, so the 32-bit steps reinterpret it first; a 16-bit add would
// lose the carry from the low half of each sum.
inline V Add32(V a, V b) { return vreinterpretq_s16_s32(vaddq_s32(vreinterpretq_s32_s16(a), vreinterpretq_s32_s16(b))); }
inline V UnpackLo16(V a, V b) { return vzip1q_s16(a, b); }
inline V UnpackHi16(V a, V b) { return vzip2q_s16(a, b); }
// The low four products are paired before the high four, so the sums come out in the order of the
// input pairs.
inline V Madd(V a, V b) {
    return vreinterpretq_s16_s32(vpaddq_s32(vmull_s16(vget_low_s16(a), vget_low_s16(b)), vmull_high_s16(a, b)));
}
inline V Srai15_32(V a) { return vreinterpretq_s16_s32(vshrq_n_s32(vreinterpretq_s32_s16(a), 15)); }
// a fills the low four lanes and b the high four, which puts back in order the samples that
// UnpackLo16 and UnpackHi16 split.
inline V Packs32(V a, V b) {
    return vcombine_s16(vqmovn_s32(vreinterpretq_s32_s16(a)), vqmovn_s32(vreinterpretq_s32_s16(b)));
}
inline V Set16(int x) { return vdupq_n_s16(int16_t(x)); }
inline V Set32(int32_t x) { return vreinterpretq_s16_s32(vdupq_n_s32(x)); }
inline void StoreNarrow(uint8_t* p, V v) { vst1_u8(p, vqmovun_s16(v)); }
#include "picture/tone_simd_body.h"

// An index past a table's 64 entries leaves the lane as it was (tbx).
void LookupRows(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    // t[k] holds entries 64k to 64k + 63.
    uint8x16x4_t t[4];
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) t[k].val[j] = vld1q_u8(table + 64 * k + 16 * j);
    const uint8x16_t step = vdupq_n_u8(64);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint8x16_t x = vld1q_u8(src + i);
        // Here an index of 64 or more gives 0, so r starts out defined in every lane.
        uint8x16_t r = vqtbl4q_u8(t[0], x);
        // The subtraction wraps modulo 256, so each sample is below 64 in just one of the four
        // lookups. Sample 70 gives 0 at first, then index 6 takes entry 64 + 6 from t[1], and the
        // later indices 198 and 134 leave it alone.
        x = vsubq_u8(x, step);
        r = vqtbx4q_u8(r, t[1], x);
        x = vsubq_u8(x, step);
        r = vqtbx4q_u8(r, t[2], x);
        x = vsubq_u8(x, step);
        r = vqtbx4q_u8(r, t[3], x);
        vst1q_u8(p + i, r);
    }
    // Fewer than 16 samples remain; a full vector here would read and write past the row.
    if (i < n) LookupRow_C(p + i, src + i, n - i, table);
}

}  // namespace
}  // namespace neon

void HueRow_NEON(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
                 int32_t s) {
    neon::HueRows(u, v, srcU, srcV, n, c, s);
}
void LookupRow_NEON(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    neon::LookupRows(p, src, n, table);
}

const ToneKernels kToneKernels_NEON = {HueRow_NEON, LookupRow_NEON};

}  // namespace qz
