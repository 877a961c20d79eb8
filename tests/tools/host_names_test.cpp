// SPDX-License-Identifier: BSD-2-Clause
// qzproc takes the plugins' names for every setting (hosts/setting_names.h)
// with the same meaning, writes raw frames, and reports on a terminal.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "media/image.h"
#include "setting_names.h"
#include "tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

// Compares qzproc runs made through a shared fixture: SetUp puts a three-frame clip and a small
// PNG watermark into a scratch directory, and the tests then run the tool on them and look at its
// exit status, standard error or output files. Video wraps the common case of a run that must
// succeed and hands back the bytes written, so two spellings of a setting can be compared by their
// results.
class QzprocHostNames : public ::testing::Test {
protected:
    void SetUp() override {
        qztools::WriteClip(dir / "clip.y4m", 3);
        const qzproc::RgbaImage wm = qzproc::MakeDemoWatermark(24, 8);
        FILE* f = std::fopen((dir / "wm.png").c_str(), "wb");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its watermark.
        ASSERT_NE(f, nullptr);
        std::string error;
        ASSERT_TRUE(qzproc::WritePngRgba(f, wm, &error)) << error;
        std::fclose(f);
    }
    std::string Video(const std::string& args, const std::string& out) {
        // The division binds tighter than the plus, so each path is joined first and then set in
        // single quotes. args goes in as it is and must carry its own quotes, as wm does below.
        const qztools::RunResult r = RunQzproc(dir, "video '" + dir / "clip.y4m" + "' -o '" + dir / out + "' " + args);
        // ASSERT_EQ can't be used in a function that returns a value, so a failed run is recorded
        // here and the caller still gets whatever the file holds.
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        return qztest::ReadFile(dir / out);
    }
    ScratchDir dir;
};

TEST_F(QzprocHostNames, ThePluginsNamesGiveTheSameFramesAsQzprocsOwn) {
    const std::string wm = "'" + dir / "wm.png" + "'";
    const struct {
        const char* plugins;
        // The plugins' crop counts pixels off each side, while --crop takes the edges' positions:
        // on the 64x48 clip, 6 off the right and 2 off the bottom give 64-6=58 and 48-2=46.
        std::string own;
    } cases[] = {
        {"--width 40 --height 30 --method nearest", "--size 40x30 --scale nearest"},
        {"--width 96 --height 40 --aspect 16-9", "--size 96x40 --aspect 16:9"},
        {"--width 40 --height 40 --aspect 4-3", "--size 40x40 --aspect 4:3"},
        {"--filters grey+emboss", "--filter grey,emboss"},
        {"--filters gray", "--filter grey"},
        {"--crop-left 8 --crop-top 4 --crop-right 6 --crop-bottom 2", "--crop 8,4,58,46"},
        {"--crop-left 10", "--crop 10,0,64,48"},
        {"--watermark-position bottom-right", "--watermark-pos bottom-right"},
        // A boolean is a flag, or takes a value after '='.
        {"--mirror=false --flip=yes", "--flip"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string plugins = c.plugins, own = c.own;
        // Both sides get the same image, so only the spelling of the position differs.
        if (plugins.find("watermark") != std::string::npos) {
            plugins += " --watermark " + wm;
            own += " --watermark " + wm;
        }
        SCOPED_TRACE(plugins);
        const std::string a = Video(plugins, "a" + std::to_string(n) + ".y4m");
        const std::string b = Video(own, "b" + std::to_string(n) + ".y4m");
        ++n;
        // Two empty outputs would compare equal and hide a failure.
        ASSERT_FALSE(a.empty());
        // A plain bool keeps gtest from printing whole frames when they differ.
        EXPECT_TRUE(a == b);
    }
    // Other spellings every host takes.
    EXPECT_TRUE(Video("--watermark " + wm + " --watermark-pos center", "c1.y4m") ==
                Video("--watermark " + wm + " --watermark-pos centre", "c2.y4m"));
}

TEST_F(QzprocHostNames, EveryPluginSettingIsAQzprocOption) {
    for (int i = 0; i < qzhost::kSettingNameCount; ++i) {
        const qzhost::SettingName& s = qzhost::kSettingNames[i];
        SCOPED_TRACE(s.name);
        const qztools::RunResult r = RunQzproc(dir, "info '" + dir / "clip.y4m" + "' --" + s.name);
        // A known option without its value, or one that needs a partner: never "unknown option".
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
        // Unlike name above, the table's qzproc text gets no dashes added here.
        const qztools::RunResult own = RunQzproc(dir, "info '" + dir / "clip.y4m" + "' " + s.qzproc);
        EXPECT_EQ(own.err.find("unknown option"), std::string::npos) << own.err;
    }
}

TEST_F(QzprocHostNames, RawOutputHoldsTheY4mFramesWithoutHeadersAndSaysItsSize) {
    const qztools::RunResult r =
        RunQzproc(dir, "video '" + dir / "clip.y4m" + "' -o '" + dir / "out.yuv" + "' --size 34x22 --filter sepia");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("3 raw I420 frames of 34x22 at 25/1 fps"), std::string::npos) << r.err;
    std::string y4m = Video("--size 34x22 --filter sepia", "out.y4m");
    // Drops the stream header line, leaving only frames. With no newline, npos + 1 wraps to 0,
    // nothing is erased and the FRAME check below fails.
    y4m.erase(0, y4m.find('\n') + 1);
    std::string frames;
    for (size_t at = 0; at < y4m.size();) {
        ASSERT_EQ(y4m.compare(at, 6, "FRAME\n"), 0);
        // I420 at 34x22 has 748 luma bytes and two 17x11 chroma planes, 1122 in all, so each step
        // is 1128 with the marker.
        const size_t size = 34 * 22 + 2 * 17 * 11;
        frames += y4m.substr(at + 6, size);
        at += 6 + size;
    }
    const std::string raw = qztest::ReadFile(dir / "out.yuv");
    EXPECT_EQ(raw.size(), 3u * (34 * 22 + 2 * 17 * 11));
    EXPECT_TRUE(raw == frames);
    // FFmpeg reads it back with the size qzproc printed.
    QZ_REQUIRE_FFMPEG();
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f rawvideo -pix_fmt yuv420p -s 34x22 -r 25 -i '" + dir / "out.yuv" +
                                         "' -f rawvideo '" + dir / "again.yuv" + "'"));
    EXPECT_TRUE(qztest::ReadFile(dir / "again.yuv") == raw);
}

TEST_F(QzprocHostNames, AnAudioRunOnATerminalEndsWithASummaryLine) {
    QZ_REQUIRE_FFMPEG();
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i sine=frequency=440:duration=1:sample_rate=44100 '" +
                                         dir / "tone.wav" + "'"));
    // script(1) gives qzproc a terminal as standard error.
    const qztools::RunResult r = qztools::RunShell(
        dir, "script -qec \"'" + std::string(QZPROC_PATH) + "' audio '" + dir / "tone.wav" + "' -o '" +
                 dir / "out.wav" + "' --rate 48000 --channels 2\" /dev/null");
    // With -e, script returns the exit status of qzproc instead of its own.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The summary is sought in r.out because script copies what the terminal receives to its own
    // standard output.
    EXPECT_NE(r.out.find("qzproc: 1.00 s of audio, 44100 Hz 1 ch to 48000 Hz 2 ch"), std::string::npos) << r.out;
}

}  // namespace
