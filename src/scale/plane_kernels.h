// SPDX-License-Identifier: BSD-2-Clause
// Row kernels of the plane scaler's separable path: each source row is
// filtered horizontally once into 16-bit samples and reused by the target rows
// that need it, then blended vertically. Exact: with non-negative terms,
// (a * (4096 - f) + b * f) >> 12 == a + (((b - a) * 16 * f) >> 16), which is
// one pmulhw of (b - a) * 16 by f.
#pragma once

#include <cstdint>

#include "interface/cpu.h"

namespace qz {

// Column tables for one target row, padded to a multiple of 32 entries by
// repeating the last column. Every index lies inside the source rectangle.
struct ColumnTable {
    int count = 0;              // target samples per row
    int padded = 0;             // count rounded up to 32
    int32_t* i0 = nullptr;      // first sample of each column
    int32_t* i1 = nullptr;      // second sample (i0 + 1, or i0 where the weight is 0)
    int16_t* weight = nullptr;  // fraction of the second sample, 0..4095
    // The nearest columns' weights: 0, or 4096 (all of i1) where a plane met
    // from its last column stores a pair in ascending order.
    int16_t* zero = nullptr;
    // Shuffle form, usable when every 8 columns (windows 1) or every 4 columns
    // (windows 2) fall within 16 source bytes; 0 when neither holds.
    int windows = 0;
    int32_t* base = nullptr;  // offsets of the 16-byte loads
    uint8_t* mask = nullptr;  // byte offsets of i0 and i1 in those loads (layout: BuildShuffle)
    // Gather form, usable when the rectangle is at least 4 samples wide.
    bool gather = false;
    int32_t* gatherIndex = nullptr;  // 4-byte load position, min(i0, end - 4)
    int32_t* gatherShift = nullptr;  // 8 * (i0 - gatherIndex)
    // Permute form, usable when the rectangle is at least 128 samples wide and
    // every 32 columns fall within 128 source bytes: block B reads the 128
    // bytes from permBase[B], and bytes 2k and 2k + 1 of its 64 at
    // permIndex + 64 * B are the offsets of i0 and i1 of column 32 * B + k.
    bool permute = false;
    int32_t* permBase = nullptr;
    uint8_t* permIndex = nullptr;
    // The nearest sample of each column (i1 where zero is 4096, else i0),
    // padded to a multiple of 64 entries.
    int32_t* nearest = nullptr;
    // Nearest permute form, usable when the rectangle is at least 128 samples
    // wide and every 64 columns fall within 128 source bytes: block B reads
    // the 128 bytes from nearBase[B], and byte k of its 64 at
    // nearIndex + 64 * B is the offset of the sample of column 64 * B + k.
    bool nearPermute = false;
    int32_t* nearBase = nullptr;
    uint8_t* nearIndex = nullptr;
};

// Horizontal filter of one source row into table.padded 16-bit samples:
// out[c] = row[i0] + (((row[i1] - row[i0]) * 16 * weight[c]) >> 16), weight
// 0..4096 (4096 gives row[i1]). The
// shuffle rows need table.windows 1 (Shuffle) or 2 (Shuffle2), the gather row
// table.gather, the permute row table.permute; the C rows work from i0 and i1
// alone, for every table. weight and out are 64-byte aligned and
// table.padded long.
using ScaleFilterRowFn = void (*)(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
// out[c] = h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16) for c < count, stored as
// bytes; h0 and h1 are 32-byte aligned rows of the padded length.
using ScaleBlendRowsFn = void (*)(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);
// out[c] = a[c] + (((b[c] - a[c]) * 16 * w) >> 16) for c < count, w in 0..4095:
// two source rows blended before any column filter (the turned scale's
// first pass). out overlaps neither a nor b; no alignment asked.
using ScaleBlendBytesFn = void (*)(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count);
// The filter of two source rows and their blend in one pass, with the bytes
// of filterPermute on each row and then blendRows (weight wy, 0..4095) on
// the two, for table.count columns; with wy 0 row1 is not read. Needs
// table.permute. ahead0 and ahead1 (each may be null): rows that a later
// call reads, whose same columns are asked for from memory on the way (a
// hint only; nothing of them is read).
using ScaleFilterBlendFn = void (*)(const uint8_t* row0, const uint8_t* row1, const ColumnTable& table, int wy,
                                    uint8_t* out, const uint8_t* ahead0, const uint8_t* ahead1);
// out[c] = row[table.nearest[c]] for c < table.count: a nearest row straight
// to bytes. Needs table.nearPermute. ahead0, ahead1 as above.
using ScaleNearestRowFn = void (*)(const uint8_t* row, const ColumnTable& table, uint8_t* out,
                                   const uint8_t* ahead0, const uint8_t* ahead1);

struct PlaneKernels {
    ScaleFilterRowFn filterShuffle;
    ScaleFilterRowFn filterShuffle2;
    ScaleFilterRowFn filterGather;
    ScaleBlendRowsFn blendRows;
    // Null where the level has no vector row for it: the permute form is
    // then not built.
    ScaleFilterRowFn filterPermute;
    ScaleBlendBytesFn blendBytes;
    // Null where the level has no such row: the scaler then filters into
    // 16-bit rows and blends them (filterPermute, filter rows, blendRows).
    ScaleFilterBlendFn filterBlendPermute = nullptr;
    ScaleNearestRowFn nearestPermute = nullptr;
};

void ScaleFilterRowShuffle_C(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowShuffle2_C(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowGather_C(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowPermute_C(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleBlendRows_C(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);
void ScaleBlendBytes_C(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count);
void ScaleFilterBlendPermute_C(const uint8_t* row0, const uint8_t* row1, const ColumnTable& table, int wy,
                               uint8_t* out, const uint8_t* ahead0 = nullptr, const uint8_t* ahead1 = nullptr);
void ScaleNearestPermute_C(const uint8_t* row, const ColumnTable& table, uint8_t* out,
                           const uint8_t* ahead0 = nullptr, const uint8_t* ahead1 = nullptr);

void ScaleFilterRowShuffle_SSE41(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowShuffle2_SSE41(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
// No gather row at SSE4.1: its table takes ScaleFilterRowGather_C.
void ScaleBlendRows_SSE41(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);
void ScaleBlendBytes_SSE41(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count);

void ScaleFilterRowShuffle_AVX2(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowShuffle2_AVX2(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowGather_AVX2(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleBlendRows_AVX2(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);
void ScaleBlendBytes_AVX2(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count);

// The AVX-512 table takes the AVX2 shuffle and gather rows.
void ScaleFilterRowPermute_AVX512(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleBlendRows_AVX512(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);
void ScaleBlendBytes_AVX512(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count);
void ScaleFilterBlendPermute_AVX512(const uint8_t* row0, const uint8_t* row1, const ColumnTable& table, int wy,
                                    uint8_t* out, const uint8_t* ahead0, const uint8_t* ahead1);
void ScaleNearestPermute_AVX512(const uint8_t* row, const ColumnTable& table, uint8_t* out,
                                const uint8_t* ahead0, const uint8_t* ahead1);

// NEON has every form, the permute one by table lookups over 128 bytes.
void ScaleFilterRowShuffle_NEON(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowShuffle2_NEON(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowGather_NEON(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowPermute_NEON(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleBlendRows_NEON(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);
void ScaleBlendBytes_NEON(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count);

// WebAssembly SIMD: every form but the permute one.
void ScaleFilterRowShuffle_WASM(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowShuffle2_WASM(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleFilterRowGather_WASM(const uint8_t* row, const ColumnTable& table, const int16_t* weight, int16_t* out);
void ScaleBlendRows_WASM(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count);
void ScaleBlendBytes_WASM(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count);

extern const PlaneKernels kPlaneKernels_C;
extern const PlaneKernels kPlaneKernels_SSE41;
extern const PlaneKernels kPlaneKernels_AVX2;
extern const PlaneKernels kPlaneKernels_AVX512;
extern const PlaneKernels kPlaneKernels_NEON;
extern const PlaneKernels kPlaneKernels_WASM;

// At the reference level the scaler runs its whole-plane reference kernels
// (plane_reference.h), not these rows; the C rows serve where a level has no
// row of its own (the gather at SSE4.1, rectangles narrower than a load).
const KernelFamily<PlaneKernels>& PlaneKernelFamily();

}  // namespace qz
