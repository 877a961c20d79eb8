// SPDX-License-Identifier: BSD-2-Clause
// The plain row pair of every YV12 to RGB converter, for 3 or 4 bytes a pixel.
#pragma once

#include <cstdint>

#include "snapshot/color_math.h"

namespace qz {

// The columns of a row pair in 2 x 2 blocks, then an odd last column as a
// vertical pair. kOpaque sets the fourth byte of a 4-byte pixel to 255.
template <int kBytes, bool kOpaque>
void PlainRowPair(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                  int64_t w) {
    auto put = [](uint8_t* dst, int64_t c, uint8_t luma, const ChromaTerms& t) {
        uint8_t* p = dst + c * kBytes;
        StoreBgr(p, luma, t);
        if (kOpaque) p[3] = 255;
    };
    int64_t c = 0;
    for (; c + 1 < w; c += 2) {
        // All four samples are read before the first store, which the
        // compiler must otherwise assume to alias them.
        const uint8_t a = y0[c], b = y0[c + 1], e = y1[c], f = y1[c + 1];
        const ChromaTerms t = MakeChromaTerms(u[c / 2], v[c / 2]);
        put(d0, c, a, t);
        put(d0, c + 1, b, t);
        put(d1, c, e, t);
        put(d1, c + 1, f, t);
    }
    if (c < w) {
        const ChromaTerms t = MakeChromaTerms(u[c / 2], v[c / 2]);
        put(d0, c, y0[c], t);
        put(d1, c, y1[c], t);
    }
}

// PlainRowPair<3, false> with any coefficients.
inline void PlainRowPairWith(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                             const uint8_t* v, int64_t w, const YuvToRgbCoefs& k) {
    int64_t c = 0;
    for (; c + 1 < w; c += 2) {
        const uint8_t a = y0[c], b = y0[c + 1], e = y1[c], f = y1[c + 1];
        const ChromaTerms t = MakeChromaTermsWith(k, u[c / 2], v[c / 2]);
        StoreBgrWith(k, d0 + 3 * c, a, t);
        StoreBgrWith(k, d0 + 3 * c + 3, b, t);
        StoreBgrWith(k, d1 + 3 * c, e, t);
        StoreBgrWith(k, d1 + 3 * c + 3, f, t);
    }
    if (c < w) {
        const ChromaTerms t = MakeChromaTermsWith(k, u[c / 2], v[c / 2]);
        StoreBgrWith(k, d0 + 3 * c, y0[c], t);
        StoreBgrWith(k, d1 + 3 * c, y1[c], t);
    }
}

}  // namespace qz
