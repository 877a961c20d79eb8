// SPDX-License-Identifier: BSD-2-Clause
#include "snapshot/yv12_to_rgb.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bgr = std::array<int, 3>;

// Sets just the size fields and leaves biBitCount zero. The same header goes to the 24-bit and
// 32-bit converters, so the pixel size follows from the function called, not from the header.
BITMAPINFOHEADER Header(int32_t w, int32_t h) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    return hdr;
}

// Bytes in one 24-bit row, rounded up to a multiple of four as BMP rows are: w = 1 gives 6 & ~3 =
// 4, w = 4 gives 12, w = 5 gives 16.
int Stride24(int w) { return (3 * w + 3) & ~3; }

// YV12 planes of exactly the size a w x h picture needs.
struct Planes {
    // Declared ahead of the vectors because members initialise in declaration order and the plane
    // sizes are computed from these four. Chroma sizes round up, so a 3 x 3 picture has 2 x 2
    // chroma samples.
    int w, h, cw, ch;
    std::vector<uint8_t> y, u, v;
    Planes(int width, int height)
        : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2), y(size_t(w) * h), u(size_t(cw) * ch),
          v(size_t(cw) * ch) {}
    // Fills the planes from a linear congruential sequence, so a failing size repeats with the
    // same bytes. The seed runs on from y through u to v, and the top byte is taken because the
    // low bits of such a sequence repeat after short periods.
    void Random(uint32_t seed) {
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    }
};

// Converts a single pixel whose planes are the three by-value parameters themselves. A one-pixel
// row takes 3 colour bytes plus 1 pad byte, hence the four-byte buffer. The larger tests use this
// as their reference for a pixel, so it rests on the fixed table and the formula test below.
Bgr Convert1x1(uint8_t y, uint8_t u, uint8_t v) {
    const BITMAPINFOHEADER hdr = Header(1, 1);
    uint8_t bits[4] = {0, 0, 0, 0};
    qz::ConvertYV12ToRGB24(&hdr, bits, &y, &u, &v, 1, 1, 1);
    EXPECT_EQ(bits[3], 0) << "pad byte written";
    return {bits[0], bits[1], bits[2]};
}

// One input triple and the bytes it must give, in memory order: blue, green, red.
struct PixelCase {
    uint8_t y, u, v;
    Bgr bgr;
};

class YV12ToRGB24Pixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(YV12ToRGB24Pixel, ConvertsStudioRange) {
    const PixelCase c = GetParam();
    EXPECT_EQ(Convert1x1(c.y, c.u, c.v), c.bgr);
}

// The expected values come from a floored fixed-point sum. White at Y 235 gives (9536 * 235 +
// 16532 * 128 - 2268594) >> 13 for blue, which is 2088462 / 8192 = 254.9 and so 254. Rounding to
// nearest would give 255 and fail the case.
INSTANTIATE_TEST_SUITE_P(, YV12ToRGB24Pixel,
                         ::testing::Values(PixelCase{16, 128, 128, {0, 0, 0}},         // studio black
                                           PixelCase{235, 128, 128, {254, 254, 254}},  // no rounding term
                                           PixelCase{255, 128, 128, {255, 255, 255}},
                                           PixelCase{128, 128, 128, {130, 130, 130}},
                                           PixelCase{126, 128, 128, {128, 128, 128}},
                                           PixelCase{81, 90, 240, {0, 0, 254}},   // red
                                           PixelCase{145, 54, 34, {0, 255, 0}},   // green
                                           PixelCase{41, 240, 110, {255, 0, 0}},  // blue
                                           PixelCase{0, 0, 0, {0, 135, 0}},       // floors, then clamps
                                           PixelCase{255, 255, 255, {255, 125, 255}}),
                         qztest::NameBy([](const PixelCase& c) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores. The letters between the numbers keep triples such as
                             // 1, 11 and 11, 1 apart.
                             return "Y" + std::to_string(c.y) + "U" + std::to_string(c.u) + "V" + std::to_string(c.v);
                         }));

// Each pixel from its own luma and the chroma sample covering it.
Bgr Expected(const Planes& p, int r, int c) {
    // Chroma is picked by halving row and column, with no blending between neighbouring samples.
    // In a picture 5 wide, pixel (2, 3) uses luma index 13 and chroma index 1 * 3 + 1 = 4.
    return Convert1x1(p.y[size_t(r) * p.w + c], p.u[size_t(r / 2) * p.cw + c / 2], p.v[size_t(r / 2) * p.cw + c / 2]);
}

