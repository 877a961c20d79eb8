// SPDX-License-Identifier: BSD-2-Clause
// qzproc video against the library driven directly with the same decoder.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QZ_DataProcess.h"
#include "QZ_Resource.h"
#include "media/ffmpeg_video.h"
#include "media/generate.h"
#include "media/image.h"
#include "media/y4m.h"
#include "tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

std::vector<uint8_t> ImageBytes(const YV12Picture* picture) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(picture) + 40;
    const int w = picture->header.biWidth, h = picture->header.biHeight;
    return std::vector<uint8_t>(p, p + qzproc::ImageSize(w, h));
}

std::vector<std::vector<uint8_t>> Y4mFrames(const std::string& path) {
    qzproc::Y4mVideoDecoder reader(path);
    EXPECT_TRUE(reader.ok()) << reader.error();
    std::vector<std::vector<uint8_t>> frames;
    while (reader.Next()) frames.push_back(ImageBytes(reader.GetFrame()));
    EXPECT_EQ(reader.error(), "");
    return frames;
}

struct ProcessDeleter {
    void operator()(VideoDecoder* p) const { PCDestroyVideoProcess(p); }
};
using Process = std::unique_ptr<VideoDecoder, ProcessDeleter>;
using ProcessSetup = std::function<Process(VideoDecoder* decoder, const std::string& dir)>;

class QzprocVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        if (!qztools::HaveFfmpeg()) return;
        ASSERT_TRUE(qztools::Ffmpeg(*dir_, "-f lavfi -i testsrc=size=160x120:rate=10 -frames:v 8 -pix_fmt yuv420p '" +
                                               *dir_ / "clip.mkv" + "'"));
        const qzproc::RgbaImage wm = qzproc::MakeDemoWatermark(64, 16);
        FILE* f = std::fopen((*dir_ / "wm.png").c_str(), "wb");
        std::string error;
        ASSERT_TRUE(qzproc::WritePngRgba(f, wm, &error)) << error;
        std::fclose(f);
        resource_ = qzproc::MakeY41A(wm);
        f = std::fopen((*dir_ / "wm.y41a").c_str(), "wb");
        std::fwrite(resource_.data(), 1, resource_.size(), f);
        std::fclose(f);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { QZ_REQUIRE_FFMPEG(); }

    static std::string Clip() { return *dir_ / "clip.mkv"; }

    // Frames of the clip through a process made by setup, as Y4M would hold them.
    static std::vector<std::vector<uint8_t>> LibraryFrames(const ProcessSetup& setup) {
        qzproc::FfmpegVideoDecoder decoder(Clip());
        EXPECT_TRUE(decoder.ok()) << decoder.error();
        Process process = setup(&decoder, dir_->path());
        std::vector<std::vector<uint8_t>> frames;
        while (decoder.Next()) frames.push_back(ImageBytes(process->GetFrame()));
        return frames;
    }

    static ScratchDir* dir_;
    static std::vector<uint8_t> resource_;
};
ScratchDir* QzprocVideo::dir_ = nullptr;
std::vector<uint8_t> QzprocVideo::resource_;

struct FrameCase {
    const char* name;
    std::string args;
    ProcessSetup setup;
};

