// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pixel_test_util.h"
#include "scale/dib_common.h"

using pixeltest::Bitmap;
using qz::PlaneView;

namespace {

using Scaler = std::function<int32_t(const PlaneView&, const PlaneView&)>;

// One scaler with the bitmap format it is tested on. bpp counts bytes per pixel, 4 or 1, and is
// used directly as the length of pixel comparisons.
struct Member {
    std::string name;
    Scaler scale;
    int bpp;
    bool bottomUp;
};

// The lambdas fix the mode number, so these tests go through the same dispatch as callers do. The
// averaging scaler is not in the list, since it changes pixels even at equal sizes; tests that
// suit it add it themselves.
std::vector<Member> Members() {
    return {
        {"Dib32Bilinear", [](const PlaneView& s, const PlaneView& d) { return qz::ScaleDib32(s, d, 0); }, 4, true},
        {"Dib32Bilinear2", [](const PlaneView& s, const PlaneView& d) { return qz::ScaleDib32(s, d, 2); }, 4, true},
        {"Dib32Nearest", [](const PlaneView& s, const PlaneView& d) { return qz::ScaleDib32(s, d, 1); }, 4, true},
        {"Dib32Bicubic", [](const PlaneView& s, const PlaneView& d) { return qz::ScaleDib32(s, d, 3); }, 4, true},
        {"Dib8Bilinear", [](const PlaneView& s, const PlaneView& d) { return qz::ScaleDib8(s, d, 0); }, 1, true},
        {"Dib8Nearest", [](const PlaneView& s, const PlaneView& d) { return qz::ScaleDib8(s, d, 1); }, 1, false},
    };
}

// A sub-rectangle copied between planes of different heights: catches
// row-order mistakes and writes outside the target rectangle.
TEST(DibScalers, EqualSizesCopyTheRectangle) {
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.name);
        Bitmap src(9, 7, m.bpp, m.bottomUp);
        src.FillRandom(7);
        Bitmap dst(11, 10, m.bpp, m.bottomUp, 3, 0x5A);
        // Taken after the fill and before scaling, to supply the expected value of the pixels
        // outside the rectangle.
        Bitmap before = dst;
        ASSERT_EQ(m.scale(src.View(1, 2, 6, 4), dst.View(3, 5, 6, 4)), 1);
        for (int y = 0; y < dst.h; ++y)
            for (int x = 0; x < dst.w; ++x) {
                const bool inside = x >= 3 && x < 9 && y >= 5 && y < 9;
                // Target (3, 5) corresponds to source (1, 2), hence the shifts of 2 and 3. The
                // rectangle covers columns 3 to 8 and rows 5 to 8.
                const uint8_t* want = inside ? src.px(x - 2, y - 3) : before.px(x, y);
                ASSERT_EQ(0, std::memcmp(dst.px(x, y), want, size_t(m.bpp))) << x << "," << y;
            }
        EXPECT_TRUE(dst.buf.Intact());
    }
}

TEST(DibScalers, AverageAtEqualSizesMeansEachPixelWithItsRightAndLowerNeighbours) {
    Bitmap src(5, 4, 1, false);
    src.FillRandom(3);
    Bitmap dst(5, 4, 1, false);
    ASSERT_EQ(qz::ScaleDib8Average(src.View(), dst.View()), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // The last column has no right neighbour and counts itself twice: at x = 4, y = 0 the
            // result is (2 * p(4, 0) + 2 * p(4, 1)) / 4. The last row has none below and is copied
            // unchanged.
            const int right = x < 4 ? x + 1 : x;
            const int want = y == 3 ? *src.px(x, y)
                                    : (*src.px(x, y) + *src.px(right, y) + *src.px(x, y + 1) +
                                       *src.px(right, y + 1)) / 4;
            EXPECT_EQ(*dst.px(x, y), want) << x << "," << y;
        }
}