// Two rows of one pixel, four bytes each with padding. The bright lower row must land at offset 0
// and the black upper row at offset 4; the zeros at offsets 3 and 7 are padding.
TEST(YV12ToRGB24, TopRowIsLastInMemory) {
    Planes p(1, 2);
    p.y = {16, 235};
    p.u = {128};
    p.v = {128};
    const BITMAPINFOHEADER hdr = Header(1, 2);
    std::vector<uint8_t> bits(8, 0);
    qz::ConvertYV12ToRGB24(&hdr, bits.data(), p.y.data(), p.u.data(), p.v.data(), 1, 1, 1);
    EXPECT_EQ(bits, (std::vector<uint8_t>{254, 254, 254, 0, 0, 0, 0, 0}));
}

TEST(YV12ToRGB24, TwoByTwoSharesOneChromaSample) {
    Planes p(2, 2);
    p.y = {16, 81, 145, 235};
    p.u = {90};
    p.v = {240};
    const BITMAPINFOHEADER hdr = Header(2, 2);
    std::vector<uint8_t> bits(16, 0);
    qz::ConvertYV12ToRGB24(&hdr, bits.data(), p.y.data(), p.u.data(), p.v.data(), 2, 1, 1);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            // Two pixels take 6 bytes, padded to 8, and picture row 0 is the second row in memory:
            // pixel (0, 1) starts at 8 + 3 = 11.
            const uint8_t* px = &bits[size_t(1 - r) * 8 + 3 * c];
            EXPECT_EQ((Bgr{px[0], px[1], px[2]}), Convert1x1(p.y[size_t(r) * 2 + c], 90, 240)) << r << "," << c;
        }
}

// Odd and even sizes: every pixel right, pad bytes untouched, no access
// outside exactly sized buffers (checked under the sanitizer build).
class YV12ToRgbSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

// Compares a whole random picture with its pixels converted one at a time, so a pixel that picks
// up a neighbour's luma or the wrong chroma sample shows up.
TEST_P(YV12ToRgbSizes, RGB24) {
    const auto [w, h] = GetParam();
    Planes p(w, h);
    p.Random(uint32_t(w * 31 + h));
    const BITMAPINFOHEADER hdr = Header(w, h);
    const int s = Stride24(w);
    // The 0xAA fill makes a write to a pad byte visible in the check at the end of each row.
    std::vector<uint8_t> bits(size_t(s) * h, 0xAA);
    qz::ConvertYV12ToRGB24(&hdr, bits.data(), p.y.data(), p.u.data(), p.v.data(), w, p.cw, p.cw);
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = &bits[size_t(h - 1 - r) * s];
        for (int c = 0; c < w; ++c)
            ASSERT_EQ((Bgr{row[3 * c], row[3 * c + 1], row[3 * c + 2]}), Expected(p, r, c)) << r << "," << c;
        // Runs over the padding alone: one byte at w = 5 (15 to 16), three at w = 7 (21 to 24),
        // and none at w = 4 or 16.
        for (int i = 3 * w; i < s; ++i) ASSERT_EQ(row[i], 0xAA) << "pad byte of row " << r;
    }
}

// The bottom-up 32-bit converter writes three bytes per pixel and skips the fourth, so whatever
// the caller had there survives. This differs from the top-down variant tested next.
TEST_P(YV12ToRgbSizes, RGB32BottomUpLeavesTheFourthByte) {
    const auto [w, h] = GetParam();
    Planes p(w, h);
    p.Random(uint32_t(w * 17 + h));
    const BITMAPINFOHEADER hdr = Header(w, h);
    // Four bytes per pixel already make a multiple of four, so 32-bit rows have no padding and the
    // row length is simply 4 * w.
    std::vector<uint8_t> bits(size_t(4) * w * h, 0xAA);
    qz::ConvertYV12ToRGB32(&hdr, bits.data(), p.y.data(), p.u.data(), p.v.data(), w, p.cw, p.cw);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint8_t* px = &bits[(size_t(h - 1 - r) * w + c) * 4];
            ASSERT_EQ((Bgr{px[0], px[1], px[2]}), Expected(p, r, c)) << r << "," << c;
            ASSERT_EQ(px[3], 0xAA);
        }
}

