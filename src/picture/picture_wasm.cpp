// SPDX-License-Identifier: BSD-2-Clause
// WebAssembly SIMD row kernels of the picture operations (16 samples a
// vector), the body shared with the x86 and NEON rows over wrappers of the
// same meaning: 16-bit operations on the vector seen as eight 16-bit lanes,
// little-endian, as the x86 registers are.
#include <wasm_simd128.h>

#include <cstring>

#include "picture/picture_kernels.h"

namespace qz {
namespace wasm {
namespace {

using V = v128_t;
constexpr size_t kBytes = 16;

inline V Load(const uint8_t* p) { return wasm_v128_load(p); }
inline void Store(uint8_t* p, V v) { wasm_v128_store(p, v); }
// kBytes / 2 samples widened to 16-bit lanes, and back (saturating as a pack).
inline V LoadWiden(const uint8_t* p) { return wasm_u16x8_load8x8(p); }
inline void StoreNarrow(uint8_t* p, V v) { wasm_v128_store64_lane(p, wasm_u8x16_narrow_i16x8(v, v), 0); }
inline V Set8(int x) { return wasm_i8x16_splat(int8_t(x)); }
inline V Set16(int x) { return wasm_i16x8_splat(int16_t(x)); }
inline V Zero() { return wasm_i64x2_const(0, 0); }
// Byte interleaves of the low and high halves: with zero, the samples 0-7 and
// 8-15 widened to 16 bits; Packus16 is their inverse.
inline V UnpackLo8(V a, V b) { return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23); }
inline V UnpackHi8(V a, V b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
inline V Packus16(V a, V b) { return wasm_u8x16_narrow_i16x8(a, b); }
inline V Packs16(V a, V b) { return wasm_i8x16_narrow_i16x8(a, b); }
inline V Add16(V a, V b) { return wasm_i16x8_add(a, b); }
inline V Sub16(V a, V b) { return wasm_i16x8_sub(a, b); }
inline V Mullo16(V a, V b) { return wasm_i16x8_mul(a, b); }
// The high halves of the 32-bit products. Signed: the rounded Q15 product
// r = (a * b + 2^14) >> 15 is one above floor(a * b / 2^15) exactly when bit
// 14 of the product is set, which the low half shows; halving that floor is
// the high half. Exact unless a and b are both -32768 (the body multiplies by
// positive constants). Unsigned: the odd 16-bit lanes of the 32-bit products.
inline V Mulhi16(V a, V b) {
    const V r = wasm_i16x8_q15mulr_sat(a, b);
    const V carry = wasm_i16x8_shr(wasm_i16x8_shl(wasm_i16x8_mul(a, b), 1), 15);  // -1 where bit 14 is set
    return wasm_i16x8_shr(wasm_i16x8_add(r, carry), 1);
}
inline V MulhiU16(V a, V b) {
    return wasm_i16x8_shuffle(wasm_u32x4_extmul_low_u16x8(a, b), wasm_u32x4_extmul_high_u16x8(a, b), 1, 3, 5, 7, 9,
                              11, 13, 15);
}
// For a in 0..255 and m = 256 * mh + ml: a * m / 2^16 floors as
// (a * mh + floor(a * ml / 256)) / 256, every term within 16 bits unsigned.
#define QZ_PICTURE_BYTE_MULHI 1
inline V MulhiByteU16(V a, V m) {
    const V mh = wasm_u16x8_shr(m, 8), ml = wasm_v128_and(m, wasm_i16x8_splat(0x00FF));
    const V low = wasm_u16x8_shr(wasm_i16x8_mul(a, ml), 8);
    return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(a, mh), low), 8);
}
inline V Srai3(V a) { return wasm_i16x8_shr(a, 3); }
inline V Srai15(V a) { return wasm_i16x8_shr(a, 15); }
inline V Slli2(V a) { return wasm_i16x8_shl(a, 2); }
inline V Srli3(V a) { return wasm_u16x8_shr(a, 3); }
inline V Srli7(V a) { return wasm_u16x8_shr(a, 7); }
inline V Min16(V a, V b) { return wasm_i16x8_min(a, b); }
inline V Max16(V a, V b) { return wasm_i16x8_max(a, b); }
inline V MinU8(V a, V b) { return wasm_u8x16_min(a, b); }
inline V MaxU8(V a, V b) { return wasm_u8x16_max(a, b); }
inline V AddsU8(V a, V b) { return wasm_u8x16_add_sat(a, b); }
inline V SubsU8(V a, V b) { return wasm_u8x16_sub_sat(a, b); }
inline V Sub8(V a, V b) { return wasm_i8x16_sub(a, b); }
inline V And(V a, V b) { return wasm_v128_and(a, b); }
inline V Xor(V a, V b) { return wasm_v128_xor(a, b); }
inline V CmpGt8(V a, V b) { return wasm_i8x16_gt(a, b); }
inline V Reverse(V v) { return wasm_i8x16_shuffle(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0); }
// |a| of signed bytes, -128 staying 0x80 (the lane wraps).
inline V Abs8(V a) { return wasm_i8x16_abs(a); }
// a negated where b < 0, kept elsewhere. The body's a is 0 wherever b is
// (its magnitudes of 0 stay 0), so b == 0 needs no zeroing of its own.
inline V Sign8(V a, V b) {
    // All ones where b < 0, by a compare with 0: the compiler would turn a
    // compare with a constant 0 into an 8-bit shift, which engines expand to
    // five x86 instructions; the empty asm hides the value (and is hoisted).
    int32_t z = 0;
    __asm__("" : "+r"(z));
    const V negative = wasm_i8x16_gt(wasm_i32x4_splat(z), b);
    return wasm_i8x16_sub(wasm_v128_xor(a, negative), negative);
}
inline V Min8(V a, V b) { return wasm_i8x16_min(a, b); }
inline V Max8(V a, V b) { return wasm_i8x16_max(a, b); }
#include "picture/picture_simd_body.h"

// The usual positive factors (0 < k < 100) in rows of this level's own. The
// magnitude G = a + floor(a * m / 2^16) is floor(a * (2^16 + m) / 2^16), and
// with 2^16 + m = 256 * mh + ml (mh = 256 + m / 256, ml = m % 256) that is
// (a * mh + ((a * ml) >> 8)) >> 8: for a <= 128, a * mh <= 65408 and the sum
// stays below 2^16, so unsigned 16-bit lanes hold it exactly, one add fewer
// than the body's form. Two vectors a pass.
// For some factors G is also (a * M + B) >> 8 for every a in 0..128 (a * M + B
// below 2^16): one multiply and an add instead of two multiplies, two shifts
// and an add. These are the factors 1..99 for which such M and B exist, each
// checked against G below.
struct OneProduct {
    int k, m, b;
};
constexpr OneProduct kOneProduct[] = {
    {1, 257, 156}, {16, 297, 0},  {20, 307, 25}, {25, 320, 0},  {30, 333, 0},  {34, 343, 4},  {40, 358, 50},
    {41, 361, 0},  {43, 366, 8},  {50, 383, 128}, {59, 407, 4}, {66, 425, 0},  {67, 427, 52}, {68, 430, 10},
    {70, 435, 24}, {75, 448, 0},  {77, 453, 12}, {80, 461, 0},  {84, 471, 5}};

constexpr bool OneProductExact() {
    for (const OneProduct& p : kOneProduct) {
        if (p.k <= 0 || p.k >= 100 || 128 * p.m + p.b >= 65536) return false;
        for (int a = 0; a <= 128; ++a)
            if ((a * p.m + p.b) >> 8 != a + a * p.k / 100) return false;
    }
    return true;
}
static_assert(OneProductExact(), "every entry gives G for a in 0..128");

// The entries by factor (m 0 where there is none): rows are short, and each
// call looks its factor up.
struct OneProductIndex {
    OneProduct byFactor[100] = {};
    constexpr OneProductIndex() {
        for (const OneProduct& p : kOneProduct) byFactor[p.k] = p;
    }
};
constexpr OneProductIndex kOneProductIndex;

// mh, ml as above, or (kOne) the multiplier M in mh and the bias B in ml.
struct PlusStep {
    V mh, ml;
    bool one;
};

// k in 1..99 (PlusSmall).
inline PlusStep MakePlusStep(int32_t k) {
    const OneProduct& p = kOneProductIndex.byFactor[k];
    if (p.m != 0) return {Set16(p.m), Set16(p.b), true};
    const int m = (k * 65536 + 99) / 100;
    return {Set16(256 + (m >> 8)), Set16(m & 255), false};
}

// G of the 16-bit lanes a16 (0..128), 0..255.
template <bool kOne>
inline V PlusMagnitude(V a16, const PlusStep& s) {
    if (kOne) return wasm_u16x8_shr(Add16(Mullo16(a16, s.mh), s.ml), 8);
    return wasm_u16x8_shr(Add16(Mullo16(a16, s.mh), wasm_u16x8_shr(Mullo16(a16, s.ml), 8)), 8);
}

template <class Op>
inline void ForEachPair(uint8_t* dst, const uint8_t* src, size_t n, Op op) {
    size_t i = 0;
    for (; i + 2 * kBytes <= n; i += 2 * kBytes) {
        Store(dst + i, op(Load(src + i)));
        Store(dst + i + kBytes, op(Load(src + i + kBytes)));
    }
    ForEachVector(dst + i, src + i, n - i, op);
}

// As BrightnessScaleSmallVec<kPlusSmall>: the clamp before the contrast is
// left to the contrast's own (c > 0).
template <bool kUp, bool kOne>
void BrightnessPlusRow(uint8_t* dst, const uint8_t* src, size_t n, V amount, const PlusStep& s) {
    const V sign = Set8(0x80), lo = Set8(16 - 128), hi = Set8(235 - 128), zero = Zero();
    ForEachPair(dst, src, n, [&](V x) {
        const V e = Xor(kUp ? AddsU8(x, amount) : SubsU8(x, amount), sign), a = Abs8(e);
        const V g = Packs16(PlusMagnitude<kOne>(UnpackLo8(a, zero), s), PlusMagnitude<kOne>(UnpackHi8(a, zero), s));
        return Xor(Max8(Min8(Sign8(g, e), hi), lo), sign);
    });
}

// As ScaleSmallVec<kPlusSmall>.
template <bool kOne>
void PlusRow(uint8_t* dst, const uint8_t* src, size_t n, const PlusStep& s, int hi) {
    const V sign = Set8(0x80), lo = Set8(16 - 128), top = Set8(hi - 128), zero = Zero();
    ForEachPair(dst, src, n, [&](V x) {
        const V e = Xor(x, sign), a = Abs8(e);
        const V g = Packs16(PlusMagnitude<kOne>(UnpackLo8(a, zero), s), PlusMagnitude<kOne>(UnpackHi8(a, zero), s));
        return Xor(Max8(Min8(Sign8(g, e), top), lo), sign);
    });
}

// As TwoChromaSteps<kPlusSmall, kPlusSmall>: the second magnitude acts on at
// most 112, within the same bound.
template <bool kOne1, bool kOne2>
void TwoPlusRow(uint8_t* dst, const uint8_t* src, size_t n, const PlusStep& s1, const PlusStep& s2) {
    const V sign = Set8(0x80), cap = Set16(112), zero = Zero();
    ForEachPair(dst, src, n, [&](V x) {
        const V e = Xor(x, sign), a = Abs8(e);
        const V l = PlusMagnitude<kOne2>(Min16(PlusMagnitude<kOne1>(UnpackLo8(a, zero), s1), cap), s2);
        const V h = PlusMagnitude<kOne2>(Min16(PlusMagnitude<kOne1>(UnpackHi8(a, zero), s1), cap), s2);
        return Xor(Sign8(MinU8(Packs16(l, h), Set8(112)), e), sign);
    });
}

void PlusRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    const PlusStep s = MakePlusStep(k);
    if (s.one) return PlusRow<true>(dst, src, n, s, hi);
    PlusRow<false>(dst, src, n, s, hi);
}

