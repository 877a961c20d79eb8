// SPDX-License-Identifier: BSD-2-Clause
// Vector rows of the picture family written once over a small set of
// wrappers. Included by picture_sse41.cpp, picture_avx2.cpp, picture_avx512.cpp,
// picture_neon.cpp and picture_wasm.cpp inside their own namespace, after the
// wrappers (type V, kBytes, and the operations below). Not a header to
// include anywhere else.
//
// The wide path, for any factor up to kFastFactorLimit.
// Exact division of a 16-bit product by 100: for |P| <= 32767,
//   trunc(P / 100) = floor(P * 5243 / 2^19) + (P < 0 ? 1 : 0).
// 5243 * 100 = 2^19 + 12, so P * 5243 / 2^19 = P / 100 + P * 12 / (100 * 2^19),
// an excess of at most 32767 * 12 / 52428800 < 0.0075 in size. A quotient by
// 100 that is not an integer is at least 0.01 from the next integer, so the
// floor of a nonnegative P is exact, and for a negative P the floor is one
// below the truncation in every case (an exact multiple included, since the
// excess is never 0 there), which the sign bit puts right.
//
// Keeping the product within 16 bits: with d = C - 128 and the result
// clamp(C + q, 16, hi), hi <= 240, any |k * d| >= 25600 gives |q| >= 256 and
// the clamp then yields hi or 16 by the sign alone (C is 0..255). So d may be
// clamped to +-D, D = min(128, ceil(25600 / |k|)): unchanged while
// |k * d| < 25600, and beyond that still of the same sign with |k * D| >= 25600.
// Then |k * d| < 25600 + |k| <= 32600 for |k| <= kFastFactorLimit (7000).
//
// Exact division by 255 of x in 0..65535: floor(x * 32897 / 2^23), since
// 32897 * 255 = 2^23 + 127 makes the excess at most 65535 * 127 / (255 * 2^23)
// < 0.004, below the 1/255 gap to the next integer.
//
// The weight alpha * opacity / 100 for opacity in 0..100 is at most 25500, a
// nonnegative 16-bit value: the same 5243 / 2^19 product divides it exactly.

// Bytes from p to the next multiple of kBytes: stores from there on do not
// straddle cache lines.
inline size_t HeadToAligned(const uint8_t* p) {
    return (kBytes - (reinterpret_cast<uintptr_t>(p) & (kBytes - 1))) & (kBytes - 1);
}

// How far ahead of the loads a long row asks for its source: the lookups
// keep fewer lines in flight than a plain copy, and with the hardware
// prefetcher alone a plane's pass stayed a few per cent behind its memcpy.
constexpr size_t kPrefetchAhead = 1024;

// op on the vectors of src, stored to dst (the same row or a row of the same
// length elsewhere). The stores after the first are aligned, four vectors
// an iteration, each asking for the source kPrefetchAhead bytes on while
// that is still in the row; the first and last vectors of the row, loaded
// before anything is stored, are stored last over what the run wrote of
// them: op maps each byte on its own, so they rewrite the same values, in
// place too. A row shorter than a vector goes through a stack copy. Nothing
// outside the rows is read or written.
template <class Op>
inline void ForEachVector(uint8_t* dst, const uint8_t* src, size_t n, Op op) {
    if (n < kBytes) {
        alignas(32) uint8_t buf[kBytes] = {};
        std::memcpy(buf, src, n);
        Store(buf, op(Load(buf)));
        std::memcpy(dst, buf, n);
        return;
    }
    const V first = Load(src), last = Load(src + n - kBytes);
    size_t i = HeadToAligned(dst);
    for (; i + 4 * kBytes <= n; i += 4 * kBytes) {
        if (i + kPrefetchAhead < n) __builtin_prefetch(src + i + kPrefetchAhead);
        const V a = Load(src + i), b = Load(src + i + kBytes), c = Load(src + i + 2 * kBytes),
                d = Load(src + i + 3 * kBytes);
        Store(dst + i, op(a));
        Store(dst + i + kBytes, op(b));
        Store(dst + i + 2 * kBytes, op(c));
        Store(dst + i + 3 * kBytes, op(d));
    }
    for (; i + kBytes <= n; i += kBytes) Store(dst + i, op(Load(src + i)));
    Store(dst, op(first));
    Store(dst + n - kBytes, op(last));
}