// Here picture row 0 is first in memory and the fourth byte is set to 255, replacing the 0xAA
// fill.
TEST_P(YV12ToRgbSizes, RGB32TopDownSetsTheFourthByte) {
    const auto [w, h] = GetParam();
    Planes p(w, h);
    p.Random(uint32_t(w * 13 + h));
    const BITMAPINFOHEADER hdr = Header(w, h);
    std::vector<uint8_t> bits(size_t(4) * w * h, 0xAA);
    qz::ConvertYV12ToRGB32TopDown(&hdr, bits.data(), p.y.data(), p.u.data(), p.v.data(), w, p.cw, p.cw);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint8_t* px = &bits[(size_t(r) * w + c) * 4];
            ASSERT_EQ((Bgr{px[0], px[1], px[2]}), Expected(p, r, c)) << r << "," << c;
            ASSERT_EQ(px[3], 255);
        }
}

// These sizes feed the three parameterised tests above. They include a lone pixel, single rows and
// columns, and odd widths and heights, where the last chroma sample covers fewer than four pixels.
INSTANTIATE_TEST_SUITE_P(
    , YV12ToRgbSizes,
    ::testing::Values(std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 1}, std::pair{1, 3}, std::pair{3, 3},
                      std::pair{4, 3}, std::pair{5, 2}, std::pair{7, 5}, std::pair{16, 9}),
    qztest::NameBy([](const std::pair<int, int>& s) { return qztest::SizeName(s.first, s.second); }));

TEST(YV12ToRGB24, StridesAreHonoured) {
    // Planes with wider rows than the picture: the extra bytes are never read
    // into the result.
    const int w = 3, h = 2;
    // Luma rows are 5 bytes apart and use 3; the trailing 0 and 99 are filler. The second row
    // therefore starts at index 5, with 126.
    std::vector<uint8_t> y = {16, 235, 128, 0, 99, 126, 81, 145, 0, 99};
    std::vector<uint8_t> u = {128, 90, 0}, v = {128, 240, 0};
    const BITMAPINFOHEADER hdr = Header(w, h);
    std::vector<uint8_t> bits(24, 0);
    qz::ConvertYV12ToRGB24(&hdr, bits.data(), y.data(), u.data(), v.data(), 5, 3, 3);
    // A row of three pixels is 9 bytes padded to 12, so the upper picture row begins at offset 12.
    const uint8_t* top = &bits[12];
    EXPECT_EQ((Bgr{top[0], top[1], top[2]}), Convert1x1(16, 128, 128));
    // Column 2 is the first pixel under the second chroma sample (90, 240).
    EXPECT_EQ((Bgr{top[6], top[7], top[8]}), Convert1x1(128, 90, 240));
    const uint8_t* bottom = &bits[0];
    // Stepping by the width instead of the stride would take luma from index 3, which holds 0,
    // rather than 126.
    EXPECT_EQ((Bgr{bottom[0], bottom[1], bottom[2]}), Convert1x1(126, 128, 128));
}

// Zero or negative sizes must return without writing. A negative height counts as empty here and
// does not select a top-down bitmap, although BITMAPINFOHEADER uses the sign that way. The
// one-byte planes leave no room for a real conversion.
TEST(YV12ToRGB24, EmptySizesConvertNothing) {
    uint8_t plane = 128;
    uint8_t bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& [w, h] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 2}, std::pair{2, -1}}) {
        const BITMAPINFOHEADER hdr = Header(w, h);
        qz::ConvertYV12ToRGB24(&hdr, bits, &plane, &plane, &plane, 1, 1, 1);
        qz::ConvertYV12ToRGB32TopDown(&hdr, bits, &plane, &plane, &plane, 1, 1, 1);
    }
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[7], 8);
}

// ---- RGB to YV12 -------------------------------------------------------

// A picture given top row first as blue, green, red triples.
using Picture = std::vector<std::vector<Bgr>>;

// Where a source picture's rows and bytes go in memory; it also decides which converter ToYV12
// calls.
enum class Layout { Rgb32BottomUp, Rgb32TopDown, Rgb24BottomUp };