TEST(DibScalers, FlatColourStaysFlat) {
    std::vector<Member> members = Members();
    members.push_back({"Dib8Average", qz::ScaleDib8Average, 1, false});
    // Four different bytes, so swapped channels are noticed. One-byte formats compare only the
    // first, 40.
    const std::vector<uint8_t> colour = {40, 120, 230, 77};
    struct Sizes {
        int sw, sh, tw, th;
    };
    // Enlarging, reducing, and two cases that reduce one direction while enlarging the other.
    for (const Sizes& s : {Sizes{5, 4, 13, 9}, Sizes{13, 9, 5, 4}, Sizes{7, 7, 3, 11}, Sizes{40, 3, 9, 30}}) {
        for (const Member& m : members) {
            SCOPED_TRACE(m.name + " " + std::to_string(s.sw) + "x" + std::to_string(s.sh) + " -> " +
                         std::to_string(s.tw) + "x" + std::to_string(s.th));
            Bitmap src(s.sw, s.sh, m.bpp, m.bottomUp);
            src.Fill(colour);
            Bitmap dst(s.tw, s.th, m.bpp, m.bottomUp);
            ASSERT_EQ(m.scale(src.View(), dst.View()), 1);
            // The comparison is exact: weights that add up to slightly less than one, or a
            // rounding loss between the two passes, would already show as a value one too low.
            for (int y = 0; y < s.th; ++y)
                for (int x = 0; x < s.tw; ++x) ASSERT_EQ(0, std::memcmp(dst.px(x, y), colour.data(), size_t(m.bpp)));
            EXPECT_TRUE(dst.buf.Intact());
        }
    }
}

TEST(DibScalers, BilinearBlendsTowardTheRowBelowAndCopiesTheLastRowAndColumn) {
    // 2 x 2 onto 4 x 3: stepX 1365, stepY 2048.
    const uint8_t values[2][2] = {{0, 200}, {100, 100}};
    // Steps are in 4096ths. At x = 1 the top row gives 200 * 1365 / 4096 = 66, and halfway to the
    // row of 100s (66 + 100) / 2 = 83. The last column is copied from the upper row without
    // blending, so it stays at 200 in the middle row where a blend would give 150.
    const int want[3][4] = {{0, 66, 133, 200}, {50, 83, 116, 200}, {100, 100, 100, 100}};
    // Alpha is not blended but taken from the source pixel at the truncated position. The middle
    // row, at 0.5, still shows the alpha of source row 0, and only the last row shows 3 and 4.
    const int wantAlpha[3][4] = {{1, 1, 1, 2}, {1, 1, 1, 2}, {3, 3, 3, 4}};
    for (int bpp : {1, 4}) {
        SCOPED_TRACE(bpp);
        Bitmap src(2, 2, bpp, true);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // Fills all bytes of the pixel; for 32 bits the fourth is then replaced by 1 to 4,
                // a different alpha for each source pixel.
                std::memset(src.px(x, y), values[y][x], size_t(bpp));
                if (bpp == 4) src.px(x, y)[3] = uint8_t(1 + x + 2 * y);
            }
        Bitmap dst(4, 3, bpp, true);
        ASSERT_EQ(bpp == 4 ? qz::ScaleDib32Bilinear(src.View(), dst.View())
                           : qz::ScaleDib8Bilinear(src.View(), dst.View()),
                  1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                for (int k = 0; k < (bpp == 4 ? 3 : 1); ++k) {
                    EXPECT_EQ(dst.px(x, y)[k], want[y][x]) << x << "," << y;
                }
                if (bpp == 4) {
                    EXPECT_EQ(dst.px(x, y)[3], wantAlpha[y][x]) << x << "," << y;
                }
            }
    }
}

