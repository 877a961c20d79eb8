// SPDX-License-Identifier: BSD-2-Clause
// GetFrame: which placement path runs, and whole output pictures compared
// with what the plain operations give.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "picture/adjust.h"
#include "picture/blend.h"
#include "picture/filters.h"
#include "scale/plane_scaler.h"
#include "support/case_names.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "checkasm/levels.h"
#include "video/video_process.h"

// Counts heap allocations, to show that frames do not allocate. The
// replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> g_allocations{0};
void* operator new(size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

using qz::VideoProcess;
using qztest::AsPicture;
using qztest::FakeVideoDecoder;
using qztest::MakePicture;
using qztest::PictureBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// An output picture as AllocOutputPicture makes it.
Bytes BlackOutput(int w, int h) {
    Bytes b = MakePicture(w, h);
    BITMAPINFOHEADER& hdr = AsPicture(b)->header;
    hdr.biSize = 0;
    return b;
}

qz::PlaneView View(Bytes& pic, int x, int y, int w, int h) {
    qz::PlaneView v;
    v.pixels = qz::PlaneY(AsPicture(pic));
    v.planeWidth = qz::Width(AsPicture(pic));
    v.planeHeight = qz::Height(AsPicture(pic));
    v.stride = v.planeWidth;
    v.bitsPerPixel = 12;
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = h;
    return v;
}

// A small watermark (with alpha) in the form the loaders make.
qz::PictureBuffer MakeWatermark(int w, int h, uint8_t y, uint8_t v, uint8_t u, uint8_t alpha) {
    const int64_t image = qz::ImageSize(w, h);
    qz::PictureBuffer b = qz::PictureBuffer::Allocate(size_t(40 + image + int64_t(w) * h));
    BITMAPINFOHEADER& hdr = b.get()->header;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(image);
    std::memset(qz::PlaneY(b.get()), y, size_t(w) * h);
    std::memset(qz::PlaneV(b.get()), v, size_t(qz::ChromaSize(w, h)));
    std::memset(qz::PlaneU(b.get()), u, size_t(qz::ChromaSize(w, h)));
    std::memset(qz::PlaneAlpha(b.get()), alpha, size_t(w) * h);
    return b;
}

class PipelineTest : public ::testing::Test {
protected:
    FakeVideoDecoder dec{64, 48};
    void SetUp() override { qztest::FillRandom(dec.frame, 12345); }
};

}  // namespace

TEST_F(PipelineTest, IdleReturnsDecoderFrameAndAllocatesNothing) {
    VideoProcess vp(&dec, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vp.GetFrame(), AsPicture(dec.frame));
    EXPECT_EQ(vp.GetPicture(), AsPicture(dec.frame));
    EXPECT_EQ(qztest::Inspect(vp).outputPicture(), nullptr);
    dec.noFrame = true;
    EXPECT_EQ(vp.GetFrame(), nullptr);
}

TEST_F(PipelineTest, HiddenResourceWatermarkStillLeavesIdle) {
    VideoProcess vp(&dec, nullptr);
    qztest::Inspect(vp).resourceWatermark().picture = MakeWatermark(8, 8, 235, 128, 128, 255);
    vp.resourceWatermarkShown = 0;
    YV12Picture* out = vp.GetFrame();
    ASSERT_NE(out, AsPicture(dec.frame));
    EXPECT_EQ(PictureBytes(out), PictureBytes(AsPicture(dec.frame)));
}

TEST_F(PipelineTest, CopyPathWithTargetOfDecoderSize) {
    OutputTarget target{64, 48, 2, 0};
    VideoProcess vp(&dec, &target);
    EXPECT_EQ(vp.GetFrame(), AsPicture(dec.frame));  // idle: nothing configured
    vp.contrast = 10;
    dec.frameCalls = 0;
    YV12Picture* out = vp.GetFrame();
    ASSERT_NE(out, AsPicture(dec.frame));
    EXPECT_EQ(dec.frameCalls, 1);  // the copy path asks once
    Bytes expected = dec.frame;
    qz::AdjustColor(AsPicture(expected), 0, 10, 0);
    EXPECT_EQ(PictureBytes(out), expected);
}

