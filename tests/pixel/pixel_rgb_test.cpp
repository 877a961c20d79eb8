// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "pixel_test_util.h"

using pixeltest::Guarded;
using pixeltest::NextRandom;

namespace {

using Rgb = std::array<uint8_t, 3>;
using Picture = std::function<Rgb(int x, int y)>;

int PaddedRow(int w) { return ((w * 24 + 31) / 8) & ~3; }

// A bottom-up bitmap of bytesPerPixel-byte pixels (B, G, R, ...), rows of rowBytes.
Guarded MakeBitmap(int w, int h, int bytesPerPixel, int rowBytes, const Picture& f) {
    Guarded bits(size_t(rowBytes) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = f(x, y);
            uint8_t* p = bits.data() + size_t(h - 1 - y) * rowBytes + size_t(x) * bytesPerPixel;
            p[0] = c[2];
            p[1] = c[1];
            p[2] = c[0];
        }
    return bits;
}

BITMAPINFOHEADER Header(int w, int h) {
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 24;
    return hdr;
}

Picture RandomPicture(uint32_t seed) {
    return [seed](int x, int y) {
        uint32_t s = seed + uint32_t(x) * 7919u + uint32_t(y) * 104729u;
        NextRandom(s);
        return Rgb{uint8_t(NextRandom(s)), uint8_t(NextRandom(s)), uint8_t(NextRandom(s))};
    };
}

// Planes of a planar 4:2:0 picture with the given strides, filled with a marker.
struct Planes {
    int yStride, cStride;
    Guarded y, cb, cr;
    Planes(int w, int h, int ys, int cs, uint8_t fill = 0x99)
        : yStride(ys),
          cStride(cs),
          y(size_t(ys) * h, fill),
          cb(size_t(cs) * ((h + 1) / 2), fill),
          cr(size_t(cs) * ((h + 1) / 2), fill) {
        (void)w;
    }
    bool Intact() const { return y.Intact() && cb.Intact() && cr.Intact(); }
};

void ToPlanar(Planes& p, int w, int h, const Guarded& bits) {
    const BITMAPINFOHEADER hdr = Header(w, h);
    qz::ConvertRGB24ToPlanar420(p.y.data(), p.cb.data(), p.cr.data(), p.yStride, p.cStride, p.cStride, &hdr,
                                bits.data());
}

TEST(PixelRgb, OddWidthIgnoresTheLastColumn) {
    const Picture pic = RandomPicture(1);
    const Guarded odd = MakeBitmap(5, 4, 3, PaddedRow(5), pic);
    const Guarded even = MakeBitmap(4, 4, 3, PaddedRow(4), pic);
    Planes fromOdd(5, 4, 5, 3), fromEven(5, 4, 5, 3);
    ToPlanar(fromOdd, 5, 4, odd);
    ToPlanar(fromEven, 4, 4, even);
    EXPECT_EQ(fromOdd.y.Contents(), fromEven.y.Contents());
    EXPECT_EQ(fromOdd.cb.Contents(), fromEven.cb.Contents());
    EXPECT_EQ(fromOdd.cr.Contents(), fromEven.cr.Contents());
    for (int r = 0; r < 4; ++r) EXPECT_EQ(fromOdd.y[size_t(r) * 5 + 4], 0x99);
    EXPECT_TRUE(fromOdd.Intact());
}

TEST(PixelRgb, OddHeightIgnoresTheBottomRow) {
    const Picture pic = RandomPicture(2);
    const Guarded odd = MakeBitmap(4, 5, 3, PaddedRow(4), pic);
    const Guarded even = MakeBitmap(4, 4, 3, PaddedRow(4), pic);
    Planes fromOdd(4, 5, 4, 2), fromEven(4, 5, 4, 2);
    ToPlanar(fromOdd, 4, 5, odd);
    ToPlanar(fromEven, 4, 4, even);
    EXPECT_EQ(fromOdd.y.Contents(), fromEven.y.Contents());
    EXPECT_EQ(fromOdd.cb.Contents(), fromEven.cb.Contents());
    for (int c = 0; c < 4; ++c) EXPECT_EQ(fromOdd.y[16 + size_t(c)], 0x99);
    EXPECT_TRUE(fromOdd.Intact());
}

TEST(PixelRgb, HeightBelowTwoWritesNothing) {
    for (int h : {1, 0, -4}) {
        SCOPED_TRACE(h);
        const Guarded bits = MakeBitmap(4, 1, 3, PaddedRow(4), RandomPicture(3));
        Planes p(4, 2, 4, 2);
        const BITMAPINFOHEADER hdr = Header(4, h);
        qz::ConvertRGB24ToPlanar420(p.y.data(), p.cb.data(), p.cr.data(), 4, 2, 2, &hdr, bits.data());
        EXPECT_EQ(p.y.Contents(), std::vector<uint8_t>(8, 0x99));
        EXPECT_EQ(p.cb.Contents(), std::vector<uint8_t>(2, 0x99));
        EXPECT_EQ(p.cr.Contents(), std::vector<uint8_t>(2, 0x99));
    }
}

TEST(PixelRgb, Planar420ToRGB24ReturnsThePaddedRowAndKeepsTheOddColumn) {
    struct Case {
        int w, row;
    };
    for (const Case& c : {Case{4, 12}, Case{5, 16}, Case{6, 20}, Case{1, 4}}) {
        SCOPED_TRACE(c.w);
        Planes p(c.w, 2, c.w, (c.w + 1) / 2, 0);
        for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = 235;
        for (size_t i = 0; i < p.cb.size(); ++i) p.cb[i] = p.cr[i] = 128;
        Guarded bits(size_t(c.row) * 2, 0xEE);
        const BITMAPINFOHEADER hdr = Header(c.w, 2);
        EXPECT_EQ(qz::ConvertPlanar420ToRGB24(&hdr, bits.data(), p.y.data(), p.cb.data(), p.cr.data(), c.w,
                                              (c.w + 1) / 2, (c.w + 1) / 2),
                  c.row);
        const int written = 3 * (c.w & ~1);
        for (int r = 0; r < 2; ++r)
            for (int b = 0; b < c.row; ++b) EXPECT_EQ(bits[size_t(r) * c.row + b], b < written ? 255 : 0xEE) << b;
        EXPECT_TRUE(bits.Intact());
    }
}

TEST(PixelRgb, RoundTripOnASmoothPictureStaysClose) {
    const int w = 64, h = 48;
    const Picture smooth = [](int x, int y) {
        return Rgb{uint8_t(20 + 3 * x), uint8_t(40 + 2 * x + y), uint8_t(230 - 4 * y)};
    };
    const int row = PaddedRow(w);
    const Guarded bits = MakeBitmap(w, h, 3, row, smooth);
    Planes p(w, h, w, w / 2);
    ToPlanar(p, w, h, bits);
    Guarded back(size_t(row) * h);
    const BITMAPINFOHEADER hdr = Header(w, h);
    ASSERT_EQ(qz::ConvertPlanar420ToRGB24(&hdr, back.data(), p.y.data(), p.cb.data(), p.cr.data(), w, w / 2, w / 2),
              row);
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            const size_t i = size_t(y) * row + x;
            worst = std::max(worst, std::abs(int(back[i]) - int(bits[i])));
        }
    // Measured: 6 (chroma shared by a 2 x 2 block on a gradient, rounding both ways).
    EXPECT_LE(worst, 7);
}

