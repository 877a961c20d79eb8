#include "watermark/rgb32_to_yv12_alpha.h"

#include <atomic>
#include <cstddef>

#include "interface/color_tables.h"
#include "interface/cpu.h"
#include "watermark/rgb32_to_yv12_alpha_kernels.h"

namespace qz {
namespace {

struct Ycc {
    int y;
    int cb;
    int cr;
};

// BT.601 studio range in 14-bit fixed point; >> floors negative sums too.
inline Ycc ConvertPixel(const uint8_t* p) {
    const int b = p[0], g = p[1], r = p[2];
    Ycc c;
    c.y = ((Mul1606[b] + Mul8258[g] + 4211 * r) >> 14) + 16;
    c.cb = ((Mul7193[b] - Mul4768[g] - 2425 * r) >> 14) + 128;
    c.cr = ((Mul7193[r] - Mul1163[b] - 6029 * g) >> 14) + 128;
    return c;
}

// Stores Y and alpha of one pixel and returns its Cb and Cr.
inline Ycc PutPixel(const uint8_t* p, uint8_t* y, uint8_t* alpha) {
    const Ycc c = ConvertPixel(p);
    *y = uint8_t(c.y);
    *alpha = p[3];
    return c;
}

// Relaxed atomic: re-pointing the kernel (tests, benchmarks) is not a data race.
std::atomic<Yv12AlphaRowPairKernel> g_kernel{nullptr};

void SelectKernel(KernelLevel level) {
    Yv12AlphaRowPairKernel kernel = nullptr;
#if defined(__x86_64__) || defined(__i386__)
    if (level >= KernelLevel::kAvx2) kernel = Yv12AlphaRowPairAvx2;
#endif
    g_kernel.store(kernel, std::memory_order_relaxed);
}

const KernelRegistration g_registration(SelectKernel);

}  // namespace

Yv12AlphaRowPairKernel ActiveYv12AlphaRowPairKernel() { return g_kernel.load(std::memory_order_relaxed); }

void ConvertRGB32RowsToYV12Alpha(uint8_t* y, uint8_t* u, uint8_t* v, uint8_t* alpha, int yStride, int uStride,
                                 int vStride, int width, int height, const uint8_t* bits, bool topDown) {
    if (width <= 0 || height <= 0) return;
    const ptrdiff_t rowBytes = ptrdiff_t(width) * 4;
    // Output row r is memory row r (top-down) or height - 1 - r (bottom-up).
    auto sourceRow = [&](int r) { return bits + (topDown ? ptrdiff_t(r) : ptrdiff_t(height - 1 - r)) * rowBytes; };
    auto at = [](uint8_t* plane, int stride, int row, int col) { return plane + ptrdiff_t(row) * stride + col; };
    // A vector kernel, when there is one, takes the even columns of each row
    // pair and the plain loop goes on from where it stopped.
    const Yv12AlphaRowPairKernel fast = ActiveYv12AlphaRowPairKernel();

    int r = 0;
    for (; r + 1 < height; r += 2) {
        const uint8_t* s0 = sourceRow(r);
        const uint8_t* s1 = sourceRow(r + 1);
        uint8_t* y0 = at(y, yStride, r, 0);
        uint8_t* y1 = at(y, yStride, r + 1, 0);
        uint8_t* a0 = at(alpha, yStride, r, 0);
        uint8_t* a1 = at(alpha, yStride, r + 1, 0);
        uint8_t* uRow = at(u, uStride, r / 2, 0);
        uint8_t* vRow = at(v, vStride, r / 2, 0);
        int c = fast ? fast(y0, y1, a0, a1, uRow, vRow, s0, s1, width) : 0;
        for (; c + 1 < width; c += 2) {
            const Ycc p1 = PutPixel(s0 + 4 * c, y0 + c, a0 + c);
            const Ycc p2 = PutPixel(s0 + 4 * c + 4, y0 + c + 1, a0 + c + 1);
            const Ycc p3 = PutPixel(s1 + 4 * c, y1 + c, a1 + c);
            const Ycc p4 = PutPixel(s1 + 4 * c + 4, y1 + c + 1, a1 + c + 1);
            uRow[c / 2] = uint8_t((p1.cb + p2.cb + p3.cb + p4.cb) >> 2);
            vRow[c / 2] = uint8_t((p1.cr + p2.cr + p3.cr + p4.cr) >> 2);
        }
        if (c < width) {  // odd width: the last column as a vertical pair
            const Ycc top = PutPixel(s0 + 4 * c, y0 + c, a0 + c);
            const Ycc bottom = PutPixel(s1 + 4 * c, y1 + c, a1 + c);
            uRow[c / 2] = uint8_t((top.cb + bottom.cb) >> 1);
            vRow[c / 2] = uint8_t((top.cr + bottom.cr) >> 1);
        }
    }
    if (r < height) {  // odd height: the last row in horizontal pairs
        const uint8_t* s0 = sourceRow(r);
        uint8_t* y0 = at(y, yStride, r, 0);
        uint8_t* a0 = at(alpha, yStride, r, 0);
        uint8_t* uRow = at(u, uStride, r / 2, 0);
        uint8_t* vRow = at(v, vStride, r / 2, 0);
        int c = 0;
        for (; c + 1 < width; c += 2) {
            const Ycc left = PutPixel(s0 + 4 * c, y0 + c, a0 + c);
            const Ycc right = PutPixel(s0 + 4 * c + 4, y0 + c + 1, a0 + c + 1);
            uRow[c / 2] = uint8_t((left.cb + right.cb) >> 1);
            vRow[c / 2] = uint8_t((left.cr + right.cr) >> 1);
        }
        if (c < width) {  // odd width and height: the corner pixel's own chroma
            const Ycc last = PutPixel(s0 + 4 * c, y0 + c, a0 + c);
            uRow[c / 2] = uint8_t(last.cb);
            vRow[c / 2] = uint8_t(last.cr);
        }
    }
}

void ConvertRGB32ToYV12Alpha(uint8_t* y, uint8_t* u, uint8_t* v, uint8_t* alpha, int yStride, int uStride,
                             int vStride, const BITMAPINFOHEADER* lpbi, const void* bits) {
    const int width = lpbi->biWidth;
    const int64_t height = lpbi->biHeight;
    // A negative height marks top-down rows; converting them as such keeps the picture upright.
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -height : height;
    if (rows > INT32_MAX) return;
    ConvertRGB32RowsToYV12Alpha(y, u, v, alpha, yStride, uStride, vStride, width, int(rows),
                                static_cast<const uint8_t*>(bits), topDown);
}

}  // namespace qz