template <bool kUp>
void BrightnessPlusRow(uint8_t* dst, const uint8_t* src, size_t n, V amount, int32_t c) {
    const PlusStep s = MakePlusStep(c);
    if (s.one) return BrightnessPlusRow<kUp, true>(dst, src, n, amount, s);
    BrightnessPlusRow<kUp, false>(dst, src, n, amount, s);
}

void TwoPlusRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    const PlusStep s1 = MakePlusStep(k1), s2 = MakePlusStep(k2);
    if (s1.one && s2.one) return TwoPlusRow<true, true>(dst, src, n, s1, s2);
    if (s1.one) return TwoPlusRow<true, false>(dst, src, n, s1, s2);
    if (s2.one) return TwoPlusRow<false, true>(dst, src, n, s1, s2);
    TwoPlusRow<false, false>(dst, src, n, s1, s2);
}

inline bool PlusSmall(int32_t k) { return SmallKind(k) == Small::kPlusSmall; }

}  // namespace
}  // namespace wasm

void BrightnessRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) { wasm::BrightnessRow(dst, src, n, b); }
void FactorRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    if (wasm::PlusSmall(k)) return wasm::PlusRow(dst, src, n, k, hi);
    wasm::FactorRow(dst, src, n, k, hi);
}
void BrightnessFactorRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    if (!wasm::PlusSmall(c)) return wasm::BrightnessFactorRow(dst, src, n, b, c);
    bool up;
    const wasm::V amount = wasm::BrightnessAmount(b, &up);
    if (up)
        wasm::BrightnessPlusRow<true>(dst, src, n, amount, c);
    else
        wasm::BrightnessPlusRow<false>(dst, src, n, amount, c);
}
void FactorTwiceRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    if (wasm::PlusSmall(k1) && wasm::PlusSmall(k2)) return wasm::TwoPlusRow(dst, src, n, k1, k2);
    wasm::FactorTwiceRow(dst, src, n, k1, k2);
}
void ThresholdRow_WASM(uint8_t* p, size_t n, uint8_t above, uint8_t rest) { wasm::ThresholdRow(p, n, above, rest); }
void InvertRow_WASM(uint8_t* p, size_t n) { wasm::InvertRow(p, n); }
void EmbossRow_WASM(uint8_t* p, size_t n, size_t step) { wasm::EmbossRow(p, n, step); }
void MirrorRow_WASM(uint8_t* p, size_t n) { wasm::MirrorRow(p, n); }
void MirrorCopyRow_WASM(uint8_t* dst, const uint8_t* src, size_t n) { wasm::MirrorCopyRow(dst, src, n); }
void BlendLumaRow_WASM(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    wasm::BlendLumaRow(t, s, alpha, n, opacity);
}
void BlendChromaRow_WASM(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha,
                         size_t n, int32_t opacity) {
    wasm::BlendChromaRow(tu, tv, su, sv, alpha, n, opacity);
}

void BrightnessFullRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    wasm::BrightnessFullRow(dst, src, n, b);
}
void FactorFullRow_WASM(uint8_t* dst, const uint8_t* src, size_t n, int32_t k) { wasm::FactorFullRow(dst, src, n, k); }
void EmbossFullRow_WASM(uint8_t* p, size_t n, size_t step) { wasm::EmbossFullRow(p, n, step); }

const PictureKernels kPictureKernels_WASM = {
    BrightnessRow_WASM, FactorRow_WASM, BrightnessFactorRow_WASM, FactorTwiceRow_WASM, ThresholdRow_WASM,
    InvertRow_WASM,     EmbossRow_WASM, MirrorRow_WASM,           MirrorCopyRow_WASM,  BlendLumaRow_WASM,
    BlendChromaRow_WASM,
    BrightnessFullRow_WASM, FactorFullRow_WASM, EmbossFullRow_WASM};

}  // namespace qz