TEST_F(PipelineTest, OutputPictureStaysOnceMade) {
    VideoProcess vp(&dec, nullptr);
    vp.contrast = 10;
    YV12Picture* out = vp.GetFrame();
    vp.contrast = 0;
    EXPECT_EQ(vp.GetFrame(), out);
    EXPECT_EQ(PictureBytes(out), PictureBytes(AsPicture(dec.frame)));
}

struct ScalePathCase {
    int tw, th, scaleMode, aspectMode;
};

class ScalePathTest : public PipelineTest, public ::testing::WithParamInterface<ScalePathCase> {};

TEST_P(ScalePathTest, WholeOutputMatchesPlainScale) {
    const ScalePathCase& c = GetParam();
    OutputTarget target{c.tw, c.th, c.scaleMode, c.aspectMode};
    VideoProcess vp(&dec, &target);
    YV12Picture* out = vp.GetFrame();
    EXPECT_EQ(dec.frameCalls, 2);  // the scale path asks again

    Bytes expected = BlackOutput(c.tw, c.th);
    const qz::PlaneView& s = qztest::Inspect(vp).sourceView();
    const qz::PlaneView& t = qztest::Inspect(vp).targetView();
    qz::ScalePicture(View(dec.frame, s.x, s.y, s.width, s.height), View(expected, t.x, t.y, t.width, t.height),
                     c.scaleMode);
    EXPECT_EQ(PictureBytes(out), expected);
}

INSTANTIATE_TEST_SUITE_P(, ScalePathTest,
                         ::testing::Values(ScalePathCase{40, 30, 2, 0}, ScalePathCase{40, 30, 1, 0},
                                           ScalePathCase{64, 48, 2, 1},  // same size, forced by the aspect mode
                                           ScalePathCase{48, 48, 2, 1}, ScalePathCase{64, 48, 0, 2},
                                           ScalePathCase{64, 48, 2, 3}, ScalePathCase{50, 50, 2, 5},
                                           ScalePathCase{96, 72, 1, 7}, ScalePathCase{33, 17, 2, 2}),
                         qztest::NameBy([](const ScalePathCase& c) {
                             return qztest::SizeName(c.tw, c.th) + "_Scale" + qztest::NamePart(c.scaleMode) +
                                    "_Aspect" + qztest::NamePart(c.aspectMode);
                         }));

TEST_F(PipelineTest, RefusedScaleModeLeavesBlack) {
    OutputTarget target{40, 30, 3, 0};
    VideoProcess vp(&dec, &target);
    EXPECT_EQ(PictureBytes(vp.GetFrame()), BlackOutput(40, 30));
}

TEST_F(PipelineTest, LetterboxBordersStayBlackAndBrightenOnce) {
    OutputTarget target{64, 48, 2, 2};  // 16:9 in a 4:3 output
    VideoProcess vp(&dec, &target);
    const qz::PlaneView& t = qztest::Inspect(vp).targetView();
    ASSERT_GT(t.y, 0);
    auto borderY = [&](const YV12Picture* p) { return qz::PlaneY(p)[0]; };
    auto borderV = [&](const YV12Picture* p) { return qz::PlaneV(p)[0]; };
    YV12Picture* out = vp.GetFrame();
    EXPECT_EQ(borderY(out), 16);
    EXPECT_EQ(borderV(out), 128);
    vp.brightness = 20;
    for (int i = 0; i < 3; ++i) {
        out = vp.GetFrame();
        EXPECT_EQ(borderY(out), 36);
        EXPECT_EQ(borderV(out), 128);
    }
}

struct CropPathCase {
    bool withTarget;
    OutputTarget target;
};

class CropPathTest : public PipelineTest, public ::testing::WithParamInterface<CropPathCase> {};

