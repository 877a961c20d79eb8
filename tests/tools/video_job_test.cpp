// SPDX-License-Identifier: BSD-2-Clause
// qzproc video on the media library's job: container outputs, a damaged
// first packet decoded past, an output that is the input refused, and the
// audio read to the decoder's end.
#include <cstdio>
#include <string>

#include "tools/tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every frame of a file decoded by qzproc itself, as Y4M bytes.
std::string DecodedY4m(const ScratchDir& dir, const std::string& file) {
    const std::string y4m = dir / "decoded.y4m";
    const qztools::RunResult r = RunQzproc(dir, "video '" + file + "' -o '" + y4m + "' --quiet");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = qztest::ReadFile(y4m);
    std::remove(y4m.c_str());
    return bytes;
}

TEST(QzprocVideoJob, ContainerOutputsTakeTheirOwnEncoderAndKeepEveryFrame) {
    QZ_REQUIRE_FFMPEG();
    ScratchDir dir;
    const std::string clip = dir / "clip.mkv";
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i sine=sample_rate=44100 "
                                     "-frames:v 12 -c:v ffv1 -c:a pcm_s16le -shortest '" + clip + "'"));
    const std::string frames = DecodedY4m(dir, clip);
    ASSERT_EQ(Count(frames, "FRAME"), 12u);
    // Lossless encoders give the Y4M frames back; lossy ones at least all of them.
    const struct {
        const char* name;
        const char* options;
        bool lossless;
    } cases[] = {{"out.mp4", "", false}, {"out.avi", "", false}, {"out.nut", "--codec ffv1", true},
                 {"out.mkv", "--codec ffv1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / c.name;
        const qztools::RunResult r = RunQzproc(dir, "video '" + clip + "' -o '" + out + "' --quiet " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string back = DecodedY4m(dir, out);
        EXPECT_EQ(Count(back, "FRAME"), 12u);
        if (c.lossless) {
            EXPECT_EQ(back, frames);
        }
    }
    const qztools::RunResult bad = RunQzproc(dir, "video '" + clip + "' -o '" + (dir / "x.mkv") + "' --codec nosuch");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("unknown video encoder 'nosuch'"), std::string::npos) << bad.err;
    EXPECT_FALSE(qztools::Exists(dir / "x.mkv"));
}

// The first IDR slice made an SP slice: FFmpeg drops that packet and decodes
// the rest; one frame short of the count the container states is no damage.
TEST(QzprocVideoJob, ADamagedFirstPacketIsDecodedPastWithAWarning) {
    QZ_REQUIRE_FFMPEG();
    ScratchDir dir;
    const std::string h264 = dir / "clip.h264";
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 15 -c:v libx264 -g 1 '" +
                                         h264 + "'"));
    std::string bytes = qztest::ReadFile(h264);
    const size_t idr = bytes.find(std::string("\0\0\1\x65", 4));
    ASSERT_NE(idr, std::string::npos);
    // first_mb_in_slice 0 and slice_type 7 (I) are the bits 1 0001000: 8 (SP) is 1 0001001.
    ASSERT_EQ(static_cast<unsigned char>(bytes[idr + 4]), 0x88);
    bytes[idr + 4] = char(0x89);
    qztools::WriteText(dir / "bad.h264", bytes);
    const std::string mp4 = dir / "bad.mp4";
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-r 25 -i '" + (dir / "bad.h264") + "' -c copy '" + mp4 + "'"));
    for (const char* extra : {"", " --keep-going"}) {
        SCOPED_TRACE(extra);
        const std::string out = dir / "out.y4m";
        const qztools::RunResult r = RunQzproc(dir, "video '" + mp4 + "' -o '" + out + "' --quiet" + extra);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("warning: the first packet of '" + mp4 + "' could not be decoded: A non-intra slice"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Count(qztest::ReadFile(out), "FRAME"), 14u);
    }
}

TEST(QzprocVideoJob, AnOutputThatIsTheInputIsRefusedAndTheInputKept) {
    ScratchDir dir;
    const std::string clip = dir / "clip.y4m";
    qztools::WriteClip(clip, 3);
    const std::string before = qztest::ReadFile(clip);
    ASSERT_EQ(symlink(clip.c_str(), (dir / "link.y4m").c_str()), 0);
    for (const std::string& out : {clip, dir / "link.y4m", dir / "./clip.y4m"}) {
        SCOPED_TRACE(out);
        const qztools::RunResult r = RunQzproc(dir, "video '" + clip + "' -o '" + out + "' --brightness 20");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot write '" + out + "': it is the input '" + clip + "'"), std::string::npos) << r.err;
        EXPECT_EQ(qztest::ReadFile(clip), before);
    }
}

// A converter that gives nothing for a short read must not end the audio:
// the decoder's own end does.
TEST(QzprocVideoJob, ShortAudioKeepsItsWholeLengthThroughTheConverter) {
    QZ_REQUIRE_FFMPEG();
    ScratchDir dir;
    const std::string wav = dir / "short.wav";
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i sine=sample_rate=44100 -af atrim=end_sample=50 -c:a pcm_s16le '" +
                                         wav + "'"));
    const std::string out = dir / "out.wav";
    const qztools::RunResult r = RunQzproc(dir, "audio '" + wav + "' -o '" + out + "' --rate 48000 --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    // 44-byte header, 16-bit mono: 50 frames at 44.1 kHz are 55 at 48 kHz.
    EXPECT_EQ(qztest::ReadFile(out).size(), 44u + 55u * 2u);
}

}  // namespace
