// SPDX-License-Identifier: BSD-2-Clause
// Plain row of ConvertRGB32RowsToYV12Alpha and the family's tables by level.
#include "watermark/rgb32_to_yv12_alpha_kernels.h"
#include "watermark/rgb32_to_yv12_alpha_rows.h"

namespace qz {
namespace {

// Converts two rows of 32-bit pixels at a time into luma, alpha and half-size chroma, and holds
// the table through which the converter picks a row kernel. The C rows serve as the fallback and
// also finish the columns the AVX2 and NEON rows leave over, so a rounding change here must be
// made there too. Only the tables' addresses are stored, so the C table may be defined further
// down.
KernelFamily<Rgb32ToYv12AlphaKernels> g_family{&kRgb32ToYv12AlphaKernels_C, nullptr,
                                                QZ_AVX2_TABLE(kRgb32ToYv12AlphaKernels_AVX2), nullptr,
                                                QZ_NEON_TABLE(kRgb32ToYv12AlphaKernels_NEON)};
// Must follow g_family: objects in one source file are initialised in order of definition.
const KernelRegistration g_registration(g_family);

}  // namespace

// For width 17 the vector rows do 16 columns and call this with width 1, so only the odd-column
// branch runs.
void Rgb32ToYv12AlphaRowPair_C(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                               const uint8_t* s0, const uint8_t* s1, int width) {
    int c = 0;
    for (; c + 1 < width; c += 2) {
        const YCbCr p1 = PutYAlpha(s0 + 4 * c, y0 + c, a0 + c);
        const YCbCr p2 = PutYAlpha(s0 + 4 * c + 4, y0 + c + 1, a0 + c + 1);
        const YCbCr p3 = PutYAlpha(s1 + 4 * c, y1 + c, a1 + c);
        const YCbCr p4 = PutYAlpha(s1 + 4 * c + 4, y1 + c + 1, a1 + c + 1);
        // One shift after the sum floors once: 128, 128, 128 and 131 add to 515 and give 128.
        u[c / 2] = uint8_t((p1.cb + p2.cb + p3.cb + p4.cb) >> 2);
        v[c / 2] = uint8_t((p1.cr + p2.cr + p3.cr + p4.cr) >> 2);
    }
    if (c < width) {  // odd width: the last column as a vertical pair
        const YCbCr top = PutYAlpha(s0 + 4 * c, y0 + c, a0 + c);
        const YCbCr bottom = PutYAlpha(s1 + 4 * c, y1 + c, a1 + c);
        u[c / 2] = uint8_t((top.cb + bottom.cb) >> 1);
        v[c / 2] = uint8_t((top.cr + bottom.cr) >> 1);
    }
}

// Chosen by the address of k, not its values, so a copy of the default set also comes here.
void Rgb32ToYv12AlphaRowPairWith_C(uint8_t* y0, uint8_t* y1, uint8_t* a0, uint8_t* a1, uint8_t* u, uint8_t* v,
                                   const uint8_t* s0, const uint8_t* s1, int width, const RgbToYuvCoefs& k) {
    int c = 0;
    for (; c + 1 < width; c += 2) {
        const YCbCr p1 = PutYAlphaWith(k, s0 + 4 * c, y0 + c, a0 + c);
        const YCbCr p2 = PutYAlphaWith(k, s0 + 4 * c + 4, y0 + c + 1, a0 + c + 1);
        const YCbCr p3 = PutYAlphaWith(k, s1 + 4 * c, y1 + c, a1 + c);
        const YCbCr p4 = PutYAlphaWith(k, s1 + 4 * c + 4, y1 + c + 1, a1 + c + 1);
        u[c / 2] = uint8_t((p1.cb + p2.cb + p3.cb + p4.cb) >> 2);
        v[c / 2] = uint8_t((p1.cr + p2.cr + p3.cr + p4.cr) >> 2);
    }
    if (c < width) {
        const YCbCr top = PutYAlphaWith(k, s0 + 4 * c, y0 + c, a0 + c);
        const YCbCr bottom = PutYAlphaWith(k, s1 + 4 * c, y1 + c, a1 + c);
        u[c / 2] = uint8_t((top.cb + bottom.cb) >> 1);
        v[c / 2] = uint8_t((top.cr + bottom.cr) >> 1);
    }
}

const Rgb32ToYv12AlphaKernels kRgb32ToYv12AlphaKernels_C = {Rgb32ToYv12AlphaRowPair_C, Rgb32ToYv12AlphaRowPairWith_C};

const KernelFamily<Rgb32ToYv12AlphaKernels>& Rgb32ToYv12AlphaKernelFamily() { return g_family; }

}  // namespace qz