TEST_P(CropPathTest, WholeOutputMatchesPlainScale) {
    const CropPathCase& c = GetParam();
    VideoProcess vp(&dec, c.withTarget ? &c.target : nullptr);
    RECT crop{10, 6, 42, 30};
    vp.SetCropRect(&crop);
    YV12Picture* out = vp.GetFrame();
    const int ow = vp.GetFormat()->width, oh = vp.GetFormat()->height;
    ASSERT_EQ(qz::Width(out), ow);
    ASSERT_EQ(qz::Height(out), oh);

    Bytes expected = BlackOutput(ow, oh);
    if (c.withTarget) {
        const qz::PlaneView& s = qztest::Inspect(vp).sourceView();
        const qz::PlaneView& t = qztest::Inspect(vp).targetView();
        qz::ScalePicture(View(dec.frame, s.x, s.y, s.width, s.height),
                         View(expected, t.x, t.y, t.width, t.height), c.target.scaleMode);
    } else {
        EXPECT_EQ(ow, 32);
        EXPECT_EQ(oh, 24);
        qz::ScalePicture(View(dec.frame, 10, 6, 32, 24), View(expected, 0, 0, 32, 24), 2);
    }
    EXPECT_EQ(PictureBytes(out), expected);
}

INSTANTIATE_TEST_SUITE_P(, CropPathTest,
                         ::testing::Values(CropPathCase{false, {}}, CropPathCase{true, {64, 48, 2, 0}},
                                           CropPathCase{true, {64, 48, 1, 1}}, CropPathCase{true, {40, 40, 2, 5}},
                                           CropPathCase{true, {64, 48, 2, 2}}),
                         qztest::NameBy([](const CropPathCase& c) {
                             return c.withTarget ? qztest::SizeName(c.target.width, c.target.height) + "_Scale" +
                                                       qztest::NamePart(c.target.scaleMode) + "_Aspect" +
                                                       qztest::NamePart(c.target.aspectMode)
                                                 : std::string("NoTarget");
                         }));

TEST(PipelineWatermark, RectangleMovesWithCropOrigin) {
    FakeVideoDecoder dec(640, 480);
    qztest::FillRandom(dec.frame, 99);
    VideoProcess vp(&dec, nullptr);
    RECT crop{100, 50, 420, 290};
    vp.SetCropRect(&crop);
    qztest::Inspect(vp).imageWatermark().picture = MakeWatermark(100, 50, 200, 60, 90, 180);
    qztest::Inspect(vp).imageWatermark().rect = std::make_unique<RECT>(RECT{110, 60, 210, 110});
    qztest::Inspect(vp).imageWatermark().opacity = 80;
    YV12Picture* out = vp.GetFrame();

    Bytes expected = BlackOutput(320, 240);
    qz::ScalePicture(View(dec.frame, 100, 50, 320, 240), View(expected, 0, 0, 320, 240), 2);
    RECT moved{10, 10, 110, 60};
    qz::BlendOverlay(AsPicture(expected), qztest::Inspect(vp).imageWatermark().picture.get(), &moved, 80, 0);
    EXPECT_EQ(PictureBytes(out), expected);
}

TEST(PipelineWatermark, ResourceDrawnOverImageAndHiddenByFlag) {
    FakeVideoDecoder dec(32, 32);
    qztest::FillRandom(dec.frame, 5);
    VideoProcess vp(&dec, nullptr);
    qztest::Inspect(vp).imageWatermark().picture = MakeWatermark(10, 10, 50, 60, 70, 255);
    qztest::Inspect(vp).resourceWatermark().picture = MakeWatermark(10, 10, 200, 210, 220, 255);
    qztest::Inspect(vp).setWatermarkPosition(1);

    Bytes expected = dec.frame;
    qz::BlendOverlay(AsPicture(expected), qztest::Inspect(vp).imageWatermark().picture.get(), nullptr, 100, 1);
    qz::BlendOverlay(AsPicture(expected), qztest::Inspect(vp).resourceWatermark().picture.get(), nullptr, 100, 1);
    EXPECT_EQ(PictureBytes(vp.GetFrame()), expected);

    vp.resourceWatermarkShown = 0;
    expected = dec.frame;
    qz::BlendOverlay(AsPicture(expected), qztest::Inspect(vp).imageWatermark().picture.get(), nullptr, 100, 1);
    EXPECT_EQ(PictureBytes(vp.GetFrame()), expected);
}

