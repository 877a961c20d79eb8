// SPDX-License-Identifier: BSD-2-Clause
// The x86 rows of the tone family written once over a few wrappers. Included
// by tone_sse41.cpp, tone_avx2.cpp and tone_avx512.cpp inside their own
// namespace, after the wrappers: type V, kBytes (bytes a vector), Load, Store,
// Zero, Set8, Set32, Xor, SubsI8 (signed saturating), Shuffle16 (pshufb:
// an index with bit 7 set gives 0), UnpackLo8, UnpackHi8 (interleaves within
// 128-bit lanes), Madd (sums of adjacent 16-bit products in 32-bit lanes),
// Add32, Srai15_32, Packs32 and Packus16 (saturating, within 128-bit lanes:
// the inverses of the interleaves). Not a header to include anywhere else.
//
// These rows go through bytes rather than widening loads: on x86 the
// shuffles are the scarce units, and two interleaves undone by two packs
// keep the samples in order with no lane crossing at any width.

// The hue on (U, V) pairs as they are: with u = U - 128, v = V - 128,
// 128 + ((u c + v s + 16384) >> 15) = (U c + V s + k) >> 15 with
// k = 16384 + 128 * 32768 - 128 (c + s), and likewise for V. Every sum is
// exact in 32 bits (U, V <= 255, |c|, |s| <= 32768) and its shifted value
// lies within -54..310, so the 32-bit packs do not saturate and the 16-bit
// pack to bytes is the clamp.
inline void HueRows(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
                    int32_t s) {
    const V pairU = Set32(int32_t(uint32_t(uint16_t(int16_t(c))) | (uint32_t(uint16_t(int16_t(s))) << 16)));
    const V pairV = Set32(int32_t(uint32_t(uint16_t(int16_t(-s))) | (uint32_t(uint16_t(int16_t(c))) << 16)));
    const V roundU = Set32(16384 + 128 * 32768 - 128 * (c + s));
    const V roundV = Set32(16384 + 128 * 32768 - 128 * (c - s));
    const V zero = Zero();
    size_t i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        const V x = Load(srcU + i), y = Load(srcV + i);
        const V lo = UnpackLo8(x, y), hi = UnpackHi8(x, y);
        // (U, V) as 16-bit pairs: a quarter of each 128-bit lane in each.
        const V q[4] = {UnpackLo8(lo, zero), UnpackHi8(lo, zero), UnpackLo8(hi, zero), UnpackHi8(hi, zero)};
        V ru[4], rv[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            ru[k] = Srai15_32(Add32(Madd(q[k], pairU), roundU));
            rv[k] = Srai15_32(Add32(Madd(q[k], pairV), roundV));
        }
        Store(u + i, Packus16(Packs32(ru[0], ru[1]), Packs32(ru[2], ru[3])));
        Store(v + i, Packus16(Packs32(rv[0], rv[1]), Packs32(rv[2], rv[3])));
    }
    if (i < n) HueRow_C(u + i, v + i, srcU + i, srcV + i, n - i, c, s);
}

// The 256-entry table as sixteen 16-entry parts looked up by the low nibble,
// each half (bit 7) on its own index: x for entries 0..127, x ^ 0x80 for
// 128..255, so that the other half's indices are negative. Part i of a half
// holds its entries xor those of part i - 1; after each lookup the index
// drops by 16 with signed saturation, which leaves the low nibble as it is
// while the index is 0..127 and keeps it negative (a zero from the shuffle)
// after that. The xor of the parts looked up is then the entry itself. On
// the cores measured this beats a tree of byte blends on bits 4 to 7.
inline void LookupRows(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    V low[8], high[8];
    for (int k = 0; k < 8; ++k) {
        low[k] = Load16(table + 16 * k);
        high[k] = Load16(table + 128 + 16 * k);
    }
    for (int k = 7; k > 0; --k) {
        low[k] = Xor(low[k], low[k - 1]);
        high[k] = Xor(high[k], high[k - 1]);
    }
    const V step = Set8(16), top = Set8(-128);
    size_t i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        V lo = Load(src + i), hi = Xor(lo, top);
        V r = Xor(Shuffle16(low[0], lo), Shuffle16(high[0], hi));
#pragma GCC unroll 7
        for (int k = 1; k < 8; ++k) {
            lo = SubsI8(lo, step);
            hi = SubsI8(hi, step);
            r = Xor(r, Xor(Shuffle16(low[k], lo), Shuffle16(high[k], hi)));
        }
        Store(p + i, r);
    }
    if (i < n) LookupRow_C(p + i, src + i, n - i, table);
}
