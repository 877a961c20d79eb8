// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "interface/records.h"
#include "picture/adjust.h"
#include "picture/filters.h"
#include "snapshot/dib_image.h"
#include "snapshot/yv12_to_rgb.h"
#include "snapshot_test_util.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"

namespace {

using qztest::FakeVideoDecoder;
using snaptest::ReadFile;
using snaptest::TempDir;
using Bgr = std::array<int, 3>;

// The BMP file of a YV12 picture converted as it is.
std::vector<uint8_t> ReferenceBmp(std::vector<uint8_t> picture, const snaptest::fs::path& path) {
    YV12Picture* p = qztest::AsPicture(picture);
    const int w = qz::Width(p), h = qz::Height(p);
    qz::DibImage image;
    EXPECT_EQ(image.Create(w, h, 24), 1);
    qz::ConvertYV12ToRGB24(image.header(), image.bits(), qz::PlaneY(p), qz::PlaneU(p), qz::PlaneV(p), w,
                           qz::ChromaWidth(w), qz::ChromaWidth(w));
    EXPECT_EQ(image.WriteBmp(path.wstring().c_str()), 1);
    return ReadFile(path);
}

Bgr PixelAt(const std::vector<uint8_t>& bmp, int w, int h, int r, int c) {
    const size_t stride = size_t(3 * w + 3) & ~size_t(3);
    const size_t at = 54 + size_t(h - 1 - r) * stride + 3 * size_t(c);
    return {bmp.at(at), bmp.at(at + 1), bmp.at(at + 2)};
}

// A watermark picture of w x h: luma y, neutral chroma, alpha a everywhere.
qz::PictureBuffer MakeWatermark(int w, int h, uint8_t y, uint8_t alpha) {
    const size_t luma = size_t(w) * h, image = size_t(qz::ImageSize(w, h));
    qz::PictureBuffer wm = qz::PictureBuffer::Allocate(40 + image + luma);
    BITMAPINFOHEADER& hdr = wm.get()->header;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 12;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(image);
    std::memset(wm.data() + 40, y, luma);
    std::memset(wm.data() + 40 + luma, 128, image - luma);
    std::memset(wm.data() + 40 + image, alpha, luma);
    return wm;
}

const Bgr kBlack{0, 0, 0}, kWhite{254, 254, 254};

TEST(CapturePicture, FiveByThreeFrameGivesTheExactBmp) {
    TempDir dir;
    FakeVideoDecoder decoder(5, 3);
    decoder.frame = qztest::MakePicture(5, 3, 235);
    qz::VideoProcess process(&decoder, nullptr);
    const auto path = dir / "frame.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 0), 1);

    auto expected = snaptest::BmpHeaders(5, 3, 24, 48, 0);
    for (int r = 0; r < 3; ++r) expected.fill(15, 254).fill(1, 0);
    const auto file = ReadFile(path);
    EXPECT_EQ(file.size(), 102u);
    EXPECT_EQ(file, expected.v);
}

TEST(CapturePicture, UsesTheDecoderSizeWhateverTheTargetAndCrop) {
    TempDir dir;
    FakeVideoDecoder decoder(6, 5);
    qztest::FillRandom(decoder.frame, 11);
    const OutputTarget target{10, 8, 0, 2};
    qz::VideoProcess process(&decoder, &target);
    const RECT crop{1, 1, 5, 3};
    process.SetCropRect(&crop);
    ASSERT_NE(process.GetFrame(), nullptr);
    const YV12Picture* out = qztest::Inspect(process).outputPicture();
    ASSERT_NE(out, nullptr);
    const size_t outSize = 40 + out->header.biSizeImage;
    const std::vector<uint8_t> outBefore(qz::Bytes(out), qz::Bytes(out) + outSize);
    const std::vector<uint8_t> frameBefore = decoder.frame;

    const auto path = dir / "capture.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 0), 1);
    EXPECT_EQ(ReadFile(path), ReferenceBmp(decoder.frame, dir / "reference.bmp"));
    EXPECT_EQ(std::vector<uint8_t>(qz::Bytes(out), qz::Bytes(out) + outSize), outBefore);
    EXPECT_EQ(decoder.frame, frameBefore);
}

struct SettingsCase {
    const char* name;
    int32_t brightness, contrast, saturation, filters, flips;
};

class CaptureSettings : public ::testing::TestWithParam<SettingsCase> {};

// The capture runs the frame pipeline's colour steps on a copy, in order.
TEST_P(CaptureSettings, AppliesAdjustmentsFiltersAndFlipsToACopy) {
    const SettingsCase c = GetParam();
    TempDir dir;
    FakeVideoDecoder decoder(7, 5);
    qztest::FillRandom(decoder.frame, 5);
    const std::vector<uint8_t> frameBefore = decoder.frame;
    qz::VideoProcess process(&decoder, nullptr);
    process.brightness = c.brightness;
    process.contrast = c.contrast;
    process.saturation = c.saturation;
    process.filterFlags = c.filters;
    process.flipFlags = c.flips;

    std::vector<uint8_t> expected = decoder.frame;
    qz::AdjustColor(qztest::AsPicture(expected), c.brightness, c.contrast, c.saturation);
    qz::ApplyFilterAndFlipFlags(qztest::AsPicture(expected), c.filters, c.flips);

    const auto path = dir / "capture.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 0), 1);
    EXPECT_EQ(ReadFile(path), ReferenceBmp(expected, dir / "reference.bmp"));
    EXPECT_EQ(decoder.frame, frameBefore);
}

INSTANTIATE_TEST_SUITE_P(, CaptureSettings,
                         ::testing::Values(SettingsCase{"Grey", 0, 0, 0, QZ_FILTER_GREY, 0},
                                           SettingsCase{"Sepia", 0, 0, 0, QZ_FILTER_SEPIA, 0},
                                           SettingsCase{"MirrorAndFlip", 0, 0, 0, 0, QZ_FLIP_MIRROR | QZ_FLIP_VERTICAL},
                                           SettingsCase{"Adjusted", 30, 20, -10, QZ_FILTER_INVERT_CHROMA, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CapturePicture, GreyFilterGivesGreyPixels) {
    TempDir dir;
    FakeVideoDecoder decoder(4, 4);
    decoder.frame = qztest::MakePicture(4, 4, 81, 240, 90);  // red
    qz::VideoProcess process(&decoder, nullptr);
    process.filterFlags = QZ_FILTER_GREY;
    const auto path = dir / "grey.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 0), 1);
    const auto file = ReadFile(path);
    const Bgr px = PixelAt(file, 4, 4, 1, 1);
    // Luma 81 with neutral chroma.
    EXPECT_EQ(px, (Bgr{75, 75, 75}));
}

TEST(CapturePicture, HiddenResourceWatermarkIsDrawnWhenAskedFor) {
    TempDir dir;
    FakeVideoDecoder decoder(6, 4);
    qz::VideoProcess process(&decoder, nullptr);
    qztest::Inspect(process).resourceWatermark().picture = MakeWatermark(2, 2, 235, 255);
    qztest::Inspect(process).resourceWatermark().rect = std::make_unique<RECT>(RECT{1, 1, 3, 3});
    qztest::Inspect(process).resourceWatermark().opacity = 100;
    process.resourceWatermarkShown = 0;

    const auto with = dir / "with.bmp", without = dir / "without.bmp";
    ASSERT_EQ(process.CapturePicture(with.wstring().c_str(), 0, 1), 1);
    ASSERT_EQ(process.CapturePicture(without.wstring().c_str(), 0, 0), 1);
    const auto a = ReadFile(with), b = ReadFile(without);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            const bool covered = r >= 1 && r <= 2 && c >= 1 && c <= 2;
            EXPECT_EQ(PixelAt(a, 6, 4, r, c), covered ? kWhite : kBlack) << r << "," << c;
            EXPECT_EQ(PixelAt(b, 6, 4, r, c), kBlack) << r << "," << c;
        }
}

TEST(CapturePicture, ImageWatermarkIsNeverDrawn) {
    TempDir dir;
    FakeVideoDecoder decoder(6, 4);
    qz::VideoProcess process(&decoder, nullptr);
    qztest::Inspect(process).imageWatermark().picture = MakeWatermark(2, 2, 235, 255);
    qztest::Inspect(process).imageWatermark().rect = std::make_unique<RECT>(RECT{0, 0, 2, 2});
    const auto path = dir / "capture.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 1), 1);
    EXPECT_EQ(ReadFile(path), ReferenceBmp(decoder.frame, dir / "reference.bmp"));
}

TEST(CapturePicture, PositionCodeNineIsCentred) {
    TempDir dir;
    FakeVideoDecoder decoder(6, 7);
    qz::VideoProcess process(&decoder, nullptr);
    qztest::Inspect(process).resourceWatermark().picture = MakeWatermark(2, 3, 235, 255);
    qztest::Inspect(process).setWatermarkPosition(9);
    const auto path = dir / "capture.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 1), 1);
    const auto file = ReadFile(path);
    // Offset ((6 - 2) / 2, (7 - 3) / 2) = (2, 2); the watermark's last row is
    // not drawn, so rows 2 and 3 are covered.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 6; ++c) {
            const bool covered = r >= 2 && r <= 3 && c >= 2 && c <= 3;
            EXPECT_EQ(PixelAt(file, 6, 7, r, c), covered ? kWhite : kBlack) << r << "," << c;
        }
}

TEST(CapturePicture, WatermarkLargerThanTheFrameStaysInside) {
    TempDir dir;
    FakeVideoDecoder decoder(3, 3);
    qz::VideoProcess process(&decoder, nullptr);
    qztest::Inspect(process).resourceWatermark().picture = MakeWatermark(9, 9, 235, 255);
    const auto path = dir / "capture.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 1), 1);
    EXPECT_EQ(PixelAt(ReadFile(path), 3, 3, 1, 1), kWhite);
}

TEST(CapturePicture, FailuresWriteNoFile) {
    TempDir dir;
    const auto path = dir / "none.bmp";
    const std::wstring wide = path.wstring();

    FakeVideoDecoder decoder(4, 2);
    qz::VideoProcess process(&decoder, nullptr);
    EXPECT_EQ(process.CapturePicture(nullptr, 0, 0), 0);

    decoder.noFrame = true;
    EXPECT_EQ(process.CapturePicture(wide.c_str(), 0, 0), 0);
    decoder.noFrame = false;

    // Frames that do not describe a picture: no pixels, or too few bytes.
    struct Bad {
        int32_t w, h;
        uint32_t sizeImage;
    };
    for (const Bad& bad : {Bad{0, 2, 12}, Bad{4, 0, 12}, Bad{-4, 2, 12}, Bad{4, -2, 12}, Bad{4, 2, 11}}) {
        BITMAPINFOHEADER& hdr = qztest::AsPicture(decoder.frame)->header;
        hdr.biWidth = bad.w;
        hdr.biHeight = bad.h;
        hdr.biSizeImage = bad.sizeImage;
        EXPECT_EQ(process.CapturePicture(wide.c_str(), 0, 0), 0) << bad.w << "x" << bad.h;
        EXPECT_EQ(process.CapturePicture(wide.c_str(), 1, 0), 0) << bad.w << "x" << bad.h;
    }
    EXPECT_FALSE(snaptest::fs::exists(path));

    decoder.frame = qztest::MakePicture(4, 2);
    const auto missing = dir / "missing" / "x.bmp";
    EXPECT_EQ(process.CapturePicture(missing.wstring().c_str(), 0, 0), 0);
    EXPECT_FALSE(snaptest::fs::exists(dir / "missing"));
}

TEST(CapturePicture, BiggerSizeImageThanNeededIsCopied) {
    // A decoder's frame may carry more bytes than its planes need.
    TempDir dir;
    FakeVideoDecoder decoder(4, 2);
    decoder.frame.resize(decoder.frame.size() + 9, 77);
    qztest::AsPicture(decoder.frame)->header.biSizeImage += 9;
    qz::VideoProcess process(&decoder, nullptr);
    const auto path = dir / "capture.bmp";
    ASSERT_EQ(process.CapturePicture(path.wstring().c_str(), 0, 0), 1);
    EXPECT_EQ(ReadFile(path).size(), 54u + 12 * 2);
}

}  // namespace
