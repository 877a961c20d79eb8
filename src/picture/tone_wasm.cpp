// SPDX-License-Identifier: BSD-2-Clause
// WebAssembly SIMD rows of the tone family: the hue 8 samples a pass, the
// table 16 by sixteen 16-entry swizzles.
#include <wasm_simd128.h>

#include "picture/tone_kernels.h"

namespace qz {
namespace wasm {
namespace {

using V = v128_t;
constexpr size_t kSamples = 8;
inline V LoadWiden(const uint8_t* p) { return wasm_u16x8_load8x8(p); }
inline V Sub16(V a, V b) { return wasm_i16x8_sub(a, b); }
inline V Add16(V a, V b) { return wasm_i16x8_add(a, b); }
inline V Add32(V a, V b) { return wasm_i32x4_add(a, b); }
inline V UnpackLo16(V a, V b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline V UnpackHi16(V a, V b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
inline V Madd(V a, V b) { return wasm_i32x4_dot_i16x8(a, b); }
inline V Srai15_32(V a) { return wasm_i32x4_shr(a, 15); }
inline V Packs32(V a, V b) { return wasm_i16x8_narrow_i32x4(a, b); }
inline V Set16(int x) { return wasm_i16x8_splat(int16_t(x)); }
inline V Set32(int32_t x) { return wasm_i32x4_splat(x); }
inline void StoreNarrow(uint8_t* p, V v) { wasm_v128_store64_lane(p, wasm_u8x16_narrow_i16x8(v, v), 0); }
#include "picture/tone_simd_body.h"

// A swizzle index of 16 or more gives 0, so x - 16k picks table row k alone.
void LookupRows(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    V t[16];
    for (int k = 0; k < 16; ++k) t[k] = wasm_v128_load(table + 16 * k);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const V x = wasm_v128_load(src + i);
        V r = wasm_i64x2_const(0, 0);
        for (int k = 0; k < 16; ++k)
            r = wasm_v128_or(r, wasm_i8x16_swizzle(t[k], wasm_i8x16_sub(x, wasm_i8x16_splat(int8_t(16 * k)))));
        wasm_v128_store(p + i, r);
    }
    if (i < n) LookupRow_C(p + i, src + i, n - i, table);
}

}  // namespace
}  // namespace wasm

void HueRow_WASM(uint8_t* u, uint8_t* v, const uint8_t* srcU, const uint8_t* srcV, size_t n, int32_t c,
                 int32_t s) {
    wasm::HueRows(u, v, srcU, srcV, n, c, s);
}
void LookupRow_WASM(uint8_t* p, const uint8_t* src, size_t n, const uint8_t* table) {
    wasm::LookupRows(p, src, n, table);
}

const ToneKernels kToneKernels_WASM = {HueRow_WASM, LookupRow_WASM};

}  // namespace qz
