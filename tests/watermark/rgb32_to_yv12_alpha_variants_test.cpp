// SPDX-License-Identifier: BSD-2-Clause
// ConvertRGB32ToYV12Alpha at every vector level this CPU supports against the
// C rows: every colour, then seeded random sizes, strides, row orders and
// pixels, every byte of the four planes compared, the stride gaps and the
// guard bytes around the planes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "watermark/rgb32_to_yv12_alpha.h"
#include "watermark/rgb32_to_yv12_alpha_kernels.h"

namespace {

using checkasm::AtLevel;
using checkasm::FastLevels;
using checkasm::LevelName;
using qz::KernelLevel;

// The four target planes one after the other in one guarded buffer, with a
// gap between them; every byte starts random.
struct Target {
    static constexpr size_t kGap = 32;
    int w, h, yStride, uStride, vStride;
    size_t ySize, cSize, yAt, uAt, vAt, aAt;
    checkasm::GuardedBuffer buffer;
    Target(int width, int height, int yPad, int uPad, int vPad, std::mt19937& rng)
        : w(width),
          h(height),
          yStride(w + yPad),
          uStride((w + 1) / 2 + uPad),
          vStride((w + 1) / 2 + vPad),
          ySize(size_t(h - 1) * yStride + w),
          cSize(size_t((h + 1) / 2 - 1) * std::max(uStride, vStride) + (w + 1) / 2),
          yAt(0),
          uAt(yAt + ySize + kGap),
          vAt(uAt + cSize + kGap),
          aAt(vAt + cSize + kGap),
          buffer(aAt + ySize, rng) {}
    void Convert(const BITMAPINFOHEADER& hdr, const std::vector<uint8_t>& bits) {
        uint8_t* p = buffer.data();
        qz::ConvertRGB32ToYV12Alpha(p + yAt, p + uAt, p + vAt, p + aAt, yStride, uStride, vStride, &hdr, bits.data());
    }
    checkasm::Layout Layout() const {
        const size_t cw = size_t(w + 1) / 2, ch = size_t(h + 1) / 2;
        return {checkasm::PlaneAt("Y", yAt, size_t(w), size_t(h), size_t(yStride)),
                checkasm::PlaneAt("U", uAt, cw, ch, size_t(uStride)),
                checkasm::PlaneAt("V", vAt, cw, ch, size_t(vStride)),
                checkasm::PlaneAt("alpha", aAt, size_t(w), size_t(h), size_t(yStride))};
    }
};

BITMAPINFOHEADER Header(int w, int h) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    return hdr;
}

// 256 bitmaps of 256 x 256: blue runs along the columns, green along the
// rows, red over the set, so every colour is converted once; alpha random.
TEST(Yv12AlphaVariants, EveryColourMatchesReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(5);
    const BITMAPINFOHEADER hdr = Header(256, 256);
    std::vector<uint8_t> bits(256 * 256 * 4);
    for (int red = 0; red < 256; ++red) {
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                uint8_t* p = &bits[(size_t(g) * 256 + b) * 4];
                p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(red), p[3] = uint8_t(rng());
            }
        const Target base(256, 256, 0, 0, 0, rng);
        Target ref = base;
        AtLevel(KernelLevel::kReference, [&] { ref.Convert(hdr, bits); });
        for (KernelLevel level : FastLevels()) {
            Target fast = base;
            AtLevel(level, [&] { fast.Convert(hdr, bits); });
            ASSERT_TRUE(checkasm::SameBytes(ref.buffer, fast.buffer, base.Layout()))
                << LevelName(level) << " red " << red;
        }
    }
}

TEST(Yv12AlphaVariants, RandomBitmapsMatchReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(77);
    // Around the vector step (16) and its overlapping last step.
    std::vector<std::pair<int, int>> sizes = {{1, 1},  {1, 2},  {2, 1},  {2, 2},  {3, 3},  {15, 2}, {16, 2},
                                              {17, 3}, {18, 2}, {31, 4}, {32, 2}, {33, 5}, {34, 2}, {47, 6},
                                              {48, 1}, {63, 2}, {64, 7}, {65, 3}, {1, 40}, {720, 3}};
    std::uniform_int_distribution<int> side(1, 150), pad(0, 20);
    for (int i = 0; i < 120; ++i) sizes.push_back({side(rng), side(rng)});
    for (const auto& size : sizes)
        for (bool topDown : {false, true})
            for (bool padded : {false, true}) {
                const int w = size.first, h = size.second;
                std::vector<uint8_t> bits(size_t(w) * h * 4);
                for (auto& b : bits) b = uint8_t(rng());
                const BITMAPINFOHEADER hdr = Header(w, topDown ? -h : h);
                const Target base(w, h, padded ? pad(rng) : 0, padded ? pad(rng) : 0, padded ? pad(rng) : 0, rng);
                Target ref = base;
                AtLevel(KernelLevel::kReference, [&] { ref.Convert(hdr, bits); });
                for (KernelLevel level : FastLevels()) {
                    Target fast = base;
                    AtLevel(level, [&] { fast.Convert(hdr, bits); });
                    ASSERT_TRUE(checkasm::SameBytes(ref.buffer, fast.buffer, base.Layout()))
                        << LevelName(level) << " " << w << "x" << h << (topDown ? " top-down" : " bottom-up")
                        << " strides " << base.yStride << "/" << base.uStride << "/" << base.vStride;
                }
            }
}

}  // namespace