TEST(DibScalers, CornersShowTheSourceCorners) {
    struct Case {
        const char* name;
        int32_t (*scale)(const PlaneView&, const PlaneView&);
        int sw, sh, tw, th;
    };
    // In 97 to 10 the truncated step is 96 * 4096 / 9 = 43690, and nine steps end at 95.998, which
    // truncates to column 95. The last column has to be set on its own to show source column 96.
    const Case cases[] = {
        {"Nearest reduce", qz::ScaleDib32Nearest, 10, 10, 4, 3},
        {"Nearest enlarge", qz::ScaleDib32Nearest, 3, 3, 8, 7},
        {"Bilinear reduce", qz::ScaleDib32Bilinear, 10, 10, 4, 3},
        {"Bilinear enlarge", qz::ScaleDib32Bilinear, 3, 3, 8, 7},
        {"Bilinear odd", qz::ScaleDib32Bilinear, 97, 31, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A border one pixel wide surrounds the rectangle, so its corners are (1, 1) and (sw, sh).
        // A scaler that is off by one picks up a random border pixel.
        Bitmap src(c.sw + 2, c.sh + 2, 4, true);
        src.FillRandom(11);
        Bitmap dst(c.tw, c.th, 4, true);
        ASSERT_EQ(c.scale(src.View(1, 1, c.sw, c.sh), dst.View()), 1);
        EXPECT_EQ(0, std::memcmp(dst.px(0, 0), src.px(1, 1), 4));
        EXPECT_EQ(0, std::memcmp(dst.px(c.tw - 1, 0), src.px(c.sw, 1), 4));
        EXPECT_EQ(0, std::memcmp(dst.px(0, c.th - 1), src.px(1, c.sh), 4));
        EXPECT_EQ(0, std::memcmp(dst.px(c.tw - 1, c.th - 1), src.px(c.sw, c.sh), 4));
    }
}

TEST(DibScalers, Dib8NearestSamplesCentredColumns) {
    struct Case {
        int sw, tw;
        std::vector<int> cols;
    };
    // The column is (tw / 2 + c * sw) / tw in whole numbers, except that the last target column
    // shows the last source column. For 8 to 3 the formula gives 0, 3 and 5, and the last entry
    // becomes 7.
    const Case cases[] = {
        {9, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // equal widths: col(c) = c
        {8, 3, {0, 3, 7}},
        {3, 7, {0, 0, 1, 1, 2, 2, 2}},
        // From four times: (6 + 10 * 3) / 12 = 3 would be past the last column.
        {3, 12, {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tw);
        // Value = 16 * row + column, on a rectangle at (2, 1).
        Bitmap src(c.sw + 3, 7, 1, false);
        // The low four bits identify the column and the high four the row. Pixels left of the
        // rectangle get 14 or 15 in the low bits and those to its right at least sw, so a sample
        // from outside matches no expected column.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < src.w; ++x) *src.px(x, y) = uint8_t(16 * y + (x - 2));
        Bitmap dst(c.tw, 9, 1, false);
        ASSERT_EQ(qz::ScaleDib8Nearest(src.View(2, 1, c.sw, 5), dst.View()), 1);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < c.tw; ++x) ASSERT_EQ(*dst.px(x, y) & 15, c.cols[size_t(x)]) << x << "," << y;
        // Rows: (9 / 2 + r * 5) / 9 from row 1; the last row is the last source row.
        for (int y = 0; y < 9; ++y) {
            // Target row 4 gives 1 + (4 + 20) / 9 = 3; the 1 is the row where the rectangle
            // starts.
            const int row = y == 8 ? 5 : 1 + (4 + y * 5) / 9;
            EXPECT_EQ(*dst.px(0, y) >> 4, row) << y;
        }
    }
}

TEST(DibScalers, UnknownModesAreRefusedWithTheTargetUntouched) {
    struct Case {
        int bpp, mode;
    };
    // Mode 3 is refused for one byte per pixel only, as the 32-bit scaler has bicubic there. Modes
    // 4 and -1 are refused by both.
    for (const Case& c : {Case{1, 3}, Case{1, 4}, Case{1, -1}, Case{4, 4}, Case{4, -1}}) {
        SCOPED_TRACE(std::to_string(c.bpp) + " mode " + std::to_string(c.mode));
        Bitmap src(6, 6, c.bpp, true);
        src.FillRandom(5);
        Bitmap dst(4, 4, c.bpp, true, 3, 0x33);
        const std::vector<uint8_t> before = dst.buf.Contents();
        const int32_t result = c.bpp == 4 ? qz::ScaleDib32(src.View(), dst.View(), c.mode)
                                          : qz::ScaleDib8(src.View(), dst.View(), c.mode);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(dst.buf.Contents(), before);
    }
}

TEST(DibScalers, BilinearRefusesOnePixelTargets) {
    struct Case {
        int tw, th;
    };
    // One pixel in either direction is enough for a refusal, because the step divides by the
    // target size minus one. The views lie inside a 5x5 bitmap, so the comparison of its contents
    // also covers the pixels around them.
    for (const Case& c : {Case{1, 5}, Case{5, 1}, Case{1, 1}}) {
        for (int bpp : {1, 4}) {
            SCOPED_TRACE(std::to_string(c.tw) + "x" + std::to_string(c.th) + " bpp " + std::to_string(bpp));
            Bitmap src(6, 6, bpp, true);
            src.FillRandom(9);
            Bitmap dst(5, 5, bpp, true, 3, 0x33);
            const std::vector<uint8_t> before = dst.buf.Contents();
            const int32_t result = bpp == 4 ? qz::ScaleDib32(src.View(), dst.View(0, 0, c.tw, c.th), 0)
                                            : qz::ScaleDib8(src.View(), dst.View(0, 0, c.tw, c.th), 2);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(dst.buf.Contents(), before);
        }
    }
}

// Members whose steps divide by the target size minus one take a step of 0
// there: no division by zero and nothing outside the rectangle.
TEST(DibScalers, OnePixelTargetsOfTheOtherMembers) {
    Bitmap src32(6, 5, 4, true);
    src32.FillRandom(21);
    Bitmap src8(6, 5, 1, false);
    src8.FillRandom(22);
    {
        // Nearest keeps its layout: a 1 x 1 target is its own bottom-right pixel.
        Bitmap dst(1, 1, 4, true, 0);
        ASSERT_EQ(qz::ScaleDib32Nearest(src32.View(), dst.View()), 1);
        EXPECT_EQ(0, std::memcmp(dst.px(0, 0), src32.px(5, 4), 4));
        EXPECT_TRUE(dst.buf.Intact());
    }
    {
        // Average: the last row rule with the first source column.
        Bitmap dst(1, 1, 1, false, 0);
        ASSERT_EQ(qz::ScaleDib8Average(src8.View(), dst.View()), 1);
        // With one row, that row is the last one and is copied, not averaged: source row 4. The
        // single column takes the first source column, where nearest takes the last.
        EXPECT_EQ(*dst.px(0, 0), *src8.px(0, 4));
        EXPECT_TRUE(dst.buf.Intact());
    }
    {
        // Average, 1 column: the mean of two rows of the first column.
        Bitmap dst(1, 3, 1, false, 0);
        ASSERT_EQ(qz::ScaleDib8Average(src8.View(), dst.View()), 1);
        // Three target rows over five source rows step by 2, so the lower neighbour is source row
        // 2, the one the next target row samples, not row 1. With a single column the right
        // neighbour is the pixel itself, hence both factors of 2.
        EXPECT_EQ(*dst.px(0, 0), (2 * *src8.px(0, 0) + 2 * *src8.px(0, 2)) / 4);
        EXPECT_TRUE(dst.buf.Intact());
    }
    for (const auto& size : {std::pair<int, int>{1, 4}, {4, 1}, {1, 1}}) {
        Bitmap flat(6, 5, 4, true);
        // On a flat picture the result doesn't depend on which source pixel is sampled, so this
        // checks only that the call succeeds, keeps the colour and stays inside the target.
        flat.Fill({9, 99, 199, 255});
        Bitmap dst(size.first, size.second, 4, true, 0);
        ASSERT_EQ(qz::ScaleDib32Bicubic(flat.View(), dst.View()), 1);
        for (int y = 0; y < size.second; ++y)
            for (int x = 0; x < size.first; ++x) EXPECT_EQ(0, std::memcmp(dst.px(x, y), flat.px(0, 0), 4));
        EXPECT_TRUE(dst.buf.Intact());
    }
}

TEST(DibBicubic, SmoothingSwitchesAtFactorsOfTwo) {
    // Column 0 samples source column 0 with weight 1. Source columns 0, 0, 90, ...:
    // smoothing turns P0 = 0 into (0 + 0 + 90 / 3) / 2 = 15.
    struct Case {
        int sw, tw;
        int64_t step;
        bool smoothed;
    };
    // The step is (sw - 1) * 4096 / (tw - 1), truncated: 99 * 4096 / 199 = 2037. Factors of two
    // correspond to 2048 and 8192; 2037 and 8233 lie just outside these and are smoothed, while
    // 2145 and 7819 lie between them and are not.
    const Case cases[] = {
        {100, 200, 2037, true},
        {100, 190, 2145, false},
        {200, 100, 8233, true},
        {190, 100, 7819, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + " -> " + std::to_string(c.tw));
        EXPECT_EQ(qz::ScaleStep(c.sw, c.tw), c.step);
        Bitmap src(c.sw, 2, 4, true);
        src.Fill({90, 90, 90, 0});
        // Eight bytes are two pixels, so columns 0 and 1 both become 0 and the first 90 is at
        // column 2.
        for (int y = 0; y < 2; ++y) std::memset(src.px(0, y), 0, 8);
        Bitmap dst(c.tw, 2, 4, true);
        ASSERT_EQ(qz::ScaleDib32Bicubic(src.View(), dst.View()), 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(dst.px(0, 0)[k], c.smoothed ? 15 : 0);
    }
}

TEST(DibBicubic, TapsNearTheEndOfTheRectangle) {
    // Values 0, 100, 50, 200 along one direction, flat along the other; 4 -> 5
    // samples position 2.25 at target index 3 (step 3072, no smoothing).
    // Rows near the bottom take Y - 1, Y, Y + 1, Y: 88. Columns clamp to the
    // last column instead (X - 1, X, X + 1, X + 1): 80.
    const uint8_t line[4] = {0, 100, 50, 200};
    // Both directions use the same four values, so the differing results come only from how the
    // tap past the end is chosen.
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "rows" : "columns");
        const int sw = vertical ? 3 : 4, sh = vertical ? 4 : 3;
        // Inside a larger plane, so that taps past the rectangle would read other values.
        Bitmap src(sw + 2, sh + 2, 4, true);
        src.Fill({255, 255, 255, 7});
        // Only the three colour bytes are set. Alpha keeps the 7 from the fill, which the result
        // has to show unchanged.
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) std::memset(src.px(x + 1, y + 1), line[vertical ? y : x], 3);
        Bitmap dst(vertical ? 3 : 5, vertical ? 5 : 3, 4, true);
        ASSERT_EQ(qz::ScaleDib32Bicubic(src.View(1, 1, sw, sh), dst.View()), 1);
        const uint8_t* p = vertical ? dst.px(1, 3) : dst.px(3, 1);
        // Only the fourth tap differs, 50 for rows and 200 for columns. Its weight is negative, so
        // the larger value lowers the result from 88 to 80.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], vertical ? 88 : 80);
        EXPECT_EQ(p[3], 7);
    }
}

TEST(DibBicubic, OvershootIsClamped) {
    // A sharp edge rings below 0 and above 255 (step 2389, no smoothing); a
    // wrapped byte would break the rising order.
    Bitmap src(8, 2, 4, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) std::memset(src.px(x, y), x < 4 ? 0 : 255, 4);
    // The step is 7 * 4096 / 12 = 2389. Target column 4 samples position 2.33, where the negative
    // outer weight meets the first 255; column 6 lies just before the middle of the edge at 3.5;
    // column 7, at 4.08, gets the overshoot on the bright side.
    Bitmap dst(13, 2, 4, true);
    ASSERT_EQ(qz::ScaleDib32Bicubic(src.View(), dst.View()), 1);
    for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(dst.px(0, y)[k], 0);
            EXPECT_EQ(dst.px(12, y)[k], 255);
            EXPECT_EQ(dst.px(4, y)[k], 0);  // unclamped: -18
            EXPECT_EQ(dst.px(6, y)[k], 127);
            EXPECT_EQ(dst.px(7, y)[k], 255);  // unclamped: 273
            for (int x = 1; x < 13; ++x) EXPECT_LE(dst.px(x - 1, y)[k], dst.px(x, y)[k]) << x;
        }
}

}  // namespace
