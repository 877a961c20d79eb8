// SPDX-License-Identifier: BSD-2-Clause
#include "watermark/rgb32_to_yv12_alpha.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Bgra {
    uint8_t b, g, r, a;
};

constexpr Bgra kBlack{0, 0, 0, 255};
constexpr Bgra kWhite{255, 255, 255, 255};
constexpr Bgra kGrey{128, 128, 128, 255};
constexpr Bgra kRed{0, 0, 255, 255};
constexpr Bgra kGreen{0, 255, 0, 255};
constexpr Bgra kBlue{255, 0, 0, 255};

// Planes of a converted bitmap, with strides wider than the planes so that
// writes past a row show up in the padding.
struct Planes {
    static constexpr int kPad = 3;
    static constexpr uint8_t kUntouched = 0xEE;
    int w, h, cw, ch;
    std::vector<uint8_t> y, u, v, a;

    Planes(int width, int height)
        : w(width),
          h(height),
          cw((width + 1) / 2),
          ch((height + 1) / 2),
          y(size_t((w + kPad) * h), kUntouched),
          u(size_t((cw + kPad) * ch), kUntouched),
          v(size_t((cw + kPad) * ch), kUntouched),
          a(size_t((w + kPad) * h), kUntouched) {}

    int Y(int r, int c) const { return y[size_t(r * (w + kPad) + c)]; }
    int A(int r, int c) const { return a[size_t(r * (w + kPad) + c)]; }
    int U(int r, int c) const { return u[size_t(r * (cw + kPad) + c)]; }
    int V(int r, int c) const { return v[size_t(r * (cw + kPad) + c)]; }

    bool PaddingUntouched() const {
        for (int r = 0; r < h; ++r)
            for (int c = w; c < w + kPad; ++c)
                if (y[size_t(r * (w + kPad) + c)] != kUntouched || a[size_t(r * (w + kPad) + c)] != kUntouched)
                    return false;
        for (int r = 0; r < ch; ++r)
            for (int c = cw; c < cw + kPad; ++c)
                if (u[size_t(r * (cw + kPad) + c)] != kUntouched || v[size_t(r * (cw + kPad) + c)] != kUntouched)
                    return false;
        return true;
    }
};

// rows: the picture top row first. Stored bottom-up (positive height) as
// Windows keeps bitmaps, or top-down with a negative height.
Planes Convert(const std::vector<std::vector<Bgra>>& rows, bool topDown = false) {
    const int h = int(rows.size());
    const int w = int(rows[0].size());
    std::vector<uint8_t> bits;
    for (int i = 0; i < h; ++i) {
        const auto& row = rows[size_t(topDown ? i : h - 1 - i)];
        for (const Bgra& p : row) bits.insert(bits.end(), {p.b, p.g, p.r, p.a});
    }
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = w;
    bi.biHeight = topDown ? -h : h;
    bi.biBitCount = 32;
    Planes out(w, h);
    qz::ConvertRGB32ToYV12Alpha(out.y.data(), out.u.data(), out.v.data(), out.a.data(), w + Planes::kPad,
                                out.cw + Planes::kPad, out.cw + Planes::kPad, &bi, bits.data());
    return out;
}

struct PixelCase {
    const char* name;
    Bgra pixel;
    int y, cb, cr;
};

class WorkedValues : public testing::TestWithParam<PixelCase> {};

// A uniform 2 x 2 block: every Y is the pixel's, the chroma mean its own Cb and Cr.
TEST_P(WorkedValues, UniformBlockGivesThePixelsValues) {
    const PixelCase& c = GetParam();
    const Planes p = Convert({{c.pixel, c.pixel}, {c.pixel, c.pixel}});
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col) {
            EXPECT_EQ(p.Y(r, col), c.y);
            EXPECT_EQ(p.A(r, col), 255);
        }
    EXPECT_EQ(p.U(0, 0), c.cb);
    EXPECT_EQ(p.V(0, 0), c.cr);
    EXPECT_TRUE(p.PaddingUntouched());
}

INSTANTIATE_TEST_SUITE_P(, WorkedValues,
                         testing::Values(PixelCase{"black", kBlack, 16, 128, 128},
                                         PixelCase{"white", kWhite, 235, 128, 128},
                                         PixelCase{"grey", kGrey, 125, 128, 128}, PixelCase{"red", kRed, 81, 90, 239},
                                         PixelCase{"green", kGreen, 144, 53, 34},
                                         PixelCase{"blue", kBlue, 40, 239, 109}),
                         [](const testing::TestParamInfo<PixelCase>& i) { return std::string(i.param.name); });