// The 8-bit fixed-point row converters, for 3- and 4-byte pixels.
struct RowsMember {
    const char* name;
    void (*convert)(uint8_t*, uint8_t*, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t);
    int bytes;
};
const RowsMember kRowsMembers[] = {
    {"RGB24Rows", qz::ConvertRGB24RowsToPlanar420, 3},
    {"RGB32Rows", qz::ConvertRGB32RowsToPlanar420, 4},
};

TEST(PixelRgbRows, FlatColours) {
    struct Case {
        Rgb rgb;
        int y, cb, cr;
    };
    const Case cases[] = {
        {{255, 255, 255}, 235, 128, 128},
        {{0, 0, 0}, 16, 128, 128},
        {{0, 0, 255}, 40, 239, 110},
        {{255, 0, 0}, 81, 90, 239},
    };
    for (const RowsMember& m : kRowsMembers)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.name) + " " + std::to_string(c.y));
            const Guarded bits = MakeBitmap(4, 2, m.bytes, 4 * m.bytes, [&](int, int) { return c.rgb; });
            Planes p(4, 2, 4, 2);
            m.convert(p.y.data(), p.cb.data(), p.cr.data(), bits.data(), 4, 2, 4);
            EXPECT_EQ(p.y.Contents(), std::vector<uint8_t>(8, uint8_t(c.y)));
            EXPECT_EQ(p.cb.Contents(), std::vector<uint8_t>(2, uint8_t(c.cb)));
            EXPECT_EQ(p.cr.Contents(), std::vector<uint8_t>(2, uint8_t(c.cr)));
        }
}

TEST(PixelRgbRows, TopPictureRowBecomesTheFirstLumaRow) {
    const Picture topWhite = [](int, int y) { return y == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; };
    for (const RowsMember& m : kRowsMembers) {
        SCOPED_TRACE(m.name);
        const Guarded bits = MakeBitmap(2, 2, m.bytes, 2 * m.bytes, topWhite);
        Planes p(2, 2, 2, 1);
        m.convert(p.y.data(), p.cb.data(), p.cr.data(), bits.data(), 2, 2, 2);
        EXPECT_EQ(p.y.Contents(), (std::vector<uint8_t>{235, 235, 16, 16}));
    }
    const Guarded bits = MakeBitmap(2, 2, 3, PaddedRow(2), topWhite);
    Planes p(2, 2, 2, 1);
    ToPlanar(p, 2, 2, bits);
    EXPECT_EQ(p.y.Contents(), (std::vector<uint8_t>{235, 235, 16, 16}));
}

TEST(PixelRgbRows, OddSizesConvertWholeBlocksOnly) {
    // 5 x 3 with rows of exactly 5 pixels: picture rows 0 and 1, columns 0 to 3.
    for (const RowsMember& m : kRowsMembers) {
        SCOPED_TRACE(m.name);
        const Picture pic = RandomPicture(4);
        const Guarded odd = MakeBitmap(5, 3, m.bytes, 5 * m.bytes, pic);
        const Guarded even = MakeBitmap(4, 2, m.bytes, 4 * m.bytes, pic);
        Planes fromOdd(5, 3, 6, 3), fromEven(5, 3, 6, 3);
        m.convert(fromOdd.y.data(), fromOdd.cb.data(), fromOdd.cr.data(), odd.data(), 5, 3, 6);
        m.convert(fromEven.y.data(), fromEven.cb.data(), fromEven.cr.data(), even.data(), 4, 2, 6);
        EXPECT_EQ(fromOdd.y.Contents(), fromEven.y.Contents());
        EXPECT_EQ(fromOdd.cb.Contents(), fromEven.cb.Contents());
        EXPECT_EQ(fromOdd.cr.Contents(), fromEven.cr.Contents());
        EXPECT_EQ(fromOdd.y[4], 0x99);
        EXPECT_EQ(fromOdd.y[12], 0x99);
        EXPECT_EQ(fromOdd.cb[2], 0x99);
        EXPECT_TRUE(fromOdd.Intact());
    }
}

}  // namespace
