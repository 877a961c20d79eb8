// SPDX-License-Identifier: BSD-2-Clause
// Plain rows of the plane scaler and the family's tables by level.
#include "scale/plane_kernels.h"

namespace qz {
namespace {

// From i0 and i1 alone, so it serves every form of the column table.
inline void FilterRow(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    for (int c = 0; c < t.padded; ++c) {
        const int a = row[t.i0[c]], b = row[t.i1[c]];
        out[c] = int16_t(a + (((b - a) * 16 * w[c]) >> 16));
    }
}

KernelFamily<PlaneKernels> g_family{&kPlaneKernels_C, QZ_SSE41_TABLE(kPlaneKernels_SSE41),
                                    QZ_AVX2_TABLE(kPlaneKernels_AVX2), QZ_AVX512_TABLE(kPlaneKernels_AVX512),
                                    QZ_NEON_TABLE(kPlaneKernels_NEON), QZ_WASM_TABLE(kPlaneKernels_WASM)};
const KernelRegistration g_registration(g_family);

}  // namespace

void ScaleFilterRowShuffle_C(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    FilterRow(row, t, w, out);
}

void ScaleFilterRowShuffle2_C(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    FilterRow(row, t, w, out);
}

void ScaleFilterRowGather_C(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    FilterRow(row, t, w, out);
}

void ScaleFilterRowPermute_C(const uint8_t* row, const ColumnTable& t, const int16_t* w, int16_t* out) {
    FilterRow(row, t, w, out);
}

void ScaleBlendRows_C(const int16_t* h0, const int16_t* h1, int wy, uint8_t* out, int count) {
    for (int c = 0; c < count; ++c) out[c] = uint8_t(h0[c] + (((h1[c] - h0[c]) * 16 * wy) >> 16));
}

void ScaleBlendBytes_C(const uint8_t* a, const uint8_t* b, int w, uint8_t* out, int count) {
    for (int c = 0; c < count; ++c) out[c] = uint8_t(a[c] + (((b[c] - a[c]) * 16 * w) >> 16));
}

// The column of FilterRow, then the blend of ScaleBlendRows_C.
// The rows ahead are a hint for the vector rows only.
void ScaleFilterBlendPermute_C(const uint8_t* row0, const uint8_t* row1, const ColumnTable& t, int wy,
                               uint8_t* out, const uint8_t*, const uint8_t*) {
    for (int c = 0; c < t.count; ++c) {
        const int w = t.weight[c];
        const int a0 = row0[t.i0[c]], b0 = row0[t.i1[c]];
        const int h0 = a0 + (((b0 - a0) * 16 * w) >> 16);
        int h1 = h0;
        if (wy != 0) {
            const int a1 = row1[t.i0[c]], b1 = row1[t.i1[c]];
            h1 = a1 + (((b1 - a1) * 16 * w) >> 16);
        }
        out[c] = uint8_t(h0 + (((h1 - h0) * 16 * wy) >> 16));
    }
}

void ScaleNearestPermute_C(const uint8_t* row, const ColumnTable& t, uint8_t* out, const uint8_t*,
                           const uint8_t*) {
    for (int c = 0; c < t.count; ++c) out[c] = row[t.nearest[c]];
}

// No permute form at this level: the C rows serve every other form alike.
const PlaneKernels kPlaneKernels_C = {ScaleFilterRowShuffle_C, ScaleFilterRowShuffle2_C, ScaleFilterRowGather_C,
                                      ScaleBlendRows_C, nullptr, ScaleBlendBytes_C};

const KernelFamily<PlaneKernels>& PlaneKernelFamily() { return g_family; }

}  // namespace qz