TEST(ConvertRGB32ToYV12Alpha, ChromaIsTheFlooredMeanOfTheBlock) {
    const Planes p = Convert({{kRed, kGreen}, {kBlue, kWhite}});
    EXPECT_EQ(p.U(0, 0), 127);  // (90 + 53 + 239 + 128) >> 2
    EXPECT_EQ(p.V(0, 0), 127);  // (239 + 34 + 109 + 128) >> 2, the floor of 127.5
    EXPECT_EQ(p.Y(0, 0), 81);
    EXPECT_EQ(p.Y(0, 1), 144);
    EXPECT_EQ(p.Y(1, 0), 40);
    EXPECT_EQ(p.Y(1, 1), 235);
}

TEST(ConvertRGB32ToYV12Alpha, OddWidthPairsTheLastColumnVertically) {
    const Planes p = Convert({{kWhite, kWhite, kRed}, {kWhite, kWhite, kGreen}});
    EXPECT_EQ(p.U(0, 0), 128);
    EXPECT_EQ(p.V(0, 0), 128);
    EXPECT_EQ(p.U(0, 1), 71);   // (90 + 53) >> 1
    EXPECT_EQ(p.V(0, 1), 136);  // (239 + 34) >> 1
    EXPECT_EQ(p.Y(0, 2), 81);
    EXPECT_EQ(p.Y(1, 2), 144);
    EXPECT_TRUE(p.PaddingUntouched());
}

TEST(ConvertRGB32ToYV12Alpha, OddHeightPairsTheLastRowHorizontally) {
    const Planes p = Convert({{kWhite, kWhite, kWhite, kWhite},
                              {kWhite, kWhite, kWhite, kWhite},
                              {kRed, kGreen, kBlue, kBlack}});
    EXPECT_EQ(p.U(1, 0), 71);   // red and green side by side
    EXPECT_EQ(p.V(1, 0), 136);
    EXPECT_EQ(p.U(1, 1), 183);  // (239 + 128) >> 1
    EXPECT_EQ(p.V(1, 1), 118);  // (109 + 128) >> 1
    EXPECT_EQ(p.Y(2, 0), 81);
    EXPECT_EQ(p.Y(2, 3), 16);
    EXPECT_TRUE(p.PaddingUntouched());
}

TEST(ConvertRGB32ToYV12Alpha, OddWidthAndHeightConvertTheCornerPixelAlone) {
    const Planes p = Convert({{kWhite, kWhite, kWhite}, {kWhite, kWhite, kWhite}, {kWhite, kWhite, kBlue}});
    EXPECT_EQ(p.Y(2, 2), 40);
    EXPECT_EQ(p.U(1, 1), 239);
    EXPECT_EQ(p.V(1, 1), 109);
    EXPECT_EQ(p.U(1, 0), 128);
    EXPECT_TRUE(p.PaddingUntouched());
}

TEST(ConvertRGB32ToYV12Alpha, OneByOnePixel) {
    const Planes p = Convert({{kRed}});
    EXPECT_EQ(p.Y(0, 0), 81);
    EXPECT_EQ(p.U(0, 0), 90);
    EXPECT_EQ(p.V(0, 0), 239);
    EXPECT_TRUE(p.PaddingUntouched());
}

TEST(ConvertRGB32ToYV12Alpha, BottomRowInMemoryBecomesTheLastRow) {
    // Bottom-up storage: the first row in memory is the picture's bottom row.
    const Planes p = Convert({{kRed, kRed}, {kGreen, kGreen}, {kBlue, kBlue}, {kBlack, kBlack}});
    EXPECT_EQ(p.Y(0, 0), 81);
    EXPECT_EQ(p.Y(1, 1), 144);
    EXPECT_EQ(p.Y(2, 0), 40);
    EXPECT_EQ(p.Y(3, 1), 16);
}

TEST(ConvertRGB32ToYV12Alpha, TopDownBitmapComesOutUpright) {
    const std::vector<std::vector<Bgra>> rows = {
        {kRed, kGreen, kBlue}, {kBlack, kWhite, kGrey}, {kBlue, kRed, kGreen}};
    const Planes bottomUp = Convert(rows, false);
    const Planes topDown = Convert(rows, true);
    EXPECT_EQ(topDown.y, bottomUp.y);
    EXPECT_EQ(topDown.u, bottomUp.u);
    EXPECT_EQ(topDown.v, bottomUp.v);
    EXPECT_EQ(topDown.a, bottomUp.a);
    EXPECT_EQ(topDown.Y(0, 0), 81);
}

TEST(ConvertRGB32ToYV12Alpha, AlphaIsCopiedPerPixel) {
    const Planes p = Convert({{{0, 0, 255, 0}, {0, 0, 255, 1}, {0, 0, 255, 7}},
                              {{0, 0, 255, 128}, {0, 0, 255, 254}, {0, 0, 255, 255}},
                              {{0, 0, 255, 9}, {0, 0, 255, 10}, {0, 0, 255, 11}}});
    const int expected[3][3] = {{0, 1, 7}, {128, 254, 255}, {9, 10, 11}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(p.A(r, c), expected[r][c]) << r << "," << c;
            EXPECT_EQ(p.Y(r, c), 81);
        }
}

}  // namespace