template <class Op>
inline void ForEachVector(uint8_t* p, size_t n, Op op) {
    ForEachVector(p, p, n, op);
}

// A map of every byte on its own by op. A level with a 256-entry byte
// lookup (QZ_PICTURE_BYTE_TABLE: ByteTable, MakeByteTable and LookupBytes)
// evaluates op once on the 256 byte values and looks each sample up there,
// the same bytes for fewer operations a vector.
#ifdef QZ_PICTURE_BYTE_TABLE
template <class Op>
inline void MapBytes(uint8_t* dst, const uint8_t* src, size_t n, Op op) {
    const ByteTable t = MakeByteTable(op);
    ForEachVector(dst, src, n, [&](V x) { return LookupBytes(t, x); });
}
#else
template <class Op>
inline void MapBytes(uint8_t* dst, const uint8_t* src, size_t n, Op op) {
    ForEachVector(dst, src, n, op);
}
#endif

inline V Quot100(V product) {
    return Sub16(Srai3(Mulhi16(product, Set16(5243))), Srai15(product));
}

// The clamp bound D of the comment above, or 128 when no clamp is needed.
inline int FactorBound(int32_t k) {
    const int m = k < 0 ? -k : k;
    if (m == 0) return 128;
    const int d = (25600 + m - 1) / m;
    return d < 128 ? d : 128;
}

// Factor, clamp bounds and output range of one scale step.
struct ScaleStep {
    V k, dmin, dmax, hi;
    bool clampD;
};

inline ScaleStep MakeStep(int32_t k, int hi) {
    const int d = FactorBound(k);
    return {Set16(k), Set16(-d), Set16(d), Set16(hi), d < 128};
}

// c16 holds samples 0..255 in 16-bit lanes; the result C + q, not yet clamped.
inline V ScaleLanes(V c16, const ScaleStep& s) {
    V d = Sub16(c16, Set16(128));
    if (s.clampD) d = Min16(Max16(d, s.dmin), s.dmax);
    return Add16(c16, Quot100(Mullo16(d, s.k)));
}

inline V ClampLanes(V v, int lo, const ScaleStep& s) { return Min16(Max16(v, Set16(lo)), s.hi); }

// x + b saturated to 0..255, before the clamp to 16..235.
inline V BrightnessMoved(V x, bool up, V amount) { return up ? AddsU8(x, amount) : SubsU8(x, amount); }

inline V BrightnessBytes(V x, bool up, V amount) {
    return MaxU8(MinU8(BrightnessMoved(x, up, amount), Set8(235)), Set8(16));
}

inline V BrightnessAmount(int32_t b, bool* up) {
    // Samples are 0..255, so an offset beyond 255 saturates the same way.
    *up = b > 0;
    const int64_t m = b < 0 ? -int64_t(b) : int64_t(b);
    return Set8(int(m > 255 ? 255 : m));
}

void BrightnessRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    bool up;
    const V amount = BrightnessAmount(b, &up);
    ForEachVector(dst, src, n, [&](V x) { return BrightnessBytes(x, up, amount); });
}

void ScaleWideVec(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    const ScaleStep s = MakeStep(k, hi);
    const V zero = Zero();
    MapBytes(dst, src, n, [&](V x) {
        const V lo = ScaleLanes(UnpackLo8(x, zero), s), hh = ScaleLanes(UnpackHi8(x, zero), s);
        return MaxU8(MinU8(Packus16(lo, hh), Set8(hi)), Set8(16));
    });
}

void BrightnessScaleWideVec(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    bool up;
    const V amount = BrightnessAmount(b, &up);
    const ScaleStep s = MakeStep(c, 235);
    const V zero = Zero();
    MapBytes(dst, src, n, [&](V x) {
        const V y = BrightnessBytes(x, up, amount);
        const V lo = ScaleLanes(UnpackLo8(y, zero), s), hh = ScaleLanes(UnpackHi8(y, zero), s);
        return MaxU8(MinU8(Packus16(lo, hh), Set8(235)), Set8(16));
    });
}