// Lays a picture out as bitmap memory. The picture must have at least one row, and its rows must
// be equally long, since the width is taken from the first.
std::vector<uint8_t> Store(const Picture& pic, Layout layout) {
    const int h = int(pic.size()), w = int(pic[0].size());
    const int bpp = layout == Layout::Rgb24BottomUp ? 3 : 4;
    const int stride = bpp == 3 ? Stride24(w) : 4 * w;
    // Pad bytes and the fourth byte of 32-bit pixels keep this non-zero fill, so a converter that
    // mixed them into its sums would give wrong luma or chroma.
    std::vector<uint8_t> bits(size_t(stride) * h, 0x5A);
    for (int r = 0; r < h; ++r) {
        // Bottom-up layouts mirror the row: with h = 3, picture row 0 goes to memory row 2.
        const int memRow = layout == Layout::Rgb32TopDown ? r : h - 1 - r;
        for (int c = 0; c < w; ++c)
            for (int k = 0; k < 3; ++k) bits[size_t(memRow) * stride + size_t(c) * bpp + k] = uint8_t(pic[r][c][k]);
    }
    return bits;
}

// The header and the strides come from out, not from pic, so out must be built with the picture's
// own width and height before the call.
void ToYV12(const Picture& pic, Layout layout, Planes& out) {
    const BITMAPINFOHEADER hdr = Header(out.w, out.h);
    const std::vector<uint8_t> bits = Store(pic, layout);
    switch (layout) {
        case Layout::Rgb32BottomUp:
            qz::ConvertRGB32ToYV12(&hdr, bits.data(), out.y.data(), out.u.data(), out.v.data(), out.w, out.cw, out.cw);
            break;
        case Layout::Rgb32TopDown:
            qz::ConvertRGB32TopDownToYV12(&hdr, bits.data(), out.y.data(), out.u.data(), out.v.data(), out.w, out.cw,
                                          out.cw);
            break;
        case Layout::Rgb24BottomUp:
            qz::ConvertRGB24ToYV12(&hdr, bits.data(), out.y.data(), out.u.data(), out.v.data(), out.w, out.cw, out.cw);
            break;
    }
}

const Bgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0},
    kGrey{128, 128, 128};

// The same expected planes are checked for the three layouts, so row order and pixel size must not
// affect the result.
class RgbToYV12Layouts : public ::testing::TestWithParam<Layout> {};

// Both chroma sums are 510, and 510 / 4 = 127.5, which tells flooring (127) from rounding (128).
TEST_P(RgbToYV12Layouts, BlockChromaIsTheFlooredMean) {
    Planes out(2, 2);
    ToYV12({{kRed, kGreen}, {kBlue, kWhite}}, GetParam(), out);
    EXPECT_EQ(out.y, (std::vector<uint8_t>{81, 144, 40, 235}));
    EXPECT_EQ(out.u[0], 127);  // (90 + 53 + 239 + 128) >> 2
    EXPECT_EQ(out.v[0], 127);  // (239 + 34 + 109 + 128) >> 2
}

// With width 3 the last chroma sample has just red above green to average: (90 + 53) >> 1 = 71 for
// u and (239 + 34) >> 1 = 136 for v. The first block holds two black and two white pixels, so it
// stays neutral at 128.
TEST_P(RgbToYV12Layouts, OddWidthAveragesTheLastColumnPair) {
    Planes out(3, 2);
    ToYV12({{kBlack, kWhite, kRed}, {kWhite, kBlack, kGreen}}, GetParam(), out);
    EXPECT_EQ(out.y, (std::vector<uint8_t>{16, 235, 81, 235, 16, 144}));
    EXPECT_EQ(out.u, (std::vector<uint8_t>{128, 71}));
    EXPECT_EQ(out.v, (std::vector<uint8_t>{128, 136}));
}

// The bottom row has no partner below. Red and green average as a horizontal pair to 71 and 136,
// while the blue corner keeps its own chroma, 239 and 109.
TEST_P(RgbToYV12Layouts, OddHeightAveragesTheLastRowPairsAndTheCornerIsAlone) {
    Planes out(3, 3);
    ToYV12({{kGrey, kGrey, kGrey}, {kGrey, kGrey, kGrey}, {kRed, kGreen, kBlue}}, GetParam(), out);
    EXPECT_EQ(out.y, (std::vector<uint8_t>{125, 125, 125, 125, 125, 125, 81, 144, 40}));
    EXPECT_EQ(out.u, (std::vector<uint8_t>{128, 128, 71, 239}));
    EXPECT_EQ(out.v, (std::vector<uint8_t>{128, 128, 136, 109}));
}

