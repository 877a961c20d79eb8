// SPDX-License-Identifier: BSD-2-Clause
// NEON row kernels of the picture operations (16 samples a vector), the body
// shared with the x86 rows over wrappers of the same meaning: 16-bit
// operations on the vector seen as eight 16-bit lanes, little-endian, as the
// x86 registers are.
#include <arm_neon.h>

#include <cstring>

#include "picture/picture_kernels.h"

namespace qz {
namespace neon {
namespace {

using V = uint8x16_t;
constexpr size_t kBytes = 16;

inline uint16x8_t U16(V v) { return vreinterpretq_u16_u8(v); }
inline int16x8_t S16(V v) { return vreinterpretq_s16_u8(v); }
inline int8x16_t S8(V v) { return vreinterpretq_s8_u8(v); }
inline V Bytes(uint16x8_t v) { return vreinterpretq_u8_u16(v); }
inline V Bytes(int16x8_t v) { return vreinterpretq_u8_s16(v); }
inline V Bytes(int8x16_t v) { return vreinterpretq_u8_s8(v); }

inline V Load(const uint8_t* p) { return vld1q_u8(p); }
inline void Store(uint8_t* p, V v) { vst1q_u8(p, v); }
// kBytes / 2 samples widened to 16-bit lanes, and back (saturating as a pack).
inline V LoadWiden(const uint8_t* p) { return Bytes(vmovl_u8(vld1_u8(p))); }
inline void StoreNarrow(uint8_t* p, V v) { vst1_u8(p, vqmovun_s16(S16(v))); }
inline V Set8(int x) { return vdupq_n_u8(uint8_t(x)); }
inline V Set16(int x) { return Bytes(vdupq_n_s16(int16_t(x))); }
inline V Zero() { return vdupq_n_u8(0); }
// Byte interleaves of the low and high halves: with zero, the samples 0-7 and
// 8-15 widened to 16 bits; Packus16 is their inverse.
inline V UnpackLo8(V a, V b) { return vzip1q_u8(a, b); }
inline V UnpackHi8(V a, V b) { return vzip2q_u8(a, b); }
inline V Packus16(V a, V b) { return vcombine_u8(vqmovun_s16(S16(a)), vqmovun_s16(S16(b))); }
inline V Packs16(V a, V b) { return Bytes(vcombine_s8(vqmovn_s16(S16(a)), vqmovn_s16(S16(b)))); }
inline V Add16(V a, V b) { return Bytes(vaddq_u16(U16(a), U16(b))); }
inline V Sub16(V a, V b) { return Bytes(vsubq_u16(U16(a), U16(b))); }
inline V Mullo16(V a, V b) { return Bytes(vmulq_u16(U16(a), U16(b))); }
// The high halves of the 32-bit products: the odd 16-bit lanes of both.
inline V Mulhi16(V a, V b) {
    const int32x4_t lo = vmull_s16(vget_low_s16(S16(a)), vget_low_s16(S16(b)));
    const int32x4_t hi = vmull_high_s16(S16(a), S16(b));
    return Bytes(vuzp2q_s16(vreinterpretq_s16_s32(lo), vreinterpretq_s16_s32(hi)));
}
inline V MulhiU16(V a, V b) {
    const uint32x4_t lo = vmull_u16(vget_low_u16(U16(a)), vget_low_u16(U16(b)));
    const uint32x4_t hi = vmull_high_u16(U16(a), U16(b));
    return Bytes(vuzp2q_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi)));
}
inline V Srai3(V a) { return Bytes(vshrq_n_s16(S16(a), 3)); }
inline V Srai15(V a) { return Bytes(vshrq_n_s16(S16(a), 15)); }
inline V Slli2(V a) { return Bytes(vshlq_n_u16(U16(a), 2)); }
inline V Srli3(V a) { return Bytes(vshrq_n_u16(U16(a), 3)); }
inline V Srli7(V a) { return Bytes(vshrq_n_u16(U16(a), 7)); }
inline V Min16(V a, V b) { return Bytes(vminq_s16(S16(a), S16(b))); }
inline V Max16(V a, V b) { return Bytes(vmaxq_s16(S16(a), S16(b))); }
inline V MinU8(V a, V b) { return vminq_u8(a, b); }
inline V MaxU8(V a, V b) { return vmaxq_u8(a, b); }
inline V AddsU8(V a, V b) { return vqaddq_u8(a, b); }
inline V SubsU8(V a, V b) { return vqsubq_u8(a, b); }
inline V Sub8(V a, V b) { return vsubq_u8(a, b); }
inline V And(V a, V b) { return vandq_u8(a, b); }
inline V Xor(V a, V b) { return veorq_u8(a, b); }
inline V CmpGt8(V a, V b) { return vcgtq_s8(S8(a), S8(b)); }
inline V Reverse(V v) {
    const V r = vrev64q_u8(v);
    return vextq_u8(r, r, 8);
}
// |a| of signed bytes, -128 staying 0x80.
inline V Abs8(V a) { return Bytes(vabsq_s8(S8(a))); }
// a negated where b < 0, zeroed where b == 0, kept where b > 0.
inline V Sign8(V a, V b) {
    const int8x16_t negative = vshrq_n_s8(S8(b), 7);  // all ones where b < 0
    const int8x16_t flipped = vsubq_s8(veorq_s8(S8(a), negative), negative);
    return vandq_u8(Bytes(flipped), vtstq_s8(S8(b), S8(b)));
}
inline V Min8(V a, V b) { return Bytes(vminq_s8(S8(a), S8(b))); }
inline V Max8(V a, V b) { return Bytes(vmaxq_s8(S8(a), S8(b))); }
#include "picture/picture_simd_body.h"

}  // namespace
}  // namespace neon

void BrightnessRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) { neon::BrightnessRow(dst, src, n, b); }
void FactorRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    neon::FactorRow(dst, src, n, k, hi);
}
void BrightnessFactorRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    neon::BrightnessFactorRow(dst, src, n, b, c);
}
void FactorTwiceRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    neon::FactorTwiceRow(dst, src, n, k1, k2);
}
void ThresholdRow_NEON(uint8_t* p, size_t n, uint8_t above, uint8_t rest) { neon::ThresholdRow(p, n, above, rest); }
void InvertRow_NEON(uint8_t* p, size_t n) { neon::InvertRow(p, n); }
void EmbossRow_NEON(uint8_t* p, size_t n, size_t step) { neon::EmbossRow(p, n, step); }
void MirrorRow_NEON(uint8_t* p, size_t n) { neon::MirrorRow(p, n); }
void MirrorCopyRow_NEON(uint8_t* dst, const uint8_t* src, size_t n) { neon::MirrorCopyRow(dst, src, n); }
void BlendLumaRow_NEON(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    neon::BlendLumaRow(t, s, alpha, n, opacity);
}
void BlendChromaRow_NEON(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                         size_t n, int32_t opacity) {
    neon::BlendChromaRow(tu, tv, su, sv, alpha, n, opacity);
}

void BrightnessFullRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    neon::BrightnessFullRow(dst, src, n, b);
}
void FactorFullRow_NEON(uint8_t* dst, const uint8_t* src, size_t n, int32_t k) { neon::FactorFullRow(dst, src, n, k); }
void EmbossFullRow_NEON(uint8_t* p, size_t n, size_t step) { neon::EmbossFullRow(p, n, step); }

const PictureKernels kPictureKernels_NEON = {
    BrightnessRow_NEON, FactorRow_NEON, BrightnessFactorRow_NEON, FactorTwiceRow_NEON, ThresholdRow_NEON,
    InvertRow_NEON,     EmbossRow_NEON, MirrorRow_NEON,           MirrorCopyRow_NEON,  BlendLumaRow_NEON,
    BlendChromaRow_NEON,
    BrightnessFullRow_NEON, FactorFullRow_NEON, EmbossFullRow_NEON};

}  // namespace qz
