// SPDX-License-Identifier: BSD-2-Clause
// The decoders' open slots mean the same for every input kind.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/ffmpeg_video.h"
#include "media/generate.h"
#include "media/y4m.h"
#include "tool_runner.h"

namespace {

using qztools::ScratchDir;

// Copies the planes out of a picture, so a frame can still be compared after the decoder has moved
// on. They start right behind the 40-byte BITMAPINFOHEADER, and the size comes from that header,
// so p must not be null.
std::vector<uint8_t> Bytes(const YV12Picture* p) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p) + 40;
    return std::vector<uint8_t>(b, b + qzproc::ImageSize(p->header.biWidth, p->header.biHeight));
}

// The decoder is made through a function so that nothing is opened until the loop has checked
// needsFfmpeg; the clips do not exist when ffmpeg is absent or failed.
struct DecoderCase {
    const char* name;
    bool needsFfmpeg;
    std::function<std::unique_ptr<qzproc::VideoSource>(const ScratchDir&)> open;
};

TEST(QzprocDecoders, SlotsStepSeekAndReportTheCurrentFrame) {
    ScratchDir dir;
    // One ffmpeg run writes all three clips. If it cannot, the pattern case still runs. The
    // transport stream has a key frame every 4 frames, so its frame 5 has to be rebuilt from
    // earlier ones after the seek.
    const bool ffmpeg = qztools::HaveFfmpeg() &&
                        qztools::Ffmpeg(dir, "-f lavfi -i testsrc=size=96x64:rate=10 -frames:v 8 -pix_fmt yuv420p '" +
                                                 dir / "clip.mkv" + "' -frames:v 8 -pix_fmt yuv420p -f yuv4mpegpipe '" + dir / "clip.y4m" +
                                                 "' -frames:v 8 -c:v mpeg2video -g 4 -f mpegts '" + dir / "clip.ts" + "'");
    const DecoderCase cases[] = {
        {"FFmpeg", true, [](const ScratchDir& d) { return std::make_unique<qzproc::FfmpegVideoDecoder>(d / "clip.mkv"); }},
        {"FFmpeg, MPEG-TS", true,
         [](const ScratchDir& d) { return std::make_unique<qzproc::FfmpegVideoDecoder>(d / "clip.ts"); }},
        {"Y4M", true, [](const ScratchDir& d) { return std::make_unique<qzproc::Y4mVideoDecoder>(d / "clip.y4m"); }},
        {"pattern", false, [](const ScratchDir&) { return std::make_unique<qzproc::PatternDecoder>(96, 64, 8, 10, 1); }},
    };
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsFfmpeg && !ffmpeg) continue;
        std::unique_ptr<qzproc::VideoSource> decoder = c.open(dir);
        ASSERT_EQ(decoder->error(), "");
        EXPECT_EQ(decoder->GetFormat()->width, 96);
        EXPECT_EQ(decoder->GetFormat()->height, 64);
        const qzproc::VideoStreamInfo info = decoder->Info();
        EXPECT_EQ(double(info.frameRateNum) / info.frameRateDen, 10.0);
        EXPECT_EQ(info.frameCount, 8);

        // Before the first step there is no picture and the index is -1.
        EXPECT_EQ(decoder->GetFrame(), nullptr);
        EXPECT_EQ(decoder->Slot6(0, 0, 0), -1);
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 8; ++i) {
            // Slot8 steps to the next frame, and the other slots then describe that one: Slot6 its
            // index, Slot9 its time in seconds. At 10 frames/s, frame 3 is expected at 0.3.
            ASSERT_EQ(decoder->Slot8(nullptr), 1) << decoder->error();
            EXPECT_EQ(decoder->Slot6(0, 0, 0), i);
            double t = -1;
            EXPECT_EQ(decoder->Slot9(&t), 1);
            EXPECT_NEAR(t, i / 10.0, 1e-6);
            frames.push_back(Bytes(decoder->GetFrame()));
        }
        // The end is a 0 with an empty error, which tells it apart from a failed decode; the last
        // picture is no longer offered.
        EXPECT_EQ(decoder->Slot8(nullptr), 0);
        EXPECT_EQ(decoder->error(), "");
        EXPECT_EQ(decoder->GetFrame(), nullptr);

        // Seek back into the middle, as a process forwards it (flag 1).
        ASSERT_EQ(decoder->Slot5(0.5, 1), 1);
        // The seek itself delivers no picture, the next step does: 0.5 s at 10 frames/s is frame
        // 5. As the stream had already ended, this also shows that a seek makes the decoder usable
        // again.
        ASSERT_EQ(decoder->Slot8(nullptr), 1);
        EXPECT_EQ(decoder->Slot6(0, 0, 0), 5);
        EXPECT_TRUE(Bytes(decoder->GetFrame()) == frames[5]);
    }
}

