// SPDX-License-Identifier: BSD-2-Clause
#include "snapshot/dib_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "snapshot_test_util.h"
#include "support/case_names.h"

namespace {

using qz::DibImage;
using snaptest::BmpHeaders;
using snaptest::ReadFile;
using snaptest::TempDir;

TEST(DibImage, EmptyImageHasNothing) {
    DibImage image;
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_EQ(image.BitCount(), 0);
    EXPECT_EQ(image.SizeImage(), 0u);
    EXPECT_EQ(image.HeaderSize(), 0u);
    EXPECT_EQ(image.stride(), 0);
    EXPECT_EQ(image.bits(), nullptr);
    EXPECT_EQ(image.header(), nullptr);
    // Same "size" as an empty image: nothing is allocated.
    EXPECT_EQ(image.Create(0, 0, 0), 1);
    EXPECT_EQ(image.header(), nullptr);
    EXPECT_EQ(image.bits(), nullptr);
}

struct CreateCase {
    int32_t w, h, bits;
    int32_t stride;
    uint32_t headerSize;
};

class DibImageCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(DibImageCreate, HeaderStrideAndZeroPixels) {
    const CreateCase c = GetParam();
    DibImage image;
    ASSERT_EQ(image.Create(c.w, c.h, c.bits), 1);
    const BITMAPINFOHEADER* hdr = image.header();
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->biSize, 40u);
    EXPECT_EQ(hdr->biWidth, c.w);
    EXPECT_EQ(hdr->biHeight, c.h);
    EXPECT_EQ(hdr->biPlanes, 1);
    EXPECT_EQ(hdr->biBitCount, c.bits);
    EXPECT_EQ(hdr->biCompression, 0u);
    EXPECT_EQ(hdr->biClrUsed, 0u);
    EXPECT_EQ(image.stride(), c.stride);
    EXPECT_EQ(image.SizeImage(), uint32_t(c.stride * c.h));
    EXPECT_EQ(image.HeaderSize(), c.headerSize);
    // The colour table room and the pixels (plus 4 spare bytes) are zero.
    const uint8_t* table = reinterpret_cast<const uint8_t*>(hdr) + 40;
    for (uint32_t i = 0; i < c.headerSize - 40; ++i) ASSERT_EQ(table[i], 0) << i;
    for (uint32_t i = 0; i < image.SizeImage() + 4; ++i) ASSERT_EQ(image.bits()[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(, DibImageCreate,
                         ::testing::Values(CreateCase{2, 2, 24, 8, 40}, CreateCase{3, 1, 24, 12, 40},
                                           CreateCase{5, 3, 24, 16, 40}, CreateCase{1, 1, 24, 4, 40},
                                           CreateCase{3, 2, 32, 12, 40}, CreateCase{5, 2, 8, 8, 1064},
                                           CreateCase{9, 1, 1, 4, 48}, CreateCase{0, 4, 24, 0, 40}),
                         qztest::NameBy([](const CreateCase& c) {
                             return qztest::SizeName(c.w, c.h) + "_" + std::to_string(c.bits) + "bit";
                         }));

TEST(DibImage, CreateWithTheSameSizeKeepsThePixels) {
    DibImage image;
    ASSERT_EQ(image.Create(3, 2, 24), 1);
    uint8_t* bits = image.bits();
    bits[0] = 7;
    bits[23] = 9;
    EXPECT_EQ(image.Create(3, 2, 24), 1);
    EXPECT_EQ(image.bits(), bits);
    EXPECT_EQ(image.bits()[0], 7);
    EXPECT_EQ(image.bits()[23], 9);
    // Another size starts over with zero pixels.
    ASSERT_EQ(image.Create(3, 2, 32), 1);
    EXPECT_EQ(image.stride(), 12);
    EXPECT_EQ(image.bits()[0], 0);
}

TEST(DibImage, ReleaseEmptiesTheImage) {
    DibImage image;
    ASSERT_EQ(image.Create(4, 4, 24), 1);
    image.Release();
    EXPECT_EQ(image.bits(), nullptr);
    EXPECT_EQ(image.header(), nullptr);
    EXPECT_EQ(image.stride(), 0);
    EXPECT_EQ(image.Width(), 0);
}

TEST(DibImage, SizesThatCannotBeHeldMakeNoBitmap) {
    const int32_t cases[][3] = {{-1, 2, 24}, {2, -1, 24}, {2, 2, -8}, {2, 2, 70000}, {0x7FFFFFFF, 2, 24},
                                {65536, 65536, 32}};
    for (const auto& c : cases) {
        DibImage image;
        ASSERT_EQ(image.Create(1, 1, 24), 1);
        EXPECT_EQ(image.Create(c[0], c[1], c[2]), 0) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(image.bits(), nullptr);
        EXPECT_EQ(image.header(), nullptr);
    }
}

// Fills the pixel rows (pad bytes included) with a counting pattern.
void FillPattern(DibImage& image) {
    for (uint32_t i = 0; i < image.SizeImage(); ++i) image.bits()[i] = uint8_t(i * 7 + 1);
}

struct BmpCase {
    int32_t w, h, bits;
    size_t fileSize;
};

class DibImageBmpLayouts : public ::testing::TestWithParam<BmpCase> {};

TEST_P(DibImageBmpLayouts, FileMatchesByteForByte) {
    const BmpCase c = GetParam();
    TempDir dir;
    DibImage image;
    ASSERT_EQ(image.Create(c.w, c.h, c.bits), 1);
    FillPattern(image);
    const auto path = dir / "out.bmp";
    ASSERT_EQ(image.WriteBmp(path.wstring().c_str()), 1);

    const uint32_t table = c.bits > 8 ? 0 : 4u << c.bits;
    auto expected = BmpHeaders(c.w, c.h, c.bits, image.SizeImage(), table);
    expected.append(image.bits(), image.SizeImage());
    const auto file = ReadFile(path);
    EXPECT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(file, expected.v);
}

INSTANTIATE_TEST_SUITE_P(, DibImageBmpLayouts,
                         ::testing::Values(BmpCase{2, 2, 24, 70}, BmpCase{3, 1, 24, 66},
                                           // 8 bits: 1024 bytes of colour table, pixels at 1078.
                                           BmpCase{5, 2, 8, 1078 + 16}, BmpCase{2, 3, 32, 54 + 24}),
                         qztest::NameBy([](const BmpCase& c) {
                             return qztest::SizeName(c.w, c.h) + "_" + std::to_string(c.bits) + "bit";
                         }));

TEST(DibImageBmp, OverwritesAnExistingFile) {
    TempDir dir;
    const auto path = dir / "old.bmp";
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(500, 'x');
    }
    DibImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    ASSERT_EQ(image.WriteBmp(path.wstring().c_str()), 1);
    EXPECT_EQ(ReadFile(path).size(), 70u);
}

TEST(DibImageBmp, NoPixelsWritesNothing) {
    TempDir dir;
    const auto path = dir / "empty.bmp";
    DibImage image;
    EXPECT_EQ(image.WriteBmp(path.wstring().c_str()), 0);
    EXPECT_FALSE(snaptest::fs::exists(path));
}

TEST(DibImageBmp, MissingDirectoryGivesZeroAndNoFile) {
    TempDir dir;
    const auto path = dir / "missing" / "out.bmp";
    DibImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    EXPECT_EQ(image.WriteBmp(path.wstring().c_str()), 0);
    EXPECT_FALSE(snaptest::fs::exists(dir / "missing"));
}

TEST(DibImageBmp, PathLongerThanTheNarrowBufferGivesZeroAndNoFile) {
    TempDir dir;
    DibImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    // PATH_MAX - 1 bytes plus the terminator fit, as any path the system
    // takes; one more does not. Each name stays under the file system's
    // 255-byte component limit.
    const std::wstring base = dir.path().wstring() + L"/";
    auto pathOfLength = [&](size_t n) {
        std::wstring p = base;
        while (p.size() + 201 < n) p += std::wstring(200, L'd') + L"/";
        p += std::wstring(n - p.size(), L'f');
        return p;
    };
    const std::wstring tooLong = pathOfLength(PATH_MAX);
    snaptest::fs::create_directories(snaptest::fs::path(tooLong).parent_path());
    EXPECT_EQ(image.WriteBmp(tooLong.c_str()), 0);
    std::error_code ec;  // the system refuses to look the longer name up at all
    EXPECT_FALSE(snaptest::fs::exists(tooLong, ec));
    EXPECT_FALSE(snaptest::fs::exists(tooLong.substr(0, PATH_MAX - 1), ec));

    const std::wstring fits = pathOfLength(PATH_MAX - 1);
    EXPECT_EQ(image.WriteBmp(fits.c_str()), 1);
    EXPECT_EQ(ReadFile(fits).size(), 70u);
}

TEST(DibImageBmp, NonAsciiPathIsWrittenAsUtf8) {
    TempDir dir;
    DibImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    const std::wstring path = dir.path().wstring() + L"/\u5feb\u7167.bmp";
    ASSERT_EQ(image.WriteBmp(path.c_str()), 1);
    EXPECT_TRUE(snaptest::fs::exists(dir.path() / u8"\u5feb\u7167.bmp"));
}

TEST(DibImageBmp, FailedWriteIsReported) {
    if (!snaptest::fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    DibImage image;
    ASSERT_EQ(image.Create(64, 64, 24), 1);
    EXPECT_EQ(image.WriteBmp(L"/dev/full"), 0);
}

TEST(DibImageBmp, NullPathGivesZero) {
    DibImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    EXPECT_EQ(image.WriteBmp(nullptr), 0);
}

}  // namespace
