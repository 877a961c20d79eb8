// ConvertRGB32ToYV12Alpha at every vector level this CPU supports against the
// reference loop: every colour, then seeded random sizes, strides, row
// orders and pixels, every byte of the four planes compared, the stride gaps
// and the guard bytes around each plane included. QZ_FORCE_REFERENCE=1 runs
// the whole test program on the reference kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "interface/cpu.h"
#include "support/kernel_levels.h"
#include "watermark/rgb32_to_yv12_alpha.h"
#include "watermark/rgb32_to_yv12_alpha_kernels.h"

namespace {

using qz::KernelLevel;
using qztest::FastLevels;
using qztest::ForcedReference;
using qztest::LevelName;

#define REQUIRE_FAST_LEVELS() \
    if (FastLevels().empty()) GTEST_SKIP() << "reference kernels only (forced or no vector unit)"

// The four target planes in one buffer, each with guard bytes before and
// after it; every byte starts random.
struct Target {
    static constexpr size_t kGuard = 32;
    int yStride, uStride, vStride;
    size_t ySize, cSize, yAt, uAt, vAt, aAt;
    std::vector<uint8_t> bytes;
    Target(int w, int h, int yPad, int uPad, int vPad, std::mt19937& rng)
        : yStride(w + yPad), uStride((w + 1) / 2 + uPad), vStride((w + 1) / 2 + vPad) {
        const int ch = (h + 1) / 2;
        ySize = size_t(h - 1) * yStride + w;
        cSize = size_t(ch - 1) * std::max(uStride, vStride) + (w + 1) / 2;
        yAt = kGuard;
        uAt = yAt + ySize + kGuard;
        vAt = uAt + cSize + kGuard;
        aAt = vAt + cSize + kGuard;
        bytes.resize(aAt + ySize + kGuard);
        for (auto& b : bytes) b = uint8_t(rng());
    }
    void Convert(const BITMAPINFOHEADER& hdr, const std::vector<uint8_t>& bits) {
        uint8_t* p = bytes.data();
        qz::ConvertRGB32ToYV12Alpha(p + yAt, p + uAt, p + vAt, p + aAt, yStride, uStride, vStride, &hdr, bits.data());
    }
};

BITMAPINFOHEADER Header(int w, int h) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    return hdr;
}

TEST(Yv12AlphaVariants, ForcedReferenceIsInForce) {
    if (!ForcedReference()) GTEST_SKIP() << "QZ_FORCE_REFERENCE is not 1";
    EXPECT_TRUE(qz::Rgb32ToYv12AlphaKernelFamily().AtReference());
}

// 256 bitmaps of 256 x 256: blue runs along the columns, green along the
// rows, red over the set, so every colour is converted once; alpha random.
TEST(Yv12AlphaVariants, EveryColourMatchesReference) {
    REQUIRE_FAST_LEVELS();
    std::mt19937 rng(5);
    const BITMAPINFOHEADER hdr = Header(256, 256);
    std::vector<uint8_t> bits(256 * 256 * 4);
    for (int red = 0; red < 256; ++red) {
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                uint8_t* p = &bits[(size_t(g) * 256 + b) * 4];
                p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(red), p[3] = uint8_t(rng());
            }
        Target base(256, 256, 0, 0, 0, rng);
        Target ref = base;
        qz::SetKernelLevel(KernelLevel::kReference);
        ref.Convert(hdr, bits);
        for (KernelLevel level : FastLevels()) {
            Target fast = base;
            qz::SetKernelLevel(level);
            fast.Convert(hdr, bits);
            ASSERT_EQ(ref.bytes, fast.bytes) << "level " << int(level) << " red " << red;
        }
    }
    qztest::RestoreKernelLevel();
}

TEST(Yv12AlphaVariants, RandomBitmapsMatchReference) {
    REQUIRE_FAST_LEVELS();
    std::mt19937 rng(77);
    // Around the vector step (16) and its overlapping last step.
    std::vector<std::pair<int, int>> sizes = {{1, 1},  {1, 2},  {2, 1},  {2, 2},  {3, 3},  {15, 2}, {16, 2},
                                              {17, 3}, {18, 2}, {31, 4}, {32, 2}, {33, 5}, {34, 2}, {47, 6},
                                              {48, 1}, {63, 2}, {64, 7}, {65, 3}, {1, 40}, {720, 3}};
    std::uniform_int_distribution<int> side(1, 150), pad(0, 20);
    for (int i = 0; i < 120; ++i) sizes.push_back({side(rng), side(rng)});
    for (auto [w, h] : sizes)
        for (bool topDown : {false, true})
            for (bool padded : {false, true}) {
                std::vector<uint8_t> bits(size_t(w) * h * 4);
                for (auto& b : bits) b = uint8_t(rng());
                const BITMAPINFOHEADER hdr = Header(w, topDown ? -h : h);
                Target base(w, h, padded ? pad(rng) : 0, padded ? pad(rng) : 0, padded ? pad(rng) : 0, rng);
                Target ref = base;
                qz::SetKernelLevel(KernelLevel::kReference);
                ref.Convert(hdr, bits);
                for (KernelLevel level : FastLevels()) {
                    Target fast = base;
                    qz::SetKernelLevel(level);
                    fast.Convert(hdr, bits);
                    ASSERT_EQ(ref.bytes, fast.bytes) << "level " << int(level) << " " << w << "x" << h
                                                     << (topDown ? " top-down" : " bottom-up") << " strides "
                                                     << base.yStride << "/" << base.uStride << "/" << base.vStride;
                }
                qztest::RestoreKernelLevel();
            }
}

}  // namespace
