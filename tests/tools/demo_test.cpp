// SPDX-License-Identifier: BSD-2-Clause
// qzproc demo and qzproc resource: generated inputs, files that decode.
#include <string>

#include <gtest/gtest.h>

#include "media/generate.h"
#include "media/image.h"
#include "media/y4m.h"
#include "tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

TEST(QzprocDemo, WritesEveryFileAndAContactSheetThatDecodes) {
    ScratchDir dir;
    const qztools::RunResult r = RunQzproc(dir, "demo '" + dir / "out" + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frames/s"), std::string::npos);
    // The audio speed is a multiple of real time, under a header of its own.
    const size_t audioHeader = r.out.find("x real time");
    ASSERT_NE(audioHeader, std::string::npos) << r.out;
    EXPECT_GT(r.out.find("  demo.wav  "), audioHeader) << r.out;
    qzproc::RgbaImage sheet;
    std::string error;
    ASSERT_TRUE(qzproc::ReadPng(dir / "out/contact.png", &sheet, &error)) << error;
    EXPECT_EQ(sheet.width, 1208);
    EXPECT_GT(sheet.height, 800);

    qzproc::Y4mVideoDecoder film(dir / "out/demo.y4m");
    ASSERT_TRUE(film.ok()) << film.error();
    EXPECT_EQ(film.GetFormat()->width, 640);
    EXPECT_EQ(film.GetFormat()->height, 360);
    int frames = 0;
    while (film.Next()) ++frames;
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(qztest::ReadFile(dir / "out/snapshot.bmp").compare(0, 2, "BM"), 0);
    EXPECT_EQ(qztest::ReadFile(dir / "out/snapshot.jpg").compare(0, 2, "\xFF\xD8"), 0);
    // 2 s resampled to 48000 Hz stereo: a 44-byte header and about 192000 samples.
    EXPECT_NEAR(double(qztest::ReadFile(dir / "out/demo.wav").size()), 44 + 2 * 192000.0, 16.0);
    for (const char* name : {"watermark.png", "watermark.y41a"}) EXPECT_TRUE(qztools::Exists(dir / "out/" + name));
}

TEST(QzprocResource, ConvertsAnImageIntoY41A) {
    ScratchDir dir;
    const qzproc::RgbaImage image = qzproc::MakeDemoWatermark(37, 11);
    FILE* f = std::fopen((dir / "wm.png").c_str(), "wb");
    std::string error;
    ASSERT_TRUE(qzproc::WritePngRgba(f, image, &error)) << error;
    std::fclose(f);
    const qztools::RunResult r = RunQzproc(dir, "resource '" + dir / "wm.png" + "' -o '" + dir / "wm.y41a" + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> expected = qzproc::MakeY41A(image);
    const std::string bytes = qztest::ReadFile(dir / "wm.y41a");
    // Odd sizes: 37x11 has chroma planes of 19x6.
    ASSERT_EQ(bytes.size(), 54u + 2 * 37 * 11 + 2 * 19 * 6);
    EXPECT_TRUE(bytes == std::string(expected.begin(), expected.end()));
}

}  // namespace