void ScaleTwiceWideVec(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    const ScaleStep s1 = MakeStep(k1, 240), s2 = MakeStep(k2, 240);
    const V zero = Zero();
    MapBytes(dst, src, n, [&](V x) {
        const V lo = ScaleLanes(ClampLanes(ScaleLanes(UnpackLo8(x, zero), s1), 16, s1), s2);
        const V hh = ScaleLanes(ClampLanes(ScaleLanes(UnpackHi8(x, zero), s1), 16, s1), s2);
        return MaxU8(MinU8(Packus16(lo, hh), Set8(240)), Set8(16));
    });
}

// The full-range rows. A saturating add or subtract is the clamp to 0..255
// itself. The scale takes the wide path with the clamp to 0..255 left to the
// unsigned pack: the bound D above holds as well, since |q| >= 256 puts
// C + q beyond 0..255 by its sign alone.
void BrightnessFullRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t b) {
    bool up;
    const V amount = BrightnessAmount(b, &up);
    ForEachVector(dst, src, n, [&](V x) { return BrightnessMoved(x, up, amount); });
}

void FactorFullRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t k) {
    const ScaleStep s = MakeStep(k, 255);
    const V zero = Zero();
    MapBytes(dst, src, n, [&](V x) {
        return Packus16(ScaleLanes(UnpackLo8(x, zero), s), ScaleLanes(UnpackHi8(x, zero), s));
    });
}

// Usual factors, a shorter path. With e = C - 128 and a = |e| (0..128),
//   C + trunc(k * e / 100) = 128 + sign(e) * G,  G = a + trunc(k * a / 100),
// and G is found with one 16-bit multiply-high per sample, exact by
//   floor(a * m / 100) = floor(a * M / 2^16),   M = ceil(m * 2^16 / 100), m < 100,
//   floor(a * m / 100) = floor(4a * M / 2^16),  M = ceil(m * 2^14 / 100), m < 400,
// since M < 2^16 and the excess a * (M - m * 2^16 / 100) / 2^16, or
// a * (M - m * 2^14 / 100) / 2^14, is below 128 / 2^14 < 0.0079, under the
// 0.01 gap of a quotient by 100 to the next integer.
//   kPlusSmall: 0 < k < 100:     G = a + floor(a * k / 100)
//   kPlus:      100 <= k < 300:  G = floor(a * (100 + k) / 100)
//   kPlusLarge: 300 <= k < 700:  G = 4a + floor(a * (k - 300) / 100)
//   kMinus:     -100 < k < 0:    G = a - floor(a * -k / 100), 0..127 (a = 128
//                                gives at most 127 as -k >= 1)
// G above 127 is saturated to 127: 128 +- 127 lies beyond the clamp bounds
// (16..240, at most 112 from 128) as does 128 +- G. The sign is applied to
// 0..127 exactly, and the clamp is done on C - 128 as a signed byte.
enum class Small { kPlusSmall, kPlus, kPlusLarge, kMinus, kNone };

inline Small SmallKind(int32_t k) {
    if (k > 0 && k < 100) return Small::kPlusSmall;
    if (k >= 100 && k < 300) return Small::kPlus;
    if (k >= 300 && k < 700) return Small::kPlusLarge;
    if (k > -100 && k < 0) return Small::kMinus;
    return Small::kNone;
}

struct SmallStep {
    V m, lo, hi;
};

inline SmallStep MakeSmallStep(int32_t k, int hi) {
    int magic;
    if (k > 0 && k < 100)
        magic = (k * 65536 + 99) / 100;
    else if (k < 0)
        magic = (-k * 65536 + 99) / 100;
    else
        magic = ((k < 300 ? 100 + k : k - 300) * 16384 + 99) / 100;
    return {Set16(magic), Set8(16 - 128), Set8(hi - 128)};
}

// The high half of a * m for lanes a of 0..255; a level with a cheaper form
// for such a defines QZ_PICTURE_BYTE_MULHI and its own MulhiByteU16.
#ifndef QZ_PICTURE_BYTE_MULHI
inline V MulhiByteU16(V a, V m) { return MulhiU16(a, m); }
#endif

// G of the 16-bit lanes a16 = |C - 128|; 0 or more, at most 4 * 128 + 510.
template <Small kKind>
inline V Magnitude(V a16, const SmallStep& s) {
    if (kKind == Small::kPlusSmall) return Add16(a16, MulhiByteU16(a16, s.m));
    if (kKind == Small::kMinus) return Sub16(a16, MulhiByteU16(a16, s.m));
    const V a4 = Slli2(a16), t = MulhiU16(a4, s.m);
    if (kKind == Small::kPlus) return t;
    return Add16(a4, t);
}

