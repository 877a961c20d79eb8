// SPDX-License-Identifier: BSD-2-Clause
// The sharp stage's block transform, written once in plain loops and compiled
// by every level's file with that level's instructions (included inside each
// file's anonymous namespace): the compiler vectorises the sixteen-lane loops,
// and since every lane does the same IEEE operations in the same order (no
// contraction, no reassociation), every level gives the same floats. Not a
// header to include anywhere else.
//
// Forward: decimation in frequency, spans size/2 down to 16 on contiguous
// lanes, then each group of 256 transposed (16 x 16) so that spans 8 to 1 run
// on rows of sixteen lanes too. The spectrum stays in that order (bit
// reversed, then transposed in its group); the kernels' spectra are stored in
// it, and the inverse undoes the steps in reverse.

// The sixteen lanes of a loop never overlap (the spans are at least 16 apart,
// or the rows are): said to the compiler, which cannot see it and would not
// vectorise otherwise at -O2.
#if defined(__clang__)
// A sanitizer's checks keep a loop from being vectorised: said, not an error.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpass-failed"
#define QZ_LANES _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define QZ_LANES _Pragma("GCC ivdep")
#else
#define QZ_LANES
#endif

// Sixteen butterflies: lanes of a (re, im) against lanes of b.
inline void RowDif(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                   const float* __restrict wr, const float* __restrict wi) {
    QZ_LANES for (int32_t v = 0; v < 16; ++v) {
        const float xr = ar[v], xi = ai[v], yr = br[v], yi = bi[v];
        ar[v] = xr + yr;
        ai[v] = xi + yi;
        const float dr = xr - yr, di = xi - yi;
        br[v] = dr * wr[v] - di * wi[v];
        bi[v] = dr * wi[v] + di * wr[v];
    }
}

inline void RowDit(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                   const float* __restrict wr, const float* __restrict wi) {
    QZ_LANES for (int32_t v = 0; v < 16; ++v) {
        const float xr = ar[v], xi = ai[v], yr = br[v], yi = bi[v];
        const float cr = yr * wr[v] + yi * wi[v], ci = yi * wr[v] - yr * wi[v];  // times the conjugate
        ar[v] = xr + cr;
        ai[v] = xi + ci;
        br[v] = xr - cr;
        bi[v] = xi - ci;
    }
}

// The same with one twiddle for all lanes.
inline void RowDif1(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi, float wr,
                    float wi) {
    QZ_LANES for (int32_t v = 0; v < 16; ++v) {
        const float xr = ar[v], xi = ai[v], yr = br[v], yi = bi[v];
        ar[v] = xr + yr;
        ai[v] = xi + yi;
        const float dr = xr - yr, di = xi - yi;
        br[v] = dr * wr - di * wi;
        bi[v] = dr * wi + di * wr;
    }
}

inline void RowDit1(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi, float wr,
                    float wi) {
    QZ_LANES for (int32_t v = 0; v < 16; ++v) {
        const float xr = ar[v], xi = ai[v], yr = br[v], yi = bi[v];
        const float cr = yr * wr + yi * wi, ci = yi * wr - yr * wi;
        ar[v] = xr + cr;
        ai[v] = xi + ci;
        br[v] = xr - cr;
        bi[v] = xi - ci;
    }
}

inline void ForwardTransform(float* re, float* im, int32_t size, const float* twr, const float* twi) {
    for (int32_t h = size / 2; h >= 16; h /= 2)
        for (int32_t g = 0; g < size; g += 2 * h)
            for (int32_t j = 0; j < h; j += 16) {
                const int32_t a = g + j;
                RowDif(re + a, im + a, re + a + h, im + a + h, twr + h + j, twi + h + j);
            }
    alignas(64) float tr[256], ti[256];
    for (int32_t g = 0; g < size; g += 256) {
        for (int32_t b = 0; b < 16; ++b)
            for (int32_t i = 0; i < 16; ++i) {
                tr[16 * i + b] = re[g + 16 * b + i];
                ti[16 * i + b] = im[g + 16 * b + i];
            }
        for (int32_t h = 8; h >= 1; h /= 2)
            for (int32_t i0 = 0; i0 < 16; i0 += 2 * h)
                for (int32_t j = 0; j < h; ++j) {
                    const int32_t a = 16 * (i0 + j), b = a + 16 * h;
                    RowDif1(tr + a, ti + a, tr + b, ti + b, twr[h + j], twi[h + j]);
                }
        std::memcpy(re + g, tr, sizeof tr);
        std::memcpy(im + g, ti, sizeof ti);
    }
}

