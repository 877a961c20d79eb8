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

inline void TransposeBlock(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride) {
    V r[16], t[16];
    for (int i = 0; i < 16; ++i) r[i] = Load(src + i * srcStride);
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 8; ++k) {
            t[2 * k] = UnpackLo8(r[k], r[k + 8]);
            t[2 * k + 1] = UnpackHi8(r[k], r[k + 8]);
        }
        for (int i = 0; i < 16; ++i) r[i] = t[i];
    }
    for (int lane = 0; lane < kLanes; ++lane)
        for (int i = 0; i < 16; ++i) StoreLane(dst + (16 * lane + i) * dstStride, r[i], lane);
}

// Blocks of 16 rows by 16 * kLanes columns; what they leave goes to the C row.
inline void TransposeRows(uint8_t* dst, ptrdiff_t dstStride, const uint8_t* src, ptrdiff_t srcStride, int width,
                          int height) {
    constexpr int kColumns = 16 * kLanes;
    int y = 0;
    for (; y + 16 <= height; y += 16) {
        int x = 0;
        for (; x + kColumns <= width; x += kColumns)
            TransposeBlock(dst + ptrdiff_t(x) * dstStride + y, dstStride, src + ptrdiff_t(y) * srcStride + x,
                           srcStride);
        if (x < width)
            Transpose_C(dst + ptrdiff_t(x) * dstStride + y, dstStride, src + ptrdiff_t(y) * srcStride + x, srcStride,
                        width - x, 16);
    }
    if (y < height) Transpose_C(dst + y, dstStride, src + ptrdiff_t(y) * srcStride, srcStride, width, height - y);
}
