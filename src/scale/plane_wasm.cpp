// SPDX-License-Identifier: BSD-2-Clause
// WebAssembly SIMD rows of the plane scaler (8 columns a vector, 16 a blend step).
//
// The filter step h = s0 + ((16 * (s1 - s0)) * w >> 16) is taken as
// (s0 * (4096 - w) + s1 * w) >> 12, the same floor: one 16-bit dot product per
// sample instead of a multiply-high WebAssembly lacks; the blend of two
// filtered rows is the same step on 16-bit samples.
#include <wasm_simd128.h>

#include "scale/plane_kernels.h"

namespace qz {
namespace {

inline v128_t Load(const void* p) { return wasm_v128_load(p); }

// pairs holds (row[i0], row[i1]) of 8 columns, low byte first: as 16-bit
// lanes they meet (4096 - w, w) in one dot product per column,
// (s0 * (4096 - w) + s1 * w) >> 12 == s0 + ((16 * (s1 - s0) * w) >> 16).
inline v128_t FilterPairs(v128_t pairs, v128_t w) {
    const v128_t rest = wasm_i16x8_sub(wasm_i16x8_splat(4096), w);
    const v128_t lo = wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(pairs),
                                           wasm_i16x8_shuffle(rest, w, 0, 8, 1, 9, 2, 10, 3, 11));
    const v128_t hi = wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(pairs),
                                           wasm_i16x8_shuffle(rest, w, 4, 12, 5, 13, 6, 14, 7, 15));
    return wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(lo, 12), wasm_i32x4_shr(hi, 12));
}

// The same identity on two filtered rows (samples 0..255): a and b
// interleaved meet (4096 - wy, wy) in the dot products.
inline v128_t Blend8(const int16_t* h0, const int16_t* h1, v128_t weights) {
    const v128_t a = Load(h0), b = Load(h1);
    const v128_t lo = wasm_i32x4_dot_i16x8(wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11), weights);
    const v128_t hi = wasm_i32x4_dot_i16x8(wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15), weights);
    return wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(lo, 12), wasm_i32x4_shr(hi, 12));
}

}  // namespace

// The swizzle gives 0 for the 0x80 bytes of the masks, as the x86 shuffles do.
void ScaleFilterRowShuffle_WASM(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int groups = t.padded / 8;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < groups; ++g) {
        const v128_t pairs = wasm_i8x16_swizzle(wasm_v128_load(row + base[g]), Load(mask + 16 * g));
        wasm_v128_store(out + 8 * g, FilterPairs(pairs, Load(w + 8 * g)));
    }
}

// Two windows of 4 columns each per 8 columns, merged by OR (other bytes swizzle to 0).
void ScaleFilterRowShuffle2_WASM(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int blocks = t.padded / 16;
    const int32_t* const base = t.base;
    const uint8_t* const mask = t.mask;
    for (int g = 0; g < blocks; ++g)
        for (int h = 0; h < 2; ++h) {
            const v128_t a = wasm_i8x16_swizzle(wasm_v128_load(row + base[4 * g + h]), Load(mask + 64 * g + 16 * h));
            const v128_t b =
                wasm_i8x16_swizzle(wasm_v128_load(row + base[4 * g + 2 + h]), Load(mask + 64 * g + 32 + 16 * h));
            wasm_v128_store(out + 16 * g + 8 * h, FilterPairs(wasm_v128_or(a, b), Load(w + 16 * g + 8 * h)));
        }
}

// No gather: each column's 4 bytes go into a lane, and a per-lane shift
// (one lane at a time: WebAssembly shifts every lane alike) brings the pair
// from i0 down.
void ScaleFilterRowGather_WASM(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    const int groups = t.padded / 8;
    const int32_t* const index = t.gatherIndex;
    const int32_t* const shift = t.gatherShift;
    auto lane = [&](int c) {
        uint32_t v;
        __builtin_memcpy(&v, row + index[c], 4);
        return v >> shift[c];
    };
    for (int g = 0; g < groups; ++g) {
        const int c = 8 * g;
        const v128_t a = wasm_u32x4_make(lane(c), lane(c + 1), lane(c + 2), lane(c + 3));
        const v128_t b = wasm_u32x4_make(lane(c + 4), lane(c + 5), lane(c + 6), lane(c + 7));
        const v128_t pairs = wasm_i16x8_shuffle(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        wasm_v128_store(out + c, FilterPairs(pairs, Load(w + c)));
    }
}

// A row that is not a whole number of steps ends with one more step at
// count - 16, which rewrites some bytes with the same values (out is not h0
// or h1); rows narrower than a step go sample by sample.
template <class Step>
inline void BlendSteps(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count, Step step) {
    int c = 0;
    for (; c + 16 <= count; c += 16) step(c);
    if (c < count && count >= 16) return step(count - 16);
    for (; c < count; ++c) out[c] = uint8_t(h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16));
}

