// WebAssembly SIMD rows of the plane scaler (8 columns a vector, 16 a blend step).
//
// The filter step h = s0 + ((16 * (s1 - s0)) * w >> 16) takes the high
// halves of the 32-bit products, which the engines turn into a multiply and
// an unzip; the blend of two filtered rows is the same step on 16-bit samples.
#include <wasm_simd128.h>

#include "scale/plane_kernels.h"

namespace qz {
namespace {

inline v128_t Load(const void* p) { return wasm_v128_load(p); }

// The high 16 bits of each signed 16 x 16-bit product.
inline v128_t MulHi(v128_t a, v128_t b) {
    const v128_t lo = wasm_i32x4_extmul_low_i16x8(a, b), hi = wasm_i32x4_extmul_high_i16x8(a, b);
    return wasm_i16x8_shuffle(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
}

// pairs holds (row[i0], row[i1]) of 8 columns, low byte first.
inline v128_t FilterPairs(v128_t pairs, v128_t w) {
    const v128_t s0 = wasm_v128_and(pairs, wasm_i16x8_splat(0x00FF));
    const v128_t s1 = wasm_u16x8_shr(pairs, 8);
    return wasm_i16x8_add(s0, MulHi(wasm_i16x8_shl(wasm_i16x8_sub(s1, s0), 4), w));
}

inline v128_t Blend8(const int16_t* h0, const int16_t* h1, v128_t wy) {
    const v128_t a = Load(h0), b = Load(h1);
    return wasm_i16x8_add(a, MulHi(wasm_i16x8_shl(wasm_i16x8_sub(b, a), 4), wy));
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
void ScaleBlendRows_WASM(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    const v128_t w = wasm_i16x8_splat(int16_t(wy));
    auto step = [&](int c) {
        wasm_v128_store(out + c, wasm_u8x16_narrow_i16x8(Blend8(h0 + c, h1 + c, w), Blend8(h0 + c + 8, h1 + c + 8, w)));
    };
    int c = 0;
    for (; c + 16 <= count; c += 16) step(c);
    if (c < count && count >= 16) return step(count - 16);
    for (; c < count; ++c) out[c] = uint8_t(h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16));
}

// No permute form: the 128-byte lookups have no single WebAssembly instruction.
const PlaneKernels kPlaneKernels_WASM = {ScaleFilterRowShuffle_WASM, ScaleFilterRowShuffle2_WASM,
                                         ScaleFilterRowGather_WASM, ScaleBlendRows_WASM, nullptr};

}  // namespace qz