// e holds C - 128 as signed bytes; the result too, clamped to 16..hi. G is 0
// wherever e is (a magnitude of 0 stays 0 in every kind), which Sign8 may
// rely on.
template <Small kKind>
inline V SmallLanes(V e, const SmallStep& s) {
    const V a = Abs8(e), zero = Zero();
    const V g = Packs16(Magnitude<kKind>(UnpackLo8(a, zero), s), Magnitude<kKind>(UnpackHi8(a, zero), s));
    return Max8(Min8(Sign8(g, e), s.hi), s.lo);
}

// Two chroma steps without leaving the magnitudes: the clamp to 16..240 is
// symmetric about 128 (at most 112 either way), so the first step leaves
// sign(e) * min(G1, 112), and the second acts on the magnitude min(G1, 112)
// with the same sign (a magnitude of 0 gives 128 whatever the sign).
template <Small kFirst, Small kSecond>
inline V TwoChromaSteps(V e, const SmallStep& s1, const SmallStep& s2) {
    const V a = Abs8(e), zero = Zero(), cap = Set16(112);
    const V lo = Magnitude<kSecond>(Min16(Magnitude<kFirst>(UnpackLo8(a, zero), s1), cap), s2);
    const V hh = Magnitude<kSecond>(Min16(Magnitude<kFirst>(UnpackHi8(a, zero), s1), cap), s2);
    return Sign8(MinU8(Packs16(lo, hh), Set8(112)), e);
}

template <Small kKind>
void ScaleSmallVec(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    const SmallStep s = MakeSmallStep(k, hi);
    const V sign = Set8(0x80);
    MapBytes(dst, src, n, [&](V x) { return Xor(SmallLanes<kKind>(Xor(x, sign), s), sign); });
}

// For c > 0 the brightness clamp can be left to the contrast step's own:
// with f(v) = clamp(v + trunc(c * (v - 128) / 100), 16, 235) and c > 0, the
// quotient has the sign of v - 128, so every v >= 235 gives 235 and every
// v <= 16 gives 16, which are f(235) and f(16). So f(v) = f(clamp(v, 16, 235))
// for every v in 0..255, and the short path is exact for every sample value.
// A negative c pulls 235 below itself, and there the clamp stays.
template <Small kKind>
void BrightnessScaleSmallVec(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    bool up;
    const V amount = BrightnessAmount(b, &up);
    const SmallStep s = MakeSmallStep(c, 235);
    const V sign = Set8(0x80);
    MapBytes(dst, src, n, [&](V x) {
        const V y = kKind == Small::kMinus ? BrightnessBytes(x, up, amount) : BrightnessMoved(x, up, amount);
        return Xor(SmallLanes<kKind>(Xor(y, sign), s), sign);
    });
}

template <Small kFirst, Small kSecond>
void ScaleTwiceSmallVec(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    const SmallStep s1 = MakeSmallStep(k1, 240), s2 = MakeSmallStep(k2, 240);
    const V sign = Set8(0x80);
    MapBytes(dst, src, n, [&](V x) {
        return Xor(TwoChromaSteps<kFirst, kSecond>(Xor(x, sign), s1, s2), sign);
    });
}

void FactorRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t k, int hi) {
    switch (SmallKind(k)) {
        case Small::kPlusSmall: return ScaleSmallVec<Small::kPlusSmall>(dst, src, n, k, hi);
        case Small::kPlus: return ScaleSmallVec<Small::kPlus>(dst, src, n, k, hi);
        case Small::kPlusLarge: return ScaleSmallVec<Small::kPlusLarge>(dst, src, n, k, hi);
        case Small::kMinus: return ScaleSmallVec<Small::kMinus>(dst, src, n, k, hi);
        case Small::kNone: return ScaleWideVec(dst, src, n, k, hi);
    }
}

void BrightnessFactorRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t b, int32_t c) {
    switch (SmallKind(c)) {
        case Small::kPlusSmall: return BrightnessScaleSmallVec<Small::kPlusSmall>(dst, src, n, b, c);
        case Small::kPlus: return BrightnessScaleSmallVec<Small::kPlus>(dst, src, n, b, c);
        case Small::kPlusLarge: return BrightnessScaleSmallVec<Small::kPlusLarge>(dst, src, n, b, c);
        case Small::kMinus: return BrightnessScaleSmallVec<Small::kMinus>(dst, src, n, b, c);
        case Small::kNone: return BrightnessScaleWideVec(dst, src, n, b, c);
    }
}

template <Small kFirst>
void ScaleTwiceThen(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    switch (SmallKind(k2)) {
        case Small::kPlusSmall: return ScaleTwiceSmallVec<kFirst, Small::kPlusSmall>(dst, src, n, k1, k2);
        case Small::kPlus: return ScaleTwiceSmallVec<kFirst, Small::kPlus>(dst, src, n, k1, k2);
        case Small::kPlusLarge: return ScaleTwiceSmallVec<kFirst, Small::kPlusLarge>(dst, src, n, k1, k2);
        case Small::kMinus: return ScaleTwiceSmallVec<kFirst, Small::kMinus>(dst, src, n, k1, k2);
        case Small::kNone: return ScaleTwiceWideVec(dst, src, n, k1, k2);
    }
}

void FactorTwiceRow(uint8_t* dst, const uint8_t* src, size_t n, int32_t k1, int32_t k2) {
    switch (SmallKind(k1)) {
        case Small::kPlusSmall: return ScaleTwiceThen<Small::kPlusSmall>(dst, src, n, k1, k2);
        case Small::kPlus: return ScaleTwiceThen<Small::kPlus>(dst, src, n, k1, k2);
        case Small::kPlusLarge: return ScaleTwiceThen<Small::kPlusLarge>(dst, src, n, k1, k2);
        case Small::kMinus: return ScaleTwiceThen<Small::kMinus>(dst, src, n, k1, k2);
        case Small::kNone: return ScaleTwiceWideVec(dst, src, n, k1, k2);
    }
}

void ThresholdRow(uint8_t* p, size_t n, uint8_t above, uint8_t rest) {
    const V a = Set8(above), r = Set8(rest), sign = Set8(0x80), zero = Zero();
    const V diff = Xor(a, r);
    ForEachVector(p, n, [&](V x) {
        const V over = CmpGt8(Xor(x, sign), zero);  // x - 128 > 0
        return Xor(r, And(over, diff));
    });
}

void InvertRow(uint8_t* p, size_t n) {
    const V zero = Zero();
    ForEachVector(p, n, [&](V x) { return Sub8(zero, x); });
}

inline V EmbossBytes(V x, V nb) {
    // 128 + x - nb with both sides saturating beyond 0..255, which the
    // clamp to 16..235 then cannot tell from the exact value.
    const V e = SubsU8(AddsU8(Set8(128), SubsU8(x, nb)), SubsU8(nb, x));
    return MaxU8(MinU8(e, Set8(235)), Set8(16));
}

void EmbossRow(uint8_t* p, size_t n, size_t step) {
    size_t i = 0;
    // Each neighbour lies after the samples of the same vector or later, and is
    // loaded before that vector is stored: it is still unchanged.
    if (n >= step + kBytes)
        for (; i + step + kBytes <= n; i += kBytes) Store(p + i, EmbossBytes(Load(p + i), Load(p + i + step)));
    for (; i < n && i + step < n; ++i) {
        const int e = p[i] - p[i + step] + 128;
        p[i] = uint8_t(e < 16 ? 16 : e > 235 ? 235 : e);
    }
    // Past the last neighbour only the clamp is left (128 - 128).
    ForEachVector(p + i, n - i, [&](V x) { return MaxU8(MinU8(x, Set8(235)), Set8(16)); });
}

// As EmbossRow; the saturating 128 + x - nb is the clamp to 0..255.
void EmbossFullRow(uint8_t* p, size_t n, size_t step) {
    size_t i = 0;
    if (n >= step + kBytes)
        for (; i + step + kBytes <= n; i += kBytes) {
            const V x = Load(p + i), nb = Load(p + i + step);
            Store(p + i, SubsU8(AddsU8(Set8(128), SubsU8(x, nb)), SubsU8(nb, x)));
        }
    for (; i < n && i + step < n; ++i) {
        const int e = p[i] - p[i + step] + 128;
        p[i] = uint8_t(e < 0 ? 0 : e > 255 ? 255 : e);
    }
    // Past the last neighbour the samples stay as they are (128 - 128, no clamp left).
}

