// SPDX-License-Identifier: BSD-2-Clause
// Vector rows of the turn family written once over a few wrappers. Included
// by turn_sse41.cpp, turn_avx2.cpp, turn_avx512.cpp, turn_neon.cpp and
// turn_wasm.cpp inside their own namespace, after the wrappers: type V of
// kLanes 16-byte lanes, Load (16 * kLanes bytes), UnpackLo8 and UnpackHi8
// (byte interleaves within each lane) and StoreLane (16 bytes of one lane).
// Not a header to include anywhere else.
//
// The 16 x 16 transpose: a sample at row r, column c (4 bits each) is at bit
// string r3 r2 r1 r0 c3 c2 c1 c0. Interleaving row k with row k + 8 into rows
// 2k (low halves) and 2k + 1 (high halves) moves it to r2 r1 r0 c3 c2 c1 c0 r3,
// a rotation by one bit; four such rounds give c3..c0 r3..r0, the transpose.
// Each lane does its own 16 x 16 block.

// Unrolled whole, so that the 16 rows stay in registers.
inline void TransposeBlock(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
    V r[16], t[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) r[i] = Load(src + i * srcStride);
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            t[2 * k] = UnpackLo8(r[k], r[k + 8]);
            t[2 * k + 1] = UnpackHi8(r[k], r[k + 8]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) r[i] = t[i];
    }
#pragma GCC unroll 4
    for (int lane = 0; lane < kLanes; ++lane)
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) StoreLane(dst + (16 * lane + i) * dstStride, r[i], lane);
}

// Blocks of 16 rows by 16 * kLanes columns, in groups of 64 source rows
// taken block column by block column, so that the 64 bytes each target row
// gets from a group are written together while its lines are in the cache.
// The last block of a row or column of blocks overlaps the one before it,
// writing some bytes again with the same values; a plane narrower or lower
// than one block goes to the C row.
inline void TransposeRows(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                          int height) {
    constexpr int kColumns = 16 * kLanes;
    if (width < kColumns || height < 16) return Transpose_C(dst, dstStride, src, srcStride, width, height);
    for (int y0 = 0; y0 < height; y0 += 64) {
        const int y1 = y0 + 64 < height ? y0 + 64 : height;
        for (int x = 0;; x += kColumns) {
            const int bx = x + kColumns <= width ? x : width - kColumns;
            for (int y = y0; y < y1; y += 16) {
                const int by = y + 16 <= height ? y : height - 16;
                TransposeBlock(dst + ptrdiff_t(bx) * dstStride + by, dstStride, src + ptrdiff_t(by) * srcStride + bx,
                               srcStride);
            }
            if (x + kColumns >= width) break;
        }
    }
}
