// SPDX-License-Identifier: BSD-2-Clause
// The hue row written once over a few wrappers. Included by the tone_*.cpp
// vector files inside their own namespace, after the wrappers: type V,
// kSamples (samples a pass), LoadWiden (kSamples bytes as 16-bit lanes),
// Sub16, Add16, Add32, UnpackLo16, UnpackHi16 (interleaves, within 128-bit
// lanes), Madd (sums of adjacent 16-bit products in 32-bit lanes), Srai15_32,
// Packs32 (signed saturating, within 128-bit lanes: the inverse of the
// interleaves), Set16, Set32 and StoreNarrow (kSamples 16-bit lanes stored as
// bytes, saturated to 0..255). Not a header to include anywhere else.
//
// With 16-bit terms every sum x * c + y * s is exact in 32 bits (|x|, |y| <=
// 128, |c|, |s| <= 32768), and its shifted value lies within +-182, so the
// packs do not saturate and the final narrow is the clamp.

inline void HueRows(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
                    int32_t s) {
    const V pairU = Set32(int32_t(uint32_t(uint16_t(int16_t(c))) | (uint32_t(uint16_t(int16_t(s))) << 16)));
    const V pairV = Set32(int32_t(uint32_t(uint16_t(int16_t(-s))) | (uint32_t(uint16_t(int16_t(c))) << 16)));
    const V half = Set32(16384), mid = Set16(128);
    size_t i = 0;
    for (; i + kSamples <= n; i += kSamples) {
        const V x = Sub16(LoadWiden(srcU + i), mid), y = Sub16(LoadWiden(srcV + i), mid);
        const V lo = UnpackLo16(x, y), hi = UnpackHi16(x, y);
        const V nu = Packs32(Srai15_32(Add32(Madd(lo, pairU), half)), Srai15_32(Add32(Madd(hi, pairU), half)));
        const V nv = Packs32(Srai15_32(Add32(Madd(lo, pairV), half)), Srai15_32(Add32(Madd(hi, pairV), half)));
        StoreNarrow(u + i, Add16(nu, mid));
        StoreNarrow(v + i, Add16(nv, mid));
    }
    if (i < n) HueRow_C(u + i, v + i, srcU + i, srcV + i, n - i, c, s);
}
