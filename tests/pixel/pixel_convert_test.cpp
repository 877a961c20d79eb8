// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "pixel_test_util.h"

using pixeltest::Guarded;
using pixeltest::NextRandom;

namespace {

using Triple = std::array<int32_t, 3>;

TEST(PixelColour, RGBToYCbCr) {
    struct Case {
        Triple rgb, ycbcr;
    };
    const Case cases[] = {
        {{0, 0, 0}, {16, 128, 128}},
        {{255, 255, 255}, {235, 128, 128}},
        {{255, 0, 0}, {81, 90, 240}},
        {{0, 0, 255}, {41, 240, 110}},
        {{400, 400, 400}, {235, 128, 128}},  // out of range: clamped
    };
    for (const Case& c : cases) {
        Triple out;
        qz::RGBToYCbCr(c.rgb[0], c.rgb[1], c.rgb[2], out[0], out[1], out[2]);
        EXPECT_EQ(out, c.ycbcr) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    }
}

TEST(PixelColour, YCbCrToRGB) {
    struct Case {
        Triple ycbcr, rgb;
    };
    const Case cases[] = {
        {{16, 128, 128}, {0, 0, 0}},
        {{235, 128, 128}, {255, 255, 255}},
        {{0, 128, 128}, {0, 0, 0}},      // below black: the floor of a negative value, clamped
        {{81, 90, 240}, {254, 0, 0}},
        {{255, 255, 255}, {255, 125, 255}},
    };
    for (const Case& c : cases) {
        Triple out;
        qz::YCbCrToRGB(c.ycbcr[0], c.ycbcr[1], c.ycbcr[2], out[0], out[1], out[2]);
        EXPECT_EQ(out, c.rgb) << c.ycbcr[0] << "," << c.ycbcr[1] << "," << c.ycbcr[2];
    }
}

// Packed pictures of 8 x 4 pixels (16 bytes a row); a 5 x 2 region at (1, 1).
TEST(PixelPacked, CopyPacked422) {
    const int stride = 16;
    Guarded src(stride * 4);
    uint32_t seed = 3;
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(NextRandom(seed));
    for (int width : {4, 5}) {
        SCOPED_TRACE(width);
        const int x = 1, y = 1;
        auto inside = [&](size_t i) {
            const int row = int(i) / stride, col = int(i) % stride;
            return row >= y && row < y + 2 && col >= 2 * x && col < 2 * (x + width);
        };
        {
            Guarded dst(stride * 4, 0x11);
            qz::CopyPacked422(dst.data(), stride, width, 2, 7, src.data(), stride, 7, x, y);
            for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], inside(i) ? src[i] : 0x11) << i;
        }
        {
            Guarded once(stride * 4, 0x11), twice(stride * 4, 0x11);
            qz::CopyPacked422(once.data(), stride, width, 2, 1, src.data(), stride, 0, x, y);
            qz::CopyPacked422(twice.data(), stride, width, 2, 0, once.data(), stride, 1, x, y);
            for (size_t i = 0; i < once.size(); ++i) {
                ASSERT_EQ(twice[i], inside(i) ? src[i] : 0x11) << i;
                if (!inside(i)) {
                    ASSERT_EQ(once[i], 0x11) << i;
                }
            }
            // b0 b1 b2 b3 -> b1 b0 b3 b2.
            const size_t g = stride + 2;
            EXPECT_EQ(once[g], src[g + 1]);
            EXPECT_EQ(once[g + 1], src[g]);
            EXPECT_EQ(once[g + 2], src[g + 3]);
            EXPECT_EQ(once[g + 3], src[g + 2]);
            EXPECT_TRUE(once.Intact());
        }
    }
}

TEST(PixelPacked, CopyPacked422OddWidthStaysInTheRow) {
    // Rows of exactly 3 pixels: the half group at the end is swapped, nothing past it written.
    const uint8_t row[6] = {10, 20, 30, 40, 50, 60};
    Guarded src(6), dst(6);
    std::memcpy(src.data(), row, 6);
    qz::CopyPacked422(dst.data(), 6, 3, 1, 0, src.data(), 6, 1, 0, 0);
    EXPECT_EQ(dst.Contents(), (std::vector<uint8_t>{20, 10, 40, 30, 60, 50}));
    EXPECT_TRUE(dst.Intact());
}

