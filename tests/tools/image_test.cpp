// SPDX-License-Identifier: BSD-2-Clause
// Watermark files: PNG and the 32-bit BMP forms give the same bitmap.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/image.h"
#include "tool_runner.h"

namespace {

using qztools::ScratchDir;

// Saves one small picture as a PNG and as BMP bytes assembled by hand, loads the files back and
// compares the bitmaps. Sample() is the one source of pixels: the PNG writer takes it directly,
// and MakeBmp lays the same values out in BMP order. The PNG's bitmap is checked against Sample()
// at one pixel and then serves as the reference for the BMP forms. The refusal test starts from a
// form that the first test loads and spoils one thing per case.
qzproc::RgbaImage Sample() {
    qzproc::RgbaImage img;
    img.width = 5;
    img.height = 3;
    for (int i = 0; i < 15; ++i) {
        // The 15 pixels all differ, so a flipped row order or swapped channels changes the bytes.
        // Nothing wraps: the last pixel, i = 14, is 238, 129, 73, 239.
        const uint8_t px[4] = {uint8_t(i * 17), uint8_t(255 - i * 9), uint8_t(i * 5 + 3), uint8_t(i * 16 + 15)};
        img.pixels.insert(img.pixels.end(), px, px + 4);
    }
    return img;
}

// Copies in the host's byte order, which matches BMP's little-endian fields on a little-endian
// machine. memcpy allows offsets that are not multiples of four, such as 10 or 18; at + 4 must not
// pass the end of b.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A 32-bit BMP of Sample() with the given header size and compression;
// top-down rows when topDown, masks for BI_BITFIELDS in red, green, blue, alpha order.
std::vector<uint8_t> MakeBmp(uint32_t headerSize, uint32_t compression, bool topDown) {
    const qzproc::RgbaImage img = Sample();
    const bool masksAfter = compression != 0 && headerSize == 40;
    // The pixels start at 14 + 40 = 54 without masks, at 70 with four masks after a 40-byte
    // header, and at 138 with a 124-byte header, which holds the masks itself.
    const uint32_t offset = 14 + headerSize + (masksAfter ? (compression == 6 ? 16 : 12) : 0);
    std::vector<uint8_t> b(offset + 15 * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, offset);
    Put32(b, 14, headerSize);
    Put32(b, 18, 5);
    // A negative height is how a BMP marks top-down rows.
    Put32(b, 22, topDown ? uint32_t(-3) : 3u);
    b[26] = 1;
    b[28] = 32;
    Put32(b, 30, compression);
    if (compression != 0) {
        // Red in the low byte: the opposite of the usual order, so that the masks matter.
        Put32(b, 54, 0x000000FFu);
        Put32(b, 58, 0x0000FF00u);
        Put32(b, 62, 0x00FF0000u);
        // With a 40-byte header and compression 3 there are only three masks and the pixels begin
        // at 66, so no alpha mask may go there.
        if (headerSize >= 56 || compression == 6) Put32(b, 66, 0xFF000000u);
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* s = &img.pixels[(size_t(y) * 5 + x) * 4];
            // Bottom-up, image row 0 goes to file row 2. A row is 5 * 4 = 20 bytes, already a
            // multiple of four, so no padding is needed.
            uint8_t* d = &b[offset + (size_t(topDown ? y : 2 - y) * 5 + x) * 4];
            if (compression != 0) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3];
            } else {
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
            }
        }
    return b;
}

TEST(QzprocImages, BmpFormsAndPngLoadToTheSameBitmap) {
    ScratchDir dir;
    std::string error;
    FILE* f = std::fopen((dir / "wm.png").c_str(), "wb");
    ASSERT_TRUE(qzproc::WritePngRgba(f, Sample(), &error)) << error;
    // Closing flushes the data, so the loader sees the whole file.
    std::fclose(f);
    qzproc::WatermarkBitmap fromPng;
    ASSERT_TRUE(qzproc::LoadWatermarkFile(dir / "wm.png", &fromPng, &error)) << error;
    EXPECT_EQ(fromPng.header()->biBitCount, 32);
    EXPECT_EQ(fromPng.height(), 3);
    // Bottom-up: the last image row comes first, as blue, green, red, alpha.
    const qzproc::RgbaImage sample = Sample();
    // Pixel 10 is the first of the third row: 170, 165, 53, 175, expected in the bitmap as 53,
    // 165, 170, 175.
    const uint8_t* last = sample.pixels.data() + 10 * 4;
    const std::vector<uint8_t> firstStored(fromPng.bytes.begin() + 40, fromPng.bytes.begin() + 44);
    EXPECT_EQ(firstStored, (std::vector<uint8_t>{last[2], last[1], last[0], last[3]}));

    struct Case {
        const char* name;
        uint32_t headerSize, compression;
        bool topDown;
    } cases[] = {{"BI_RGB bottom-up", 40, 0, false},
                 {"BI_RGB top-down", 40, 0, true},
                 {"BI_ALPHABITFIELDS after a 40-byte header", 40, 6, false},
                 {"BI_BITFIELDS in a V5 header", 124, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bmp = MakeBmp(c.headerSize, c.compression, c.topDown);
        f = std::fopen((dir / "wm.bmp").c_str(), "wb");
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
        qzproc::WatermarkBitmap fromBmp;
        ASSERT_TRUE(qzproc::LoadWatermarkFile(dir / "wm.bmp", &fromBmp, &error)) << error;
        // The headers are compared too, so a top-down file has to come out in the same bottom-up
        // form as the PNG.
        EXPECT_TRUE(fromBmp.bytes == fromPng.bytes);
    }
}

TEST(QzprocImages, OtherBmpsAreRefusedWithAReason) {
    ScratchDir dir;
    std::vector<uint8_t> bmp = MakeBmp(40, 0, false);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        // When not zero, the file is cut to this many bytes, and at and value are ignored. 70
        // keeps the 54 header bytes and 16 of the 60 pixel bytes.
        size_t keep;
        // A fragment of the expected error, not its full text.
        const char* message;
    } cases[] = {{"24 bits", 28, 24, 0, "is a 24-bit BMP"},
                 {"RLE", 30, 1, 0, "compressed BMP"},
                 {"short pixel data", 0, 0, 70, "shorter than its BMP header says"},
                 {"zero width", 18, 0, 0, "invalid BMP size"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = bmp;
        if (c.keep) b.resize(c.keep);
        else Put32(b, c.at, c.value);
        FILE* f = std::fopen((dir / "x.bmp").c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        qzproc::WatermarkBitmap out;
        std::string error;
        EXPECT_FALSE(qzproc::LoadWatermarkFile(dir / "x.bmp", &out, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