TEST_F(PipelineTest, AdjustmentsFiltersAndFlipsInOrder) {
    VideoProcess vp(&dec, nullptr);
    vp.brightness = 5;
    vp.contrast = 30;
    vp.saturation = -20;
    vp.filterFlags = 0x01;
    vp.flipFlags = 0x03;
    Bytes expected = dec.frame;
    qz::AdjustColor(AsPicture(expected), 5, 30, -20);
    qz::ApplyFilterAndFlipFlags(AsPicture(expected), 0x01, 0x03);
    EXPECT_EQ(PictureBytes(vp.GetFrame()), expected);
}

// The copy path does the mirror and flip while copying unless the emboss or an
// adjustment comes first; every combination gives the bytes of copying and
// then running the steps in order, at every kernel level, odd sizes included.
TEST(PipelineCopyPath, FlipsDoneWhileCopyingMatchTheStepsInOrder) {
    struct Case {
        int32_t brightness, filter, flip;
    } const cases[] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0x01, 1}, {0, 0x3D, 3}, {0, 0x02, 1},
                       {0, 0x02, 3}, {0, 0x24, 2}, {7, 0, 1}, {7, 0x08, 3}, {0, 0, 0x7C}};
    for (qz::KernelLevel level : checkasm::AllLevels())
        for (auto [w, h] : {std::pair<int, int>{67, 35}, {64, 48}, {1, 1}, {33, 2}})
            for (const Case& c : cases) {
                const checkasm::LevelScope scope(level);
                FakeVideoDecoder dec(w, h);
                qztest::FillRandom(dec.frame, uint32_t(w * 131 + c.filter + 7 * c.flip));
                VideoProcess vp(&dec, nullptr);
                vp.brightness = c.brightness;
                vp.filterFlags = c.filter;
                vp.flipFlags = c.flip;
                Bytes expected = dec.frame;
                qz::AdjustColor(AsPicture(expected), c.brightness, 0, 0);
                qz::ApplyFilterAndFlipFlags(AsPicture(expected), c.filter, c.flip);
                const Bytes source = dec.frame;
                EXPECT_EQ(PictureBytes(vp.GetFrame()), expected)
                    << checkasm::LevelName(level) << " " << w << "x" << h << " filter " << c.filter << " flip " << c.flip;
                EXPECT_EQ(dec.frame, source);
            }
}

// The scale path with adjustments: onto the whole output the scaler adjusts
// each row as it writes it; every case gives the bytes of scaling with the
// plain scaler and then adjusting the whole picture, at every kernel level,
// with factors beyond the vector kernels' range and letterbox bars included.
TEST(PipelineScalePath, AdjustmentsMatchScaleThenAdjust) {
    struct Case {
        OutputTarget target;
        bool crop;
        int32_t brightness, contrast, saturation;
    } const cases[] = {
        {{40, 30, 2, 0}, false, 20, 0, 0},     {{40, 30, 2, 0}, false, 0, 35, 0},
        {{41, 31, 1, 0}, false, 0, 0, -60},    {{41, 31, 2, 0}, false, -15, 30, 45},
        {{30, 30, 2, 5}, false, 9, -20, 9000}, {{40, 30, 2, 0}, false, 0, 8000, 0},
        {{40, 30, 2, 0}, true, 12, 25, 30},    {{40, 30, 2, 2}, false, 12, 25, 30},
        {{40, 30, 2, 1}, true, 0, 40, 0},
        // Enlarging: target rows that repeat the row before are copies of it.
        {{130, 97, 1, 0}, false, 10, 20, 30},  {{131, 90, 2, 0}, false, -7, 0, 50},
    };
    for (qz::KernelLevel level : checkasm::AllLevels())
        for (auto [w, h] : {std::pair<int, int>{67, 35}, {64, 48}})
            for (const Case& c : cases) {
                const checkasm::LevelScope scope(level);
                FakeVideoDecoder dec(w, h);
                qztest::FillRandom(dec.frame, uint32_t(w * 17 + c.contrast + c.saturation));
                VideoProcess vp(&dec, &c.target);
                const RECT crop{3, 2, 50, 31};
                if (c.crop) vp.SetCropRect(&crop);
                vp.brightness = c.brightness;
                vp.contrast = c.contrast;
                vp.saturation = c.saturation;
                const Bytes got = PictureBytes(vp.GetFrame());
                // What the steps give one after the other: the views the pipeline used,
                // the plain scaler, then the adjustments over the whole picture.
                Bytes expected = BlackOutput(c.target.width, c.target.height);
                const qz::PlaneView dstRect = qztest::Inspect(vp).targetView();
                qz::PlaneView src = qztest::Inspect(vp).sourceView(), dst = dstRect;
                src.pixels = qz::PlaneY(AsPicture(dec.frame));
                dst.pixels = qz::PlaneY(AsPicture(expected));
                {
                    const checkasm::LevelScope plain(qz::KernelLevel::kReference);
                    ASSERT_EQ(qz::ScalePicture(src, dst, c.target.scaleMode), 1);
                }
                qz::AdjustColor(AsPicture(expected), c.brightness, c.contrast, c.saturation);
                EXPECT_EQ(Bytes(got.begin() + 40, got.end()), Bytes(expected.begin() + 40, expected.begin() + got.size()))
                    << checkasm::LevelName(level) << " " << w << "x" << h << " target " << c.target.width << "x"
                    << c.target.height << " aspect " << c.target.aspectMode << " b/c/s " << c.brightness << "/"
                    << c.contrast << "/" << c.saturation << (c.crop ? " cropped" : "");
            }
}