// Weights 0 and 2^j, as every row of a scale by 3/2 or 2 has, take no
// product: ((d * 16 * 2^j) >> 16) is d >> (12 - j), and weight 0 gives h0.
void ScaleBlendRows_WASM(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    if (wy == 0)
        return BlendSteps(h0, h1, wy, out, count, [&](int c) {
            wasm_v128_store(out + c, wasm_u8x16_narrow_i16x8(Load(h0 + c), Load(h0 + c + 8)));
        });
    if ((wy & (wy - 1)) == 0) {
        const int shift = 12 - __builtin_ctz(unsigned(wy));
        auto eight = [&](int c) {
            const v128_t a = Load(h0 + c);
            return wasm_i16x8_add(a, wasm_i16x8_shr(wasm_i16x8_sub(Load(h1 + c), a), shift));
        };
        return BlendSteps(h0, h1, wy, out, count, [&](int c) {
            wasm_v128_store(out + c, wasm_u8x16_narrow_i16x8(eight(c), eight(c + 8)));
        });
    }
    const v128_t w = wasm_i32x4_splat(int32_t(uint32_t(4096 - wy) | uint32_t(wy) << 16));
    BlendSteps(h0, h1, wy, out, count, [&](int c) {
        wasm_v128_store(out + c, wasm_u8x16_narrow_i16x8(Blend8(h0 + c, h1 + c, w), Blend8(h0 + c + 8, h1 + c + 8, w)));
    });
}

// The widened samples of a and b interleaved meet (4096 - w, w) in the dot
// products, as in Blend8; a row that is not a whole number of steps ends
// with one more step at count - 16 (out is neither a nor b).
void ScaleBlendBytes_WASM(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count) {
    const v128_t weights = wasm_i32x4_splat(int32_t(uint32_t(4096 - w) | uint32_t(w) << 16));
    auto eight = [&](v128_t x, v128_t y) {
        const v128_t lo = wasm_i32x4_dot_i16x8(wasm_i16x8_shuffle(x, y, 0, 8, 1, 9, 2, 10, 3, 11), weights);
        const v128_t hi = wasm_i32x4_dot_i16x8(wasm_i16x8_shuffle(x, y, 4, 12, 5, 13, 6, 14, 7, 15), weights);
        return wasm_i16x8_narrow_i32x4(wasm_i32x4_shr(lo, 12), wasm_i32x4_shr(hi, 12));
    };
    auto step = [&](int c) {
        const v128_t x = Load(a + c), y = Load(b + c);
        const v128_t lo = eight(wasm_u16x8_extend_low_u8x16(x), wasm_u16x8_extend_low_u8x16(y));
        const v128_t hi = eight(wasm_u16x8_extend_high_u8x16(x), wasm_u16x8_extend_high_u8x16(y));
        wasm_v128_store(out + c, wasm_u8x16_narrow_i16x8(lo, hi));
    };
    int c = 0;
    for (; c + 16 <= count; c += 16) step(c);
    if (c < count && count >= 16) return step(count - 16);
    for (; c < count; ++c) out[c] = uint8_t(a[c] + (((b[c] - a[c]) * 16 * w) >> 16));
}

// No permute form: the 128-byte lookups have no single WebAssembly instruction.
const PlaneKernels kPlaneKernels_WASM = {ScaleFilterRowShuffle_WASM, ScaleFilterRowShuffle2_WASM,
                                         ScaleFilterRowGather_WASM, ScaleBlendRows_WASM, nullptr,
                                         ScaleBlendBytes_WASM};

}  // namespace qz
