// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <string>

#include "pixel_test_util.h"

using pixeltest::Bitmap;

namespace {

struct Sizes {
    int sw, sh, tw, th;
};
const Sizes kSizes[] = {{9, 7, 5, 4}, {3, 3, 7, 6}, {4, 4, 4, 4}};

std::string Name(const Sizes& s) {
    return std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " + std::to_string(s.tw) + "x" +
           std::to_string(s.th);
}

TEST(ScaleBlendDib32, TransparentSourceLeavesTheTarget) {
    for (const Sizes& s : kSizes) {
        SCOPED_TRACE(Name(s));
        Bitmap src(s.sw, s.sh, 4, true);
        src.FillRandom(1);
        for (int y = 0; y < s.sh; ++y)
            for (int x = 0; x < s.sw; ++x) src.px(x, y)[3] = 0;
        Bitmap dst(s.tw, s.th, 4, true);
        dst.FillRandom(2);
        const std::vector<uint8_t> before = dst.buf.Contents();
        EXPECT_EQ(qz::ScaleBlendDib32(src.View(), dst.View(), 0), 1);
        EXPECT_EQ(dst.buf.Contents(), before);
    }
}

TEST(ScaleBlendDib32, OpaqueSourceTakesTheScaledColours) {
    for (const Sizes& s : kSizes) {
        SCOPED_TRACE(Name(s));
        Bitmap src(s.sw, s.sh, 4, true);
        src.FillRandom(3);
        for (int y = 0; y < s.sh; ++y)
            for (int x = 0; x < s.sw; ++x) src.px(x, y)[3] = 255;
        Bitmap dst(s.tw, s.th, 4, true);
        dst.FillRandom(4);
        Bitmap old = dst, scaled = dst;
        ASSERT_EQ(qz::ScaleDib32Bilinear(src.View(), scaled.View()), 1);
        EXPECT_EQ(qz::ScaleBlendDib32(src.View(), dst.View(), 77), 1);  // the mode is not read
        for (int y = 0; y < s.th; ++y)
            for (int x = 0; x < s.tw; ++x) {
                const bool edge = x == s.tw - 1 || y == s.th - 1;
                ASSERT_EQ(0, std::memcmp(dst.px(x, y), scaled.px(x, y), 3)) << x << "," << y;
                ASSERT_EQ(dst.px(x, y)[3], edge ? old.px(x, y)[3] : 255) << x << "," << y;
            }
    }
}

TEST(ScaleBlendDib32, PartialAlpha) {
    // 2 x 2 onto 2 x 2: (0, 0) is the only inner pixel, the rest is edge.
    Bitmap src(2, 2, 4, true);
    src.Fill({200, 200, 200, 128});
    const uint8_t edgeSource[4] = {10, 20, 30, 64};
    std::memcpy(src.px(1, 0), edgeSource, 4);
    Bitmap dst(2, 2, 4, true);
    dst.Fill({100, 100, 100, 50});
    ASSERT_EQ(qz::ScaleBlendDib32(src.View(), dst.View(), 0), 1);
    // (100 * 127 + 128 * 200) / 255 = 150; 128 + (50 * 127) / 255 = 152.
    EXPECT_EQ(std::vector<uint8_t>(dst.px(0, 0), dst.px(0, 0) + 4), (std::vector<uint8_t>{150, 150, 150, 152}));
    // (100 * 191 + 64 * v) / 255, alpha kept.
    EXPECT_EQ(std::vector<uint8_t>(dst.px(1, 0), dst.px(1, 0) + 4), (std::vector<uint8_t>{77, 79, 82, 50}));
}

TEST(ScaleMaskToAlpha, MaskBecomesAlphaAndZeroClearsThePixel) {
    for (const Sizes& s : kSizes) {
        SCOPED_TRACE(Name(s));
        Bitmap mask(s.sw, s.sh, 1, true);
        for (int y = 0; y < s.sh; ++y)
            for (int x = 0; x < s.sw; ++x) *mask.px(x, y) = uint8_t((x + y) % 3 == 0 ? 0 : 40 * (x + 1) + y);
        Bitmap dst(s.tw, s.th, 4, true);
        dst.FillRandom(5);
        Bitmap old = dst, nearest(s.tw, s.th, 4, true);
        // The sample positions are those of the 32-bit nearest scaler: scale the mask spread to 4 bytes.
        Bitmap mask32(s.sw, s.sh, 4, true);
        for (int y = 0; y < s.sh; ++y)
            for (int x = 0; x < s.sw; ++x) std::memset(mask32.px(x, y), *mask.px(x, y), 4);
        ASSERT_EQ(qz::ScaleDib32Nearest(mask32.View(), nearest.View()), 1);
        EXPECT_EQ(qz::ScaleMaskToAlpha(mask.View(), dst.View()), 1);
        for (int y = 0; y < s.th; ++y)
            for (int x = 0; x < s.tw; ++x) {
                const uint8_t m = nearest.px(x, y)[0];
                const uint8_t want[4] = {m ? old.px(x, y)[0] : uint8_t(0), m ? old.px(x, y)[1] : uint8_t(0),
                                         m ? old.px(x, y)[2] : uint8_t(0), m};
                ASSERT_EQ(0, std::memcmp(dst.px(x, y), want, 4)) << x << "," << y;
            }
        EXPECT_EQ(dst.px(s.tw - 1, s.th - 1)[3], *mask.px(s.sw - 1, s.sh - 1));
    }
}

TEST(ScaleMaskMultiplyAlpha, FlatMasks) {
    struct Case {
        uint8_t mask;
        std::vector<uint8_t> want;  // for a target pixel (1, 2, 3, 200)
    };
    const Case cases[] = {
        {255, {1, 2, 3, 200}},
        {0, {0, 0, 0, 0}},
        {128, {1, 2, 3, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mask));
        Bitmap mask(5, 4, 1, true, 3, c.mask);
        Bitmap dst(7, 3, 4, true);
        dst.Fill({1, 2, 3, 200});
        EXPECT_EQ(qz::ScaleMaskMultiplyAlpha(mask.View(), dst.View()), 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(std::vector<uint8_t>(dst.px(x, y), dst.px(x, y) + 4), c.want);
    }
}

TEST(ScaleMaskMultiplyAlpha, InnerPixelsBlendTheMask) {
    // Mask columns 0 and 255 onto 4 columns (step 1365): 0 (pixel cleared), 84, 169, then the last column.
    Bitmap mask(2, 2, 1, true);
    for (int y = 0; y < 2; ++y) *mask.px(1, y) = 255;
    Bitmap dst(4, 2, 4, true);
    dst.Fill({9, 9, 9, 255});
    ASSERT_EQ(qz::ScaleMaskMultiplyAlpha(mask.View(), dst.View()), 1);
    const int alpha[4] = {0, 84, 169, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(dst.px(x, y)[3], y == 1 ? (x == 3 ? 255 : 0) : alpha[x]) << x << "," << y;
            EXPECT_EQ(dst.px(x, y)[0], dst.px(x, y)[3] ? 9 : 0) << x << "," << y;
        }
}

TEST(ScaleMaskMultiplyAlpha, MaskOffsetFollowsTheSourceBitsPerPixel) {
    struct Case {
        int bitsPerPixel, offset;
    };
    // Fewer than 8 bits would put the mask one byte before the row: read from the row start instead.
    for (const Case& c : {Case{8, 0}, Case{24, 2}, Case{32, 3}, Case{0, 0}}) {
        SCOPED_TRACE(c.bitsPerPixel);
        Bitmap mask(3 + 4, 2, 1, true, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) *mask.px(c.offset + x, y) = 255;
        qz::PlaneView view = mask.View(0, 0, 4, 2);
        view.bitsPerPixel = c.bitsPerPixel;
        Bitmap dst(4, 2, 4, true);
        dst.Fill({1, 2, 3, 200});
        ASSERT_EQ(qz::ScaleMaskMultiplyAlpha(view, dst.View()), 1);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.px(x, y)[3], 200) << x << "," << y;
    }
}

// Steps of 0 in a 1-pixel direction; the layout's last column and row apply.
TEST(AlphaScalers, OnePixelTargets) {
    for (const auto& size : {std::pair<int, int>{1, 3}, {3, 1}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        Bitmap src32(5, 4, 4, true);
        src32.Fill({50, 60, 70, 255});
        Bitmap mask(5, 4, 1, true, 3, 99);
        *mask.px(4, 3) = 200;
        Bitmap a(size.first, size.second, 4, true, 0), b = a, c = a;
        a.Fill({1, 1, 1, 1});
        b.Fill({1, 1, 1, 255});
        c.Fill({1, 1, 1, 255});
        EXPECT_EQ(qz::ScaleBlendDib32(src32.View(), a.View(), 0), 1);
        EXPECT_EQ(qz::ScaleMaskToAlpha(mask.View(), b.View()), 1);
        EXPECT_EQ(qz::ScaleMaskMultiplyAlpha(mask.View(), c.View()), 1);
        EXPECT_EQ(a.px(0, 0)[0], 50);
        EXPECT_EQ(b.px(size.first - 1, size.second - 1)[3], 200);
        EXPECT_EQ(c.px(size.first - 1, size.second - 1)[3], 200);
        EXPECT_TRUE(a.buf.Intact() && b.buf.Intact() && c.buf.Intact());
    }
}

}  // namespace