// A scale mode the scaler refuses writes nothing, and the frame still goes
// through the later steps: on the crop path as on the scale path, the
// refilled picture is brightened once at every frame.
TEST_F(PipelineTest, RefusedScaleModeStillAdjusts) {
    for (const bool crop : {false, true}) {
        OutputTarget target{40, 30, 4, 1};
        VideoProcess vp(&dec, &target);
        const RECT r{3, 2, 50, 31};
        if (crop) vp.SetCropRect(&r);
        vp.brightness = 10;
        for (int frame = 0; frame < 2; ++frame) {
            Bytes expected = BlackOutput(40, 30);
            std::memset(qz::PlaneY(AsPicture(expected)), 26, 40 * 30);
            const Bytes got = PictureBytes(vp.GetFrame());
            EXPECT_EQ(Bytes(got.begin() + 40, got.end()), Bytes(expected.begin() + 40, expected.begin() + got.size()))
                << (crop ? "crop path" : "scale path") << ", frame " << frame;
        }
    }
}

TEST_F(PipelineTest, NoFrameReturnsLastOutputUnchanged) {
    OutputTarget target{40, 30, 2, 0};
    VideoProcess vp(&dec, &target);
    vp.flipFlags = 0x01;
    vp.contrast = 20;
    Bytes first = PictureBytes(vp.GetFrame());
    dec.noFrame = true;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PictureBytes(vp.GetFrame()), first);
    // With brightness the refill still runs: a black picture.
    vp.brightness = 10;
    EXPECT_EQ(PictureBytes(vp.GetFrame()), BlackOutput(40, 30));
}

TEST_F(PipelineTest, FramesDoNotAllocateOnceOutputExists) {
    OutputTarget target{40, 30, 2, 1};
    VideoProcess vp(&dec, &target);
    vp.brightness = 3;
    vp.contrast = 4;
    vp.saturation = 5;
    vp.filterFlags = 0x3F;
    vp.flipFlags = 0x01;  // mirror only: FlipPicture allocates its row buffer by design
    qztest::Inspect(vp).imageWatermark().picture = MakeWatermark(8, 8, 200, 60, 90, 128);
    vp.GetFrame();
    const long before = g_allocations.load();
    for (int i = 0; i < 20; ++i) vp.GetFrame();
    EXPECT_EQ(g_allocations.load(), before);
}