TEST(QzprocDecoders, Y4mReaderKeepsVBeforeU) {
    ScratchDir dir;
    // At 4x2 each chroma plane is 2x1, so a frame is 8 + 2 + 2 = 12 bytes, and three distinct
    // values show where each plane ends up.
    const std::string header = "YUV4MPEG2 W4 H2 F25:1 Ip C420jpeg\nFRAME\n";
    // Y (8 bytes), then U (2), then V (2) in the file.
    const std::string frame = std::string(8, '\x50') + std::string(2, '\x11') + std::string(2, '\x22');
    FILE* f = std::fopen((dir / "tiny.y4m").c_str(), "wb");
    std::fputs((header + frame).c_str(), f);
    std::fclose(f);
    qzproc::Y4mVideoDecoder decoder(dir / "tiny.y4m");
    ASSERT_TRUE(decoder.Next()) << decoder.error();
    const std::vector<uint8_t> bytes = Bytes(decoder.GetFrame());
    const std::vector<uint8_t> expected = {0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x22, 0x22, 0x11, 0x11};
    EXPECT_EQ(bytes, expected);
}

// Every decoder's picture header holds what the library trusts it for:
// its size, biSizeImage = w x h + 2 x C and the planes behind it (the
// library's copy and scaling read them; the sanitizer build checks the reads).
TEST(QzprocDecoders, PictureHeadersHoldForOddSizes) {
    // Odd sides round the chroma up: 33x17 has chroma planes of 17x9, so the image size is 33 x 17
    // + 2 x 153 = 867 bytes. Rounding down would give 16x8 and a size too small.
    ScratchDir dir;
    const bool ffmpeg = qztools::HaveFfmpeg() &&
                        qztools::Ffmpeg(dir, "-f lavfi -i testsrc=size=33x17:rate=10 -frames:v 3 -c:v ffv1 -pix_fmt yuv420p '" +
                                                 dir / "odd.mkv" + "' -frames:v 3 -pix_fmt yuv420p -f yuv4mpegpipe '" +
                                                 dir / "odd.y4m" + "'");
    const DecoderCase cases[] = {
        {"FFmpeg", true, [](const ScratchDir& d) { return std::make_unique<qzproc::FfmpegVideoDecoder>(d / "odd.mkv"); }},
        {"Y4M", true, [](const ScratchDir& d) { return std::make_unique<qzproc::Y4mVideoDecoder>(d / "odd.y4m"); }},
        {"pattern", false, [](const ScratchDir&) { return std::make_unique<qzproc::PatternDecoder>(33, 17, 3, 10, 1); }},
    };
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsFfmpeg && !ffmpeg) continue;
        std::unique_ptr<qzproc::VideoSource> decoder = c.open(dir);
        ASSERT_EQ(decoder->error(), "");
        OutputTarget target{40, 30, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
        const OutputTarget* targets[] = {nullptr, &target};
        // Without a target the process keeps 33x17, with one it scales to 40x30. Both passes share
        // the decoder, so the second works on frame 1 and the clips need at least two frames.
        for (const OutputTarget* t : targets) {
            VideoDecoder* process = PCCreateVideoProcess(decoder.get(), t);
            ASSERT_NE(process, nullptr);
            // The decoder is stepped directly; the process then builds its output from the picture
            // the decoder currently holds.
            ASSERT_EQ(decoder->Slot8(nullptr), 1) << decoder->error();
            const BITMAPINFOHEADER& h = decoder->GetFrame()->header;
            EXPECT_EQ(h.biWidth, decoder->GetFormat()->width);
            EXPECT_EQ(h.biHeight, decoder->GetFormat()->height);
            EXPECT_EQ(int64_t(h.biSizeImage), qzproc::ImageSize(33, 17));
            const YV12Picture* out = process->GetFrame();
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->header.biWidth, t ? 40 : 33);
            // The process goes before the decoder it was created on, and the decoder must survive
            // this, as the next pass uses it again.
            PCDestroyVideoProcess(process);
        }
    }
}

}  // namespace