void MirrorRow(uint8_t* p, size_t n) {
    size_t l = 0, r = n;
    for (; r - l >= 2 * kBytes; l += kBytes, r -= kBytes) {
        const V a = Load(p + l), b = Load(p + r - kBytes);
        Store(p + l, Reverse(b));
        Store(p + r - kBytes, Reverse(a));
    }
    for (; l + 1 < r; ++l, --r) {
        const uint8_t t = p[l];
        p[l] = p[r - 1];
        p[r - 1] = t;
    }
}

// dst[i] = src[n - 1 - i] a vector at a time: src read forward, dst written
// backward in aligned stores from its first multiple of kBytes on; the
// vectors at both ends of the row, unaligned, rewrite some of those bytes
// with the same values (dst and src do not overlap).
void MirrorCopyRow(uint8_t* dst, const uint8_t* src, size_t n) {
    if (n < kBytes) {
        for (size_t x = 0; x < n; ++x) dst[x] = src[n - 1 - x];
        return;
    }
    Store(dst + n - kBytes, Reverse(Load(src)));
    // The aligned vectors of dst at head + kBytes * j, j from m - 1 down to 0.
    const size_t head = HeadToAligned(dst);
    size_t m = (n - head) / kBytes;
    for (; m >= 2; m -= 2) {
        const size_t i = head + (m - 1) * kBytes;
        const V a = Load(src + n - i - kBytes), b = Load(src + n - i);
        Store(dst + i, Reverse(a));
        Store(dst + i - kBytes, Reverse(b));
    }
    if (m == 1) Store(dst + head, Reverse(Load(src + n - head - kBytes)));
    Store(dst, Reverse(Load(src + n - kBytes)));
}

// Weights of 16-bit lanes of alpha: alpha * opacity / 100.
inline V WeightLanes(V alpha16, V opacity) { return Srli3(MulhiU16(Mullo16(alpha16, opacity), Set16(5243))); }

inline V Div255(V x) { return Srli7(MulhiU16(x, Set16(32897))); }

// s * a / 255 + t * (255 - a) / 255 in 16-bit lanes.
inline V MixLanes(V s16, V t16, V a16) {
    return Add16(Div255(Mullo16(s16, a16)), Div255(Mullo16(t16, Sub16(Set16(255), a16))));
}

void BlendLumaRow(uint8_t* t, const uint8_t* s, const uint8_t* alpha, size_t n, int32_t opacity) {
    const V o = Set16(opacity), zero = Zero();
    size_t i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        const V a = Load(alpha + i), sv = Load(s + i), tv = Load(t + i);
        const V lo = MixLanes(UnpackLo8(sv, zero), UnpackLo8(tv, zero), WeightLanes(UnpackLo8(a, zero), o));
        const V hh = MixLanes(UnpackHi8(sv, zero), UnpackHi8(tv, zero), WeightLanes(UnpackHi8(a, zero), o));
        Store(t + i, Packus16(lo, hh));
    }
    BlendLumaRow_C(t + i, s + i, alpha + i, n - i, opacity);
}

void BlendChromaRow(uint8_t* tu, uint8_t* tv, const uint8_t* su, const uint8_t* sv, const uint8_t* alpha, size_t n,
                    int32_t opacity) {
    constexpr size_t kHalf = kBytes / 2;
    const V o = Set16(opacity), even = Set16(0x00FF);
    size_t i = 0;
    // A vector of alpha covers 2 * kHalf bytes, the last of them odd: stop
    // while the row still has a sample after the vector's.
    for (; i + kHalf < n; i += kHalf) {
        const V a = WeightLanes(And(Load(alpha + 2 * i), even), o);
        StoreNarrow(tu + i, MixLanes(LoadWiden(su + i), LoadWiden(tu + i), a));
        StoreNarrow(tv + i, MixLanes(LoadWiden(sv + i), LoadWiden(tv + i), a));
    }
    BlendChromaRow_C(tu + i, tv + i, su + i, sv + i, alpha + 2 * i, n - i, opacity);
}