INSTANTIATE_TEST_SUITE_P(, RgbToYV12Layouts,
                         ::testing::Values(Layout::Rgb32BottomUp, Layout::Rgb32TopDown, Layout::Rgb24BottomUp),
                         qztest::NameBy([](Layout l) {
                             return l == Layout::Rgb32BottomUp  ? "Rgb32BottomUp"
                                    : l == Layout::Rgb32TopDown ? "Rgb32TopDown"
                                                                : "Rgb24BottomUp";
                         }));

// White gives 235, 128, 128 however many pixels a chroma sample averages, so one expectation fits
// these sizes. A value from the 0x5A padding would disturb it, and the exactly sized vectors let a
// sanitizer build catch stray accesses.
TEST(RgbToYV12, OddSizesStayInsideExactBuffers) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 4}, std::pair{5, 1}, std::pair{5, 5}}) {
        Picture pic(size_t(h), std::vector<Bgr>(size_t(w), kWhite));
        for (Layout layout : {Layout::Rgb32BottomUp, Layout::Rgb32TopDown, Layout::Rgb24BottomUp}) {
            Planes out(w, h);
            ToYV12(pic, layout, out);
            for (uint8_t y : out.y) ASSERT_EQ(y, 235);
            for (uint8_t u : out.u) ASSERT_EQ(u, 128);
            for (uint8_t v : out.v) ASSERT_EQ(v, 128);
        }
    }
}

// ---- Packed 4:2:2 ------------------------------------------------------

TEST(Packed422, FromRGB24PairsShareTheFlooredMean) {
    const Picture pic = {{kRed, kGreen, kBlue}, {kWhite, kBlack, kWhite}};
    const std::vector<uint8_t> bits = Store(pic, Layout::Rgb24BottomUp);
    const BITMAPINFOHEADER hdr = Header(3, 2);
    // Right and bottom are exclusive, so this covers the full 3 x 2 picture.
    const RECT all{0, 0, 3, 2};
    // Four bytes carry two pixels, and the odd third pixel still takes a whole group, which makes
    // 8 bytes per row.
    std::vector<uint8_t> yuyv(16, 0), uyvy(16, 0);
    // The last argument picks the byte order: 1 puts luma first (Y U Y V), 0 puts chroma first (U
    // Y V Y). Packed rows run top to bottom although the bitmap is bottom-up.
    qz::ConvertRGB24ToPacked422(&hdr, bits.data(), &all, yuyv.data(), 8, 1);
    qz::ConvertRGB24ToPacked422(&hdr, bits.data(), &all, uyvy.data(), 8, 0);
    // Row 0: red + green, then blue alone (its luma twice, its own chroma).
    EXPECT_EQ(yuyv, (std::vector<uint8_t>{81, 71, 144, 136, 40, 239, 40, 109,  //
                                          235, 128, 16, 128, 235, 128, 235, 128}));
    EXPECT_EQ(uyvy, (std::vector<uint8_t>{71, 81, 136, 144, 239, 40, 109, 40,  //
                                          128, 235, 128, 16, 128, 235, 128, 235}));
}

