// SPDX-License-Identifier: BSD-2-Clause
// The YV12 to 24-bit RGB row-pair kernel written once over a few wrappers.
// Included by yv12_to_rgb_sse41.cpp and yv12_to_rgb_avx2.cpp inside their own
// namespace, after the wrappers (type V, kLuma, and the operations below) and
// inside the matching target region. Not a header to include anywhere else.
//
// Exact 16-bit form of (9536 y + C) >> 13, C a chroma term of any sign (and
// likewise for any luma factor 64 m, m below 256, in place of 9536 = 64 * 149):
// 9536 = 64 * 149, so with C = 64 q + r (q = C >> 6, 0 <= r < 64) the floor is
// that of (149 y + q) / 128, r / 64 being below one step. With q = 128 h + l
// (h = C >> 13, l = q & 127) that is h + ((149 y + l) >> 7). 149 y + l is at
// most 37995 + 127, an unsigned 16-bit value; h lies in -277 .. 237, so the
// sum lies in -277 .. 534 and the signed-to-unsigned byte pack is the clamp.
//
// Lane order: luma unpacked against zero gives, per 128-bit lane, pixels
// 0-7 (lo) and 8-15 (hi) of that lane's 16; chroma widened from kLuma / 2
// bytes and paired (u, v) by the 16-bit unpacks gives the samples 0-3 and
// 4-7 of the same lane, which cover exactly those pixels.

// Per chroma sample, the 32-bit chroma term spread to both 16-bit lanes of
// the two pixels it covers: high part h and low part l.
struct Split {
    V high;
    V low;
};

inline Split SplitTerm(V term) {
    const V dup = Set8x16(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    return {Shuffle8(Srai32(term, 13), dup), And(Shuffle8(Srai32(term, 6), dup), Set16(127))};
}

struct Chroma {
    Split blue, green, red;
};

// The 16-bit coefficients of u (low half) and v (high half) of a pair lane.
constexpr int32_t CoefPair(int16_t cu, int16_t cv) {
    return int32_t((uint32_t(uint16_t(cv)) << 16) | uint16_t(cu));
}

// A coefficient set as vectors: the (u, v) pairs' factors and offsets of
// each channel, and the luma factor over 64 (149 for the defined 9536).
struct Coefs {
    V blue, blueOffset, green, greenOffset, red, redOffset, luma;
};

inline Coefs CoefsOf(const YuvToRgbCoefs& k) {
    return {Set32(CoefPair(int16_t(k.bu), 0)),         Set32(k.bc),
            Set32(CoefPair(int16_t(k.gu), int16_t(k.gv))), Set32(k.gc),
            Set32(CoefPair(0, int16_t(k.rv))),         Set32(k.rc),
            Set16(k.y / 64)};
}

// pairs: (u, v) in 16-bit lanes, four samples per 128-bit lane.
inline Chroma ChromaOf(V pairs, const Coefs& k) {
    return {SplitTerm(Add32(Madd16(pairs, k.blue), k.blueOffset)),
            SplitTerm(Add32(Madd16(pairs, k.green), k.greenOffset)),
            SplitTerm(Add32(Madd16(pairs, k.red), k.redOffset))};
}

// One channel of eight pixels per lane; luma149 = 149 y (or the set's y / 64).
inline V Channel(V luma149, const Split& s) { return Add16(Srli16(Add16(luma149, s.low), 7), s.high); }

// kLuma pixels of one row: blue, green and red clamped to bytes.
inline void Row(uint8_t* dst, const uint8_t* y, const Chroma& lo, const Chroma& hi, const Coefs& k) {
    const V luma = LoadLuma(y);
    const V l0 = Mullo16(UnpackLo8(luma, Zero()), k.luma);
    const V l1 = Mullo16(UnpackHi8(luma, Zero()), k.luma);
    StoreBgr(dst, Packus16(Channel(l0, lo.blue), Channel(l1, hi.blue)),
             Packus16(Channel(l0, lo.green), Channel(l1, hi.green)),
             Packus16(Channel(l0, lo.red), Channel(l1, hi.red)));
}

int64_t RowPair(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                int64_t w, const YuvToRgbCoefs& coefs) {
    const int64_t even = w & ~int64_t(1);
    if (even < kLuma) return 0;
    const Coefs k = CoefsOf(coefs);
    for (int64_t c = 0;; c += kLuma) {
        // The last vector overlaps the one before rather than leave a tail;
        // it writes the same bytes again.
        if (c + kLuma > even) c = even - kLuma;
        const V u16 = LoadChroma16(u + c / 2), v16 = LoadChroma16(v + c / 2);
        const Chroma lo = ChromaOf(UnpackLo16(u16, v16), k);
        const Chroma hi = ChromaOf(UnpackHi16(u16, v16), k);
        Row(d0 + 3 * c, y0 + c, lo, hi, k);
        Row(d1 + 3 * c, y1 + c, lo, hi, k);
        if (c + kLuma == even) break;
    }
    return even;
}