inline void InverseTransform(float* re, float* im, int32_t size, const float* twr, const float* twi) {
    alignas(64) float tr[256], ti[256];
    for (int32_t g = 0; g < size; g += 256) {
        std::memcpy(tr, re + g, sizeof tr);
        std::memcpy(ti, im + g, sizeof ti);
        for (int32_t h = 1; h <= 8; h *= 2)
            for (int32_t i0 = 0; i0 < 16; i0 += 2 * h)
                for (int32_t j = 0; j < h; ++j) {
                    const int32_t a = 16 * (i0 + j), b = a + 16 * h;
                    RowDit1(tr + a, ti + a, tr + b, ti + b, twr[h + j], twi[h + j]);
                }
        for (int32_t b = 0; b < 16; ++b)
            for (int32_t i = 0; i < 16; ++i) {
                re[g + 16 * b + i] = tr[16 * i + b];
                im[g + 16 * b + i] = ti[16 * i + b];
            }
    }
    for (int32_t h = 16; h <= size / 2; h *= 2)
        for (int32_t g = 0; g < size; g += 2 * h)
            for (int32_t j = 0; j < h; j += 16) {
                const int32_t a = g + j;
                RowDit(re + a, im + a, re + a + h, im + a + h, twr + h + j, twi + h + j);
            }
}

// One block of the sharp stage (see SharpBlock in resample_kernels.h).
inline void SharpBlockBody(const SharpBlock& b) {
    const int32_t n = b.size;
    for (int32_t s = 0; s < b.inputs; ++s) ForwardTransform(b.re[s], b.im[s], n, b.twiddleRe, b.twiddleIm);
    if (b.inputs == 1) {
        // One input, two kernels: the two phases of an upsampler, into re/im[1] and re/im[0].
        float* __restrict ar = b.re[0];
        float* __restrict ai = b.im[0];
        float* __restrict cr = b.re[1];
        float* __restrict ci = b.im[1];
        const float* __restrict k0r = b.kernelRe[0];
        const float* __restrict k0i = b.kernelIm[0];
        const float* __restrict k1r = b.kernelRe[1];
        const float* __restrict k1i = b.kernelIm[1];
        for (int32_t k = 0; k < n; k += 16)
            QZ_LANES for (int32_t v = 0; v < 16; ++v) {
                const float xr = ar[k + v], xi = ai[k + v];
                cr[k + v] = xr * k1r[k + v] - xi * k1i[k + v];
                ci[k + v] = xr * k1i[k + v] + xi * k1r[k + v];
                ar[k + v] = xr * k0r[k + v] - xi * k0i[k + v];
                ai[k + v] = xr * k0i[k + v] + xi * k0r[k + v];
            }
        InverseTransform(ar, ai, n, b.twiddleRe, b.twiddleIm);
        InverseTransform(cr, ci, n, b.twiddleRe, b.twiddleIm);
    } else {
        // Two inputs (the even and odd samples of a downsampler) through their kernels, summed.
        float* __restrict ar = b.re[0];
        float* __restrict ai = b.im[0];
        const float* __restrict cr = b.re[1];
        const float* __restrict ci = b.im[1];
        const float* __restrict k0r = b.kernelRe[0];
        const float* __restrict k0i = b.kernelIm[0];
        const float* __restrict k1r = b.kernelRe[1];
        const float* __restrict k1i = b.kernelIm[1];
        for (int32_t k = 0; k < n; k += 16)
            QZ_LANES for (int32_t v = 0; v < 16; ++v) {
                const float xr = ar[k + v], xi = ai[k + v], yr = cr[k + v], yi = ci[k + v];
                const float pr = xr * k0r[k + v] - xi * k0i[k + v], pi = xr * k0i[k + v] + xi * k0r[k + v];
                const float qr = yr * k1r[k + v] - yi * k1i[k + v], qi = yr * k1i[k + v] + yi * k1r[k + v];
                ar[k + v] = pr + qr;
                ai[k + v] = pi + qi;
            }
        InverseTransform(ar, ai, n, b.twiddleRe, b.twiddleIm);
    }
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