TEST_F(QzprocVideo, Y4mOutputMatchesTheLibraryFrameByFrame) {
    const std::vector<FrameCase> cases = {
        {"crop, size and filter", "--crop 10,8,150,112 --size 96x64 --filter sepia --brightness 10",
         [](VideoDecoder* d, const std::string&) {
             OutputTarget target{96, 64, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
             Process p(PCCreateVideoProcess(d, &target));
             const RECT crop{10, 8, 150, 112};
             PCSetCropRect(p.get(), &crop);
             PCSetExFilterFlag(p.get(), QZ_FILTER_SEPIA);
             PCSetVideoBrightness(p.get(), 10);
             return p;
         }},
        {"aspect, nearest, adjustments, filters and flips",
         "--size 128x96 --aspect 16:9 --scale nearest --contrast 30 --saturation -40 --filter grey,emboss --mirror "
         "--flip",
         [](VideoDecoder* d, const std::string&) {
             OutputTarget target{128, 96, QZ_SCALE_NEAREST, QZ_ASPECT_16_9};
             Process p(PCCreateVideoProcess(d, &target));
             PCSetContrast(p.get(), 30);
             PCSetVideoSaturation(p.get(), -40);
             PCSetExFilterFlag(p.get(), QZ_FILTER_GREY | QZ_FILTER_EMBOSS);
             PCSetFlipFlag(p.get(), QZ_FLIP_MIRROR | QZ_FLIP_VERTICAL);
             return p;
         }},
        {"crop without a target and an image watermark",
         "--crop 20,20,140,100 --watermark '" + *dir_ / "wm.png" + "' --watermark-pos bottom-right --watermark-opacity 70 --watermark-size fit",
         [](VideoDecoder* d, const std::string& dir) {
             Process p(PCCreateVideoProcess(d, nullptr));
             const RECT crop{20, 20, 140, 100};
             PCSetCropRect(p.get(), &crop);
             qzproc::WatermarkBitmap bitmap;
             std::string error;
             EXPECT_TRUE(qzproc::LoadWatermarkFile(dir + "/wm.png", &bitmap, &error)) << error;
             PCSetWatermarkImageAlign(p.get(), bitmap.header(), nullptr, 9, 70);
             return p;
         }},
        {"resource watermark by rectangle",
         "--size 160x120 --aspect fill --resource-watermark '" + *dir_ / "wm.y41a" + "' --watermark-rect 10,10,90,30",
         [](VideoDecoder* d, const std::string&) {
             OutputTarget target{160, 120, QZ_SCALE_BILINEAR, QZ_ASPECT_FILL};
             Process p(PCCreateVideoProcess(d, &target));
             QZRegisterResource(nullptr, L"Y41A", L"TEST_WM", resource_.data(), resource_.size());
             const RECT rect{10, 10, 90, 30};
             PCSetWatermarkResource(p.get(), nullptr, L"TEST_WM", &rect, 100);
             QZRegisterResource(nullptr, L"Y41A", L"TEST_WM", nullptr, 0);
             return p;
         }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir out;
        const qztools::RunResult r = RunQzproc(out, "video '" + Clip() + "' -o '" + out / "out.y4m" + "' " + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto tool = Y4mFrames(out / "out.y4m");
        const auto library = LibraryFrames(c.setup);
        ASSERT_EQ(tool.size(), 8u);
        ASSERT_EQ(library.size(), 8u);
        for (size_t i = 0; i < tool.size(); ++i) EXPECT_TRUE(tool[i] == library[i]) << "frame " << i;
    }
}

TEST_F(QzprocVideo, SnapshotEqualsTheLibraryCapture) {
    struct Case {
        const char* name;
        std::string file, at;
        int32_t jpeg;
    } cases[] = {{"BMP by frame number", "snap.bmp", "3", 0},
                 {"BMP by time", "snap.bmp", "0.3s", 0},
                 {"JPEG", "snap.jpg", "3", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir out;
        const qztools::RunResult r =
            RunQzproc(out, "video '" + Clip() + "' --snapshot '" + out / c.file + "' --at " + c.at +
                               " --size 64x48 --brightness 20 --filter invert --flip");
        ASSERT_EQ(r.status, 0) << r.err;

        qzproc::FfmpegVideoDecoder decoder(Clip());
        OutputTarget target{64, 48, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
        Process p(PCCreateVideoProcess(&decoder, &target));
        PCSetVideoBrightness(p.get(), 20);
        PCSetExFilterFlag(p.get(), QZ_FILTER_INVERT_CHROMA);
        PCSetFlipFlag(p.get(), QZ_FLIP_VERTICAL);
        for (int i = 0; i <= 3; ++i) ASSERT_TRUE(decoder.Next());
        const std::string lib = out / ("library_" + c.file);
        const std::wstring wide(lib.begin(), lib.end());
        ASSERT_EQ(PCCapturePicture(p.get(), wide.c_str(), c.jpeg, 0), 1);
        const std::string toolBytes = qztest::ReadFile(out / c.file);
        EXPECT_GT(toolBytes.size(), 54u);
        EXPECT_TRUE(toolBytes == qztest::ReadFile(lib));
    }
}

TEST_F(QzprocVideo, PngOutputHoldsTheChosenFrame) {
    ScratchDir out;
    const qztools::RunResult r =
        RunQzproc(out, "video '" + Clip() + "' -o '" + out / "frame.png" + "' --at 2 --size 80x60 --saturation 50");
    ASSERT_EQ(r.status, 0) << r.err;
    qzproc::RgbaImage png;
    std::string error;
    ASSERT_TRUE(qzproc::ReadPng(out / "frame.png", &png, &error)) << error;

    qzproc::FfmpegVideoDecoder decoder(Clip());
    OutputTarget target{80, 60, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
    Process p(PCCreateVideoProcess(&decoder, &target));
    PCSetVideoSaturation(p.get(), 50);
    for (int i = 0; i <= 2; ++i) ASSERT_TRUE(decoder.Next());
    const qzproc::RgbImage expected = qzproc::Yv12ToRgb(p->GetFrame());
    ASSERT_EQ(png.width, 80);
    ASSERT_EQ(png.height, 60);
    size_t differing = 0;
    for (size_t i = 0; i < size_t(80 * 60); ++i)
        for (int c = 0; c < 3; ++c) differing += png.pixels[4 * i + c] != expected.pixels[3 * i + c];
    EXPECT_EQ(differing, 0u);
}

TEST_F(QzprocVideo, StandardInputAndOutputCarryY4m) {
    ScratchDir out;
    ASSERT_EQ(RunQzproc(out, "video '" + Clip() + "' -o '" + out / "a.y4m" + "'").status, 0);
    const std::string q = std::string("'") + QZPROC_PATH + "'";
    const qztools::RunResult r = qztools::RunShell(
        out, "cat '" + out / "a.y4m" + "' | " + q + " video - -o - --filter grey | " + q +
                 " video - -o '" + out / "b.y4m" + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto a = Y4mFrames(out / "a.y4m"), b = Y4mFrames(out / "b.y4m");
    ASSERT_EQ(a.size(), 8u);
    ASSERT_EQ(b.size(), 8u);
    // Grey sets both chroma planes to 128 and keeps luma.
    const size_t luma = 160 * 120;
    EXPECT_TRUE(std::equal(a[5].begin(), a[5].begin() + luma, b[5].begin()));
    EXPECT_TRUE(std::all_of(b[5].begin() + luma, b[5].end(), [](uint8_t v) { return v == 128; }));
}

TEST_F(QzprocVideo, FramesLimitsTheOutput) {
    ScratchDir out;
    ASSERT_EQ(RunQzproc(out, "video '" + Clip() + "' -o '" + out / "a.y4m" + "' --frames 3 --mirror").status, 0);
    EXPECT_EQ(Y4mFrames(out / "a.y4m").size(), 3u);
}

}  // namespace
