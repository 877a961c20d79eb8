// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "QZ_Resource.h"
#include "interface/records.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"
#include "watermark_sources.h"

namespace {

using qz::VideoProcess;
using wmtest::PlaneValues;

constexpr PlaneValues kSource{100, 200, 50, 255};

// A registered "Y41A" resource; removed again when the test ends.
class ScopedResource {
public:
    ScopedResource(const wchar_t* name, std::vector<uint8_t> bytes) : name_(name), bytes_(std::move(bytes)) {
        QZRegisterResource(nullptr, L"Y41A", name_, bytes_.data(), bytes_.size());
    }
    ~ScopedResource() { QZRegisterResource(nullptr, L"Y41A", name_, nullptr, 0); }
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;

private:
    const wchar_t* name_;
    std::vector<uint8_t> bytes_;
};

// A VideoProcess whose output size is that of its decoder.
struct Process {
    explicit Process(int w, int h) : decoder(w, h), process(&decoder, nullptr) {}
    qztest::FakeVideoDecoder decoder;
    VideoProcess process;
};

const YV12Picture* ImagePicture(const VideoProcess& p) { return qztest::Inspect(p).imageWatermark().picture.get(); }
const YV12Picture* ResourcePicture(const VideoProcess& p) { return qztest::Inspect(p).resourceWatermark().picture.get(); }

// Header fields and plane contents of a loaded watermark of ww x wh made
// from uniform planes.
void ExpectWatermark(const qz::VideoProcess::Watermark& wm, int ww, int wh, PlaneValues values) {
    ASSERT_TRUE(wm.picture);
    const YV12Picture* p = wm.picture.get();
    const int64_t c = int64_t((ww + 1) / 2) * ((wh + 1) / 2);
    EXPECT_EQ(p->header.biWidth, ww);
    EXPECT_EQ(p->header.biHeight, wh);
    EXPECT_EQ(p->header.biCompression, QZ_FOURCC_YV12);
    EXPECT_EQ(int64_t(p->header.biSizeImage), int64_t(ww) * wh + 2 * c);
    EXPECT_EQ(p->header.biSize, 0u);
    EXPECT_EQ(p->header.biBitCount, 0);
    EXPECT_EQ(int64_t(wm.picture.size()), 2 * int64_t(ww) * wh + 2 * c + 128);
    const auto all = [](const uint8_t* plane, int64_t n, uint8_t v) {
        for (int64_t i = 0; i < n; ++i)
            if (plane[i] != v) return false;
        return true;
    };
    EXPECT_TRUE(all(qz::PlaneY(p), int64_t(ww) * wh, values.y));
    EXPECT_TRUE(all(qz::PlaneV(p), c, values.v));
    EXPECT_TRUE(all(qz::PlaneU(p), c, values.u));
    EXPECT_TRUE(all(qz::PlaneAlpha(p), int64_t(ww) * wh, values.a));
}

struct SizeCase {
    const char* name;
    int outW, outH, sw, sh;
    bool useRect;
    int ww, wh;
};

const RECT kRect{10, 20, 110, 70};

class WatermarkSizing : public testing::TestWithParam<SizeCase> {};

TEST_P(WatermarkSizing, ResourceLoader) {
    const SizeCase& c = GetParam();
    ScopedResource res(L"SIZING", wmtest::Y41A(c.sw, c.sh, kSource));
    Process p(c.outW, c.outH);
    p.process.SetWatermarkResource(nullptr, L"SIZING", c.useRect ? &kRect : nullptr, 60);
    ExpectWatermark(qztest::Inspect(p.process).resourceWatermark(), c.ww, c.wh, kSource);
    EXPECT_EQ(qztest::Inspect(p.process).resourceWatermark().opacity, 60);
    if (c.useRect) {
        ASSERT_TRUE(qztest::Inspect(p.process).resourceWatermark().rect);
        EXPECT_NE(qztest::Inspect(p.process).resourceWatermark().rect.get(), &kRect);
        EXPECT_EQ(qztest::Inspect(p.process).resourceWatermark().rect->left, 10);
        EXPECT_EQ(qztest::Inspect(p.process).resourceWatermark().rect->bottom, 70);
    } else {
        EXPECT_FALSE(qztest::Inspect(p.process).resourceWatermark().rect);
    }
}

TEST_P(WatermarkSizing, ImageLoader20Bit) {
    const SizeCase& c = GetParam();
    const std::vector<uint8_t> bmp = wmtest::Bitmap20(c.sw, c.sh, kSource);
    Process p(c.outW, c.outH);
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(bmp), nullptr, c.useRect ? &kRect : nullptr, 40);
    testing::internal::GetCapturedStdout();
    ExpectWatermark(qztest::Inspect(p.process).imageWatermark(), c.ww, c.wh, kSource);
    EXPECT_EQ(qztest::Inspect(p.process).imageWatermark().opacity, 40);
    EXPECT_EQ(bool(qztest::Inspect(p.process).imageWatermark().rect), c.useRect);
}