TEST(Packed422, ToRGB24WritesOnlyTheRectangle) {
    const BITMAPINFOHEADER hdr = Header(4, 3);
    std::vector<uint8_t> bits(size_t(Stride24(4)) * 3, 0xAA);
    // Picture row 1, columns 1 to 3: a red-ish pair, then one pixel.
    const RECT rect{1, 1, 4, 2};
    // Pairs count from the rectangle's left edge, so columns 1 and 2 share chroma 90 and 240. The
    // luma 200 belongs to a pixel past the right edge and must be dropped.
    const std::vector<uint8_t> yuyv = {81, 90, 235, 240, 16, 128, 200, 128};
    qz::ConvertPacked422ToRGB24(&hdr, bits.data(), &rect, yuyv.data(), 8, 1);
    const uint8_t* row = &bits[size_t(3 - 1 - 1) * Stride24(4)];
    EXPECT_EQ((Bgr{row[3], row[4], row[5]}), Convert1x1(81, 90, 240));
    EXPECT_EQ((Bgr{row[6], row[7], row[8]}), Convert1x1(235, 90, 240));
    EXPECT_EQ((Bgr{row[9], row[10], row[11]}), Convert1x1(16, 128, 128));
    for (size_t i = 0; i < bits.size(); ++i) {
        // Picture row 1 is also the middle row in memory, bytes 12 to 23. Bytes 12 to 14 are
        // column 0, left of the rectangle, which leaves 15 to 23 as written.
        const bool inside = i >= size_t(Stride24(4)) && i < size_t(Stride24(4)) + 12 && (i % 12) >= 3;
        if (!inside) {
            ASSERT_EQ(bits[i], 0xAA) << i;
        }
    }

    // The other byte order reads the same pixels.
    std::vector<uint8_t> other(bits.size(), 0xAA);
    const std::vector<uint8_t> uyvy = {90, 81, 240, 235, 128, 16, 128, 200};
    qz::ConvertPacked422ToRGB24(&hdr, other.data(), &rect, uyvy.data(), 8, 0);
    EXPECT_EQ(other, bits);
}

TEST(Packed422, RectanglesOutsideTheBitmapConvertNothing) {
    const BITMAPINFOHEADER hdr = Header(4, 2);
    std::vector<uint8_t> bits(size_t(Stride24(4)) * 2, 0xAA);
    std::vector<uint8_t> packed(64, 0x11);
    // In order: left below 0, top below 0, right past the width, bottom past the height, no width,
    // no height. Nothing is clipped: {3, 0, 5, 1} contains the valid column 3 and still converts
    // nothing.
    const RECT cases[] = {{-1, 0, 2, 1}, {0, -1, 2, 1}, {3, 0, 5, 1}, {0, 1, 2, 3}, {2, 0, 2, 1}, {0, 1, 4, 1}};
    for (const RECT& r : cases) {
        qz::ConvertRGB24ToPacked422(&hdr, bits.data(), &r, packed.data(), 16, 1);
        qz::ConvertPacked422ToRGB24(&hdr, bits.data(), &r, packed.data(), 16, 1);
    }
    qz::ConvertRGB24ToPacked422(&hdr, bits.data(), nullptr, packed.data(), 16, 1);
    for (uint8_t b : bits) ASSERT_EQ(b, 0xAA);
    for (uint8_t b : packed) ASSERT_EQ(b, 0x11);
}

}  // namespace

namespace {

// The arithmetic of one pixel written out plainly, for every byte triple.
TEST(YV12ToRGB24, EveryInputMatchesTheFormula) {
    // One row of 256 pixels holds all luma values, so each call covers them for one chroma pair
    // and the loops need 65536 calls. The row is 768 bytes, without padding.
    const BITMAPINFOHEADER hdr = Header(256, 1);
    std::vector<uint8_t> y(256), u(128), v(128), bits(256 * 3);
    for (int i = 0; i < 256; ++i) y[size_t(i)] = uint8_t(i);
    auto clamp = [](int x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr) {
            std::fill(u.begin(), u.end(), uint8_t(cb));
            std::fill(v.begin(), v.end(), uint8_t(cr));
            qz::ConvertYV12ToRGB24(&hdr, bits.data(), y.data(), u.data(), v.data(), 256, 128, 128);
            for (int l = 0; l < 256; ++l) {
                // The factors are scaled by 8192, hence the shift by 13. Shifting a negative sum
                // floors it before the clamp: l = 0 and cb = 0 give -2268594 >> 13 = -277, then 0.
                const int b = clamp((9536 * l + 16532 * cb - 2268594) >> 13);
                const int g = clamp((9536 * l - 3203 * cb - 6660 * cr + 1109918) >> 13);
                const int r = clamp((9536 * l + 13074 * cr - 1826095) >> 13);
                const uint8_t* px = &bits[size_t(l) * 3];
                ASSERT_EQ((Bgr{px[0], px[1], px[2]}), (Bgr{b, g, r})) << l << " " << cb << " " << cr;
            }
        }
}

}  // namespace