// Decoders whose frames stop matching what they reported: nothing is read or
// written outside either picture (the sanitizer build checks), and the output
// follows the new frame size when there is no target.
TEST(PipelineFrameSizeChange, WithoutTargetFollowsNewSize) {
    FakeVideoDecoder dec(32, 24);
    VideoProcess vp(&dec, nullptr);
    vp.contrast = 10;
    vp.GetFrame();
    dec.frame = MakePicture(48, 40, 100);
    dec.format.width = 48;
    dec.format.height = 40;
    YV12Picture* out = vp.GetFrame();
    EXPECT_EQ(qz::Width(out), 48);
    EXPECT_EQ(qz::Height(out), 40);
    EXPECT_EQ(vp.GetFormat()->width, 48);
    EXPECT_EQ(qz::PlaneY(out)[0], 100 + (10 * (100 - 128)) / 100);
}

TEST(PipelineFrameSizeChange, FrameLargerThanReportedIsScaledIntoOutput) {
    FakeVideoDecoder dec(32, 24);
    VideoProcess vp(&dec, nullptr);
    vp.contrast = 10;
    vp.GetFrame();
    dec.frame = MakePicture(64, 48, 60);  // the header changed, GetFormat did not
    YV12Picture* out = vp.GetFrame();
    EXPECT_EQ(qz::Width(out), 32);
    EXPECT_EQ(qz::PlaneY(out)[0], 60 + (10 * (60 - 128)) / 100);
}

TEST(PipelineFrameSizeChange, WithTargetKeepsTargetSize) {
    FakeVideoDecoder dec(32, 24);
    OutputTarget target{40, 30, 2, 0};
    VideoProcess vp(&dec, &target);
    vp.GetFrame();
    dec.frame = MakePicture(20, 10, 90);
    dec.format.width = 20;
    dec.format.height = 10;
    YV12Picture* out = vp.GetFrame();
    EXPECT_EQ(qz::Width(out), 40);
    EXPECT_EQ(qz::PlaneY(out)[0], 90);
    EXPECT_EQ(qz::PlaneY(out)[40 * 30 - 1], 90);
}

// A crop cleared while the decoder reported a size its frames do not have:
// the next frames are still placed whole, and keep being placed once the
// report agrees with them again, instead of the output freezing.
TEST(PipelineFrameSizeChange, CropClearedUnderAnotherReportedSizeFollowsFrames) {
    FakeVideoDecoder dec(32, 24);
    OutputTarget target{40, 30, 2, 0};
    VideoProcess vp(&dec, &target);
    RECT crop{0, 0, 16, 12};
    vp.SetCropRect(&crop);
    vp.GetFrame();
    dec.format.width = 8;
    dec.format.height = 64;
    vp.SetCropRect(nullptr);
    for (uint8_t y : {70, 90}) {
        dec.frame = MakePicture(32, 24, y);
        YV12Picture* out = vp.GetFrame();
        EXPECT_EQ(qz::PlaneY(out)[0], y);
        EXPECT_EQ(qz::PlaneY(out)[40 * 30 - 1], y);
        dec.format.width = 32;
        dec.format.height = 24;
    }
}

TEST(PipelineFrameSizeChange, CropOutsideNewFrameKeepsLastOutput) {
    FakeVideoDecoder dec(64, 48);
    VideoProcess vp(&dec, nullptr);
    RECT crop{40, 30, 64, 48};
    vp.SetCropRect(&crop);
    Bytes first = PictureBytes(vp.GetFrame());
    dec.frame = MakePicture(16, 16, 200);
    EXPECT_EQ(PictureBytes(vp.GetFrame()), first);
}

TEST(PipelineFrameSizeChange, BrokenHeadersAreNoFrame) {
    FakeVideoDecoder dec(16, 16);
    VideoProcess vp(&dec, nullptr);
    vp.contrast = 1;
    Bytes first = PictureBytes(vp.GetFrame());
    AsPicture(dec.frame)->header.biSizeImage = 10;  // too small for its planes
    EXPECT_EQ(PictureBytes(vp.GetFrame()), first);
    AsPicture(dec.frame)->header.biWidth = -16;
    EXPECT_EQ(PictureBytes(vp.GetFrame()), first);
}