// A planar 4:2:0 picture with exactly sized planes behind guards.
struct Planar {
    int w, h, cw, ch;
    Guarded y, cb, cr;
    Planar(int width, int height, uint8_t fill = 0)
        : w(width),
          h(height),
          cw((width + 1) / 2),
          ch((height + 1) / 2),
          y(size_t(w) * h, fill),
          cb(size_t(cw) * ch, fill),
          cr(size_t(cw) * ch, fill) {}
    void FillRandom(uint32_t seed) {
        for (Guarded* g : {&y, &cb, &cr})
            for (size_t i = 0; i < g->size(); ++i) (*g)[i] = uint8_t(NextRandom(seed));
    }
    bool Intact() const { return y.Intact() && cb.Intact() && cr.Intact(); }
};

TEST(PixelPlanar, CopyPlanar420) {
    struct Case {
        const char* name;
        int w, h, x, first, width, end;
        int chromaFrom, chromaCount;  // chroma columns written
    };
    const Case cases[] = {
        {"even rows", 8, 8, 2, 2, 4, 6, 1, 2},
        {"odd number of rows", 6, 3, 0, 0, 6, 3, 0, 3},
        {"odd width", 6, 4, 0, 0, 5, 4, 0, 3},
        {"odd x, odd width", 4, 2, 1, 0, 3, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planar src(c.w, c.h);
        src.FillRandom(5);
        Planar dst(c.w, c.h, 0x22);
        qz::CopyPlanar420(dst.y.data(), dst.cb.data(), dst.cr.data(), dst.w, dst.cw, dst.cw, c.x, c.first, c.width,
                          c.end, src.y.data(), src.cb.data(), src.cr.data(), src.w, src.cw, src.cw, c.x, c.first);
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col) {
                const bool in = r >= c.first && r < c.end && col >= c.x && col < c.x + c.width;
                const size_t i = size_t(r) * c.w + col;
                ASSERT_EQ(dst.y[i], in ? src.y[i] : 0x22) << r << "," << col;
            }
        for (int r = 0; r < dst.ch; ++r)
            for (int col = 0; col < dst.cw; ++col) {
                const bool in = r >= c.first / 2 && r < (c.end + 1) / 2 && col >= c.chromaFrom &&
                                col < c.chromaFrom + c.chromaCount;
                const size_t i = size_t(r) * dst.cw + col;
                ASSERT_EQ(dst.cb[i], in ? src.cb[i] : 0x22) << r << "," << col;
                ASSERT_EQ(dst.cr[i], in ? src.cr[i] : 0x22) << r << "," << col;
            }
        EXPECT_TRUE(dst.Intact());
    }
}