INSTANTIATE_TEST_SUITE_P(, WatermarkSizing,
                         testing::Values(SizeCase{"wide", 640, 480, 200, 100, false, 512, 256},
                                         SizeCase{"tallCapped", 640, 480, 100, 200, false, 512, 480},
                                         SizeCase{"pal", 720, 576, 320, 240, false, 576, 432},
                                         SizeCase{"truncated", 352, 288, 64, 64, false, 281, 281},
                                         SizeCase{"onePixelSource", 100, 80, 1, 1, false, 80, 80},
                                         SizeCase{"oneColumnSource", 100, 80, 1, 7, false, 80, 80},
                                         SizeCase{"oddSource", 640, 480, 7, 5, false, 512, 365},
                                         SizeCase{"rect", 640, 480, 200, 100, true, 100, 50},
                                         SizeCase{"rectOnSmallOutput", 352, 288, 64, 64, true, 100, 50}),
                         [](const testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

TEST(WatermarkImage, ThirtyTwoBitBitmapIsConvertedThenScaled) {
    // White opaque: Y 235, chroma 128, alpha 255 at any size.
    const std::vector<uint8_t> bmp = wmtest::Bitmap32(7, 5, 255, 255, 255, 255);
    Process p(100, 80);
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(bmp), nullptr, 9, 100);
    testing::internal::GetCapturedStdout();
    ExpectWatermark(qztest::Inspect(p.process).imageWatermark(), 80, 57, {235, 128, 128, 255});
}

TEST(WatermarkImage, TopDownThirtyTwoBitBitmapIsSizedByItsRowCount) {
    std::vector<uint8_t> bmp = wmtest::Bitmap32(10, -5, 0, 0, 255, 200);
    Process p(100, 80);
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(bmp), bmp.data() + 40, 5, 100);
    testing::internal::GetCapturedStdout();
    ExpectWatermark(qztest::Inspect(p.process).imageWatermark(), 80, 40, {81, 239, 90, 200});
}

TEST(WatermarkImage, TwentyBitPlanesAreReadInPlaceAfterTheHeader) {
    // 4 x 2: Y at +40 (8 bytes), V at +48 (2), U at +50 (2), alpha at +52 (8).
    std::vector<uint8_t> bmp = wmtest::Bitmap20(4, 2, {0, 0, 0, 0});
    for (size_t i = 40; i < bmp.size(); ++i) bmp[i] = uint8_t(i);
    ASSERT_EQ(bmp.size(), 60u);
    Process p(640, 480);
    const RECT same{0, 0, 4, 2};  // same size: the scaler copies exactly
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(bmp), nullptr, &same, 100);
    testing::internal::GetCapturedStdout();
    const YV12Picture* wm = ImagePicture(p.process);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(qz::PlaneY(wm), qz::PlaneY(wm) + 8),
              std::vector<uint8_t>(bmp.begin() + 40, bmp.begin() + 48));
    EXPECT_EQ(std::vector<uint8_t>(qz::PlaneV(wm), qz::PlaneV(wm) + 2),
              std::vector<uint8_t>(bmp.begin() + 48, bmp.begin() + 50));
    EXPECT_EQ(std::vector<uint8_t>(qz::PlaneU(wm), qz::PlaneU(wm) + 2),
              std::vector<uint8_t>(bmp.begin() + 50, bmp.begin() + 52));
    EXPECT_EQ(std::vector<uint8_t>(qz::PlaneAlpha(wm), qz::PlaneAlpha(wm) + 8),
              std::vector<uint8_t>(bmp.begin() + 52, bmp.begin() + 60));
}