TEST(PixelPacked, Packed422ToPlanar420AveragesTheChromaOfTwoRows) {
    struct Case {
        int32_t yuy2;
        uint8_t rows[2][4];
    };
    // Y 10 20 / 30 40, Cb 100 and 51, Cr 200 and 101.
    const Case cases[] = {
        {1, {{10, 100, 20, 200}, {30, 51, 40, 101}}},
        {0, {{100, 10, 200, 20}, {51, 30, 101, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yuy2);
        Planar dst(2, 2);
        qz::ConvertPacked422ToPlanar420(dst.y.data(), dst.cb.data(), dst.cr.data(), 2, 1, 1, 0, 0, 2, 2, &c.rows[0][0],
                                        4, c.yuy2, 0);
        EXPECT_EQ(dst.y.Contents(), (std::vector<uint8_t>{10, 20, 30, 40}));
        EXPECT_EQ(dst.cb[0], 75);
        EXPECT_EQ(dst.cr[0], 150);
        EXPECT_TRUE(dst.Intact());
    }
}

TEST(PixelPacked, Planar420ThroughPacked422AndBack) {
    // Both rows of a block carry its chroma, so the average gives it back.
    for (int32_t yuy2 : {0, 1}) {
        SCOPED_TRACE(yuy2);
        Planar src(8, 6);
        src.FillRandom(17);
        const int packedStride = 12;  // 6 pixels
        Guarded packed(size_t(packedStride) * 5, 0x44);
        qz::ConvertPlanar420ToPacked422(packed.data(), packedStride, 1, 6, 4, yuy2, src.y.data(), src.cb.data(),
                                        src.cr.data(), 8, 4, 4, 2, 2);
        for (int i = 0; i < packedStride; ++i) ASSERT_EQ(packed[size_t(i)], 0x44);  // rows before the first
        const uint8_t firstGroup[4] = {src.y[2 * 8 + 2], src.cb[4 + 1], src.y[2 * 8 + 3], src.cr[4 + 1]};
        const uint8_t* g = packed.data() + packedStride;
        if (yuy2) {
            EXPECT_EQ(0, std::memcmp(g, firstGroup, 4));
        } else {
            const uint8_t uyvy[4] = {firstGroup[1], firstGroup[0], firstGroup[3], firstGroup[2]};
            EXPECT_EQ(0, std::memcmp(g, uyvy, 4));
        }

        Planar back(8, 6, 0x55);
        qz::ConvertPacked422ToPlanar420(back.y.data(), back.cb.data(), back.cr.data(), 8, 4, 4, 2, 2, 6, 4,
                                        packed.data(), packedStride, yuy2, 1);
        for (int r = 0; r < 6; ++r)
            for (int col = 0; col < 8; ++col) {
                const size_t i = size_t(r) * 8 + col;
                const bool in = r >= 2 && col >= 2;
                ASSERT_EQ(back.y[i], in ? src.y[i] : 0x55) << r << "," << col;
                if (r < 3 && col < 4) {
                    const size_t ci = size_t(r) * 4 + col;
                    const bool cin = r >= 1 && col >= 1;
                    ASSERT_EQ(back.cb[ci], cin ? src.cb[ci] : 0x55) << r << "," << col;
                    ASSERT_EQ(back.cr[ci], cin ? src.cr[ci] : 0x55) << r << "," << col;
                }
            }
        EXPECT_TRUE(packed.Intact());
        EXPECT_TRUE(back.Intact());
    }
}

TEST(PixelPacked, OddSizesConvertWholeBlocksOnly) {
    // 5 x 3 on exactly sized buffers: the 4 x 2 part is converted, the last column and row are untouched.
    for (int32_t yuy2 : {0, 1}) {
        SCOPED_TRACE(yuy2);
        Guarded packed(10 * 3);
        uint32_t seed = 9;
        // Values below 100, apart from the fill bytes 0x66 and 0x77.
        for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t(NextRandom(seed) % 100);
        Planar planar(5, 3, 0x66);
        qz::ConvertPacked422ToPlanar420(planar.y.data(), planar.cb.data(), planar.cr.data(), 5, 3, 3, 0, 0, 5, 3,
                                        packed.data(), 10, yuy2, 0);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 5; ++col)
                EXPECT_EQ(planar.y[size_t(r) * 5 + col] == 0x66, r == 2 || col == 4) << r << "," << col;
        EXPECT_EQ(planar.cb[2], 0x66);
        EXPECT_EQ(planar.cb[3], 0x66);
        EXPECT_TRUE(planar.Intact());

        Guarded out(10 * 3, 0x77);
        qz::ConvertPlanar420ToPacked422(out.data(), 10, 0, 5, 3, yuy2, planar.y.data(), planar.cb.data(),
                                        planar.cr.data(), 5, 3, 3, 0, 0);
        for (int r = 0; r < 3; ++r)
            for (int b = 0; b < 10; ++b) {
                const uint8_t v = out[size_t(r) * 10 + b];
                if (r == 2 || b >= 8) {
                    EXPECT_EQ(v, 0x77) << r << "," << b;
                } else {
                    EXPECT_NE(v, 0x77) << r << "," << b;
                }
            }
        EXPECT_TRUE(out.Intact());
    }
}

}  // namespace