TEST(WatermarkImage, SeparateBitsPointerIsUsed) {
    const std::vector<uint8_t> planes = wmtest::Planes(8, 4, {30, 40, 50, 60});
    const BITMAPINFOHEADER bi = wmtest::Header(8, 4, 20);
    Process p(100, 80);
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(&bi, planes.data(), 1, 100);
    testing::internal::GetCapturedStdout();
    ExpectWatermark(qztest::Inspect(p.process).imageWatermark(), 80, 40, {30, 40, 50, 60});
}

TEST(WatermarkImage, DiagnosticLinesOfTheRectangleForm) {
    Process p(640, 480);
    const std::vector<uint8_t> bmp = wmtest::Bitmap20(4, 4, kSource);
    const RECT rect{-5, 6, 70, 80};
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "VideoProcess::SetWatermarkImage pRect = 0x%" PRIx64 " nOpacity = 70 ...\r\n\t\t (-5, 6, 70, 80)\r\n",
                  uint64_t(reinterpret_cast<uintptr_t>(&rect)));
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(bmp), nullptr, &rect, 70);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_TRUE(qztest::Inspect(p.process).imageWatermark().picture);
}

struct ErrorCase {
    const char* name;
    bool nullLpbi;
    int bitCount;
    bool alignForm;
    const char* output;
};

class WatermarkImageErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(WatermarkImageErrors, PrintsTheLineAndLeavesNoImageWatermark) {
    const ErrorCase& c = GetParam();
    Process p(640, 480);
    std::vector<uint8_t> good = wmtest::Bitmap20(4, 4, kSource);
    std::vector<uint8_t> bad = wmtest::Bitmap20(4, 4, kSource);
    reinterpret_cast<BITMAPINFOHEADER*>(bad.data())->biBitCount = uint16_t(c.bitCount);
    const RECT rect{0, 0, 8, 8};
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(good), nullptr, &rect, 100);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(qztest::Inspect(p.process).imageWatermark().picture);

    const BITMAPINFOHEADER* lpbi = c.nullLpbi ? nullptr : wmtest::Info(bad);
    testing::internal::CaptureStdout();
    if (c.alignForm)
        p.process.SetWatermarkImage(lpbi, nullptr, 4, 33);
    else
        p.process.SetWatermarkImage(lpbi, nullptr, static_cast<const RECT*>(nullptr), 33);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_FALSE(qztest::Inspect(p.process).imageWatermark().picture);
    EXPECT_FALSE(qztest::Inspect(p.process).imageWatermark().rect);
    EXPECT_EQ(qztest::Inspect(p.process).imageWatermark().opacity, 33);
    EXPECT_EQ(qztest::Inspect(p.process).watermarkPosition(), c.alignForm ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(, WatermarkImageErrors,
                         testing::Values(ErrorCase{"nullLpbi", true, 20, false,
                                                   "VideoProcess::SetWatermarkImage pRect = 0x0 nOpacity = 33 ...\r\n"
                                                   "Watermark format error. lpbi = 0\r\n"},
                                         ErrorCase{"bitCount24", false, 24, false,
                                                   "VideoProcess::SetWatermarkImage pRect = 0x0 nOpacity = 33 ...\r\n"
                                                   "Watermark format error BitCount = 24.\r\n"},
                                         ErrorCase{"nullLpbiAlign", true, 20, true,
                                                   "VideoProcess::SetWatermarkImage nPos = 4 nOpacity = 33 ...\r\n"
                                                   "Watermark format error. lpbi = 0\r\n"},
                                         ErrorCase{"bitCount24Align", false, 24, true,
                                                   "VideoProcess::SetWatermarkImage nPos = 4 nOpacity = 33 ...\r\n"
                                                   "Watermark format error BitCount = 24.\r\n"}),
                         [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// Loads that cannot give a watermark of at least 2 x 2, or whose sizes are
// absurd, are refused without a division by zero.
struct RefusedCase {
    const char* name;
    int outW, outH, sw, sh;
    RECT rect;
    bool useRect;
};

class RefusedLoads : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLoads, ImageLoaderLeavesNoImageWatermark) {
    const RefusedCase& c = GetParam();
    Process p(c.outW, c.outH);
    const std::vector<uint8_t> good = wmtest::Bitmap20(4, 4, kSource);
    std::vector<uint8_t> bmp = wmtest::Bitmap20(4, 4, kSource);  // planes for the header's claim are not read
    reinterpret_cast<BITMAPINFOHEADER*>(bmp.data())->biWidth = c.sw;
    reinterpret_cast<BITMAPINFOHEADER*>(bmp.data())->biHeight = c.sh;
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(good), nullptr, 5, 100);
    p.process.SetWatermarkImage(wmtest::Info(bmp), nullptr, c.useRect ? &c.rect : nullptr, 100);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(qztest::Inspect(p.process).imageWatermark().picture);
    EXPECT_FALSE(qztest::Inspect(p.process).imageWatermark().rect);
}

TEST_P(RefusedLoads, ResourceLoaderKeepsThePreviousWatermark) {
    const RefusedCase& c = GetParam();
    Process p(c.outW, c.outH);
    ScopedResource good(L"GOOD", wmtest::Y41A(4, 4, kSource));
    std::vector<uint8_t> bytes = wmtest::Y41A(4, 4, kSource);
    std::memcpy(bytes.data() + 18, &c.sw, 4);
    std::memcpy(bytes.data() + 22, &c.sh, 4);
    ScopedResource bad(L"BAD", bytes);
    const RECT first{0, 0, 8, 8};
    p.process.SetWatermarkResource(nullptr, L"GOOD", &first, 100);
    const YV12Picture* before = ResourcePicture(p.process);
    ASSERT_NE(before, nullptr);
    p.process.SetWatermarkResource(nullptr, L"BAD", c.useRect ? &c.rect : nullptr, 30);
    EXPECT_EQ(ResourcePicture(p.process), before);
    EXPECT_FALSE(qztest::Inspect(p.process).resourceWatermark().rect);
    EXPECT_EQ(qztest::Inspect(p.process).resourceWatermark().opacity, 30);
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedLoads,
    testing::Values(RefusedCase{"zeroSourceWidth", 640, 480, 0, 4, {}, false},
                    RefusedCase{"zeroSourceHeight", 640, 480, 4, 0, {}, false},
                    RefusedCase{"negativeSourceWidth", 640, 480, -4, 4, {}, false},
                    RefusedCase{"zeroSourceWidthWithRect", 640, 480, 0, 4, {0, 0, 8, 8}, true},
                    RefusedCase{"emptyRect", 640, 480, 4, 4, {10, 10, 10, 20}, true},
                    RefusedCase{"invertedRect", 640, 480, 4, 4, {10, 10, 5, 20}, true},
                    RefusedCase{"rectOneRowHigh", 640, 480, 4, 4, {10, 10, 30, 11}, true},
                    RefusedCase{"rectOneColumnWide", 640, 480, 4, 4, {10, 10, 11, 30}, true},
                    RefusedCase{"rectOverflowingInt32", 640, 480, 4, 4, {INT32_MIN, 0, INT32_MAX, 8}, true},
                    RefusedCase{"outputTooNarrow", 2, 480, 4, 4, {}, false},
                    RefusedCase{"outputOneRowHigh", 640, 1, 4, 4, {}, false},
                    RefusedCase{"watermarkOneRowHigh", 640, 480, 400, 1, {}, false},
                    RefusedCase{"absurdSource", 640, 480, 1 << 20, 1 << 20, {}, false}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

TEST(WatermarkResource, MissingNameKeepsTheOldPictureWithNewOpacityAndNoRectangle) {
    ScopedResource res(L"LOGO", wmtest::Y41A(8, 8, kSource));
    Process p(640, 480);
    const RECT rect{10, 20, 110, 70};
    p.process.SetWatermarkResource(nullptr, L"LOGO", &rect, 100);
    const YV12Picture* before = ResourcePicture(p.process);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(qztest::Inspect(p.process).resourceWatermark().rect);

    p.process.SetWatermarkResource(nullptr, L"NOT_THERE", &rect, 45);
    EXPECT_EQ(ResourcePicture(p.process), before);
    EXPECT_FALSE(qztest::Inspect(p.process).resourceWatermark().rect);
    EXPECT_EQ(qztest::Inspect(p.process).resourceWatermark().opacity, 45);

    p.process.SetWatermarkResource(nullptr, L"NOT_THERE", 8, 20);
    EXPECT_EQ(ResourcePicture(p.process), before);
    EXPECT_EQ(qztest::Inspect(p.process).watermarkPosition(), 8);
    EXPECT_EQ(qztest::Inspect(p.process).resourceWatermark().opacity, 20);
}

TEST(WatermarkResource, BadResourcesKeepThePreviousPicture) {
    std::vector<uint8_t> truncated = wmtest::Y41A(8, 8, kSource);
    truncated.pop_back();
    ScopedResource good(L"GOOD", wmtest::Y41A(8, 8, kSource));
    ScopedResource shortPlanes(L"TRUNCATED", truncated);
    ScopedResource wrongHeader(L"HEADER41", wmtest::Y41A(8, 8, kSource, 41));
    ScopedResource tiny(L"TINY", std::vector<uint8_t>(20, 40));
    std::vector<uint8_t> prefix = wmtest::Y41A(8, 8, kSource);
    prefix.resize(54);
    ScopedResource prefixOnly(L"PREFIX", prefix);
    Process p(640, 480);
    p.process.SetWatermarkResource(nullptr, L"GOOD", 2, 100);
    const YV12Picture* before = ResourcePicture(p.process);
    ASSERT_NE(before, nullptr);
    for (const wchar_t* name : {L"TRUNCATED", L"HEADER41", L"TINY", L"PREFIX"}) {
        p.process.SetWatermarkResource(nullptr, name, 3, 50);
        EXPECT_EQ(ResourcePicture(p.process), before);
    }
}

TEST(WatermarkResource, ExactLengthAndIntegerIdentifiersAreAccepted) {
    const std::vector<uint8_t> bytes = wmtest::Y41A(3, 5, {1, 2, 3, 4});
    ASSERT_EQ(bytes.size(), 54u + 2 * 15 + 2 * 6);
    QZRegisterResource(nullptr, L"Y41A", QZ_MAKEINTRESOURCE(101), bytes.data(), bytes.size());
    Process p(100, 100);
    p.process.SetWatermarkResource(nullptr, QZ_MAKEINTRESOURCE(101), 1, 100);
    ExpectWatermark(qztest::Inspect(p.process).resourceWatermark(), 80, 100, {1, 2, 3, 4});  // 80 x 133 capped to the output
    QZRegisterResource(nullptr, L"Y41A", QZ_MAKEINTRESOURCE(101), nullptr, 0);
}

TEST(WatermarkResource, ReloadReplacesThePictureAndTheRectangle) {
    ScopedResource a(L"A", wmtest::Y41A(8, 8, {10, 20, 30, 40}));
    ScopedResource b(L"B", wmtest::Y41A(8, 8, {50, 60, 70, 80}));
    Process p(640, 480);
    const RECT rect{0, 0, 16, 16};
    p.process.SetWatermarkResource(nullptr, L"A", &rect, 100);
    p.process.SetWatermarkResource(nullptr, L"B", static_cast<const RECT*>(nullptr), 90);
    ExpectWatermark(qztest::Inspect(p.process).resourceWatermark(), 512, 480, {50, 60, 70, 80});
    EXPECT_FALSE(qztest::Inspect(p.process).resourceWatermark().rect);
}

TEST(WatermarkPosition, OneCodeIsSharedByBothLoaders) {
    ScopedResource res(L"POS", wmtest::Y41A(8, 8, {235, 128, 128, 255}));
    const std::vector<uint8_t> bmp = wmtest::Bitmap20(8, 8, {81, 240, 90, 255});
    Process p(40, 30);  // watermarks 32 x 30
    p.process.SetWatermarkResource(nullptr, L"POS", 7, 100);
    EXPECT_EQ(qztest::Inspect(p.process).watermarkPosition(), 7);
    testing::internal::CaptureStdout();
    p.process.SetWatermarkImage(wmtest::Info(bmp), nullptr, 3, 100);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(qztest::Inspect(p.process).watermarkPosition(), 3);
    // Both are drawn top right, flush with the edge; the resource one on top.
    const YV12Picture* out = p.process.GetFrame();
    ASSERT_NE(out, nullptr);
    const uint8_t* y = qz::PlaneY(out);
    EXPECT_EQ(y[0 * 40 + 39], 235);
    EXPECT_EQ(y[0 * 40 + 8], 235);
    EXPECT_EQ(y[0 * 40 + 7], 16);
    EXPECT_EQ(y[28 * 40 + 39], 235);
    EXPECT_EQ(y[29 * 40 + 39], 16);  // the last watermark row is not drawn
    EXPECT_EQ(y[28 * 40 + 0], 16);
    // The rectangle form without a rectangle keeps the stored code.
    p.process.SetWatermarkResource(nullptr, L"POS", static_cast<const RECT*>(nullptr), 100);
    EXPECT_EQ(qztest::Inspect(p.process).watermarkPosition(), 3);
}

}  // namespace
