// SPDX-License-Identifier: BSD-2-Clause
// qzproc against hostile files and paths: watermarks from pipes, devices and
// huge sparse files, long paths, damaged containers, odd standard inputs and
// more signals. Each case's exit status and its one line on standard error;
// what succeeds is compared byte for byte with the same run on plain files.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/generate.h"
#include "media/image.h"
#include "tool_runner.h"

namespace {

using qztools::Expand;
using qztools::kSanitized;
using qztools::RunResult;
using qztools::ScratchDir;
using qztools::Spawn;
using qztools::WriteClip;
using qztools::WriteText;

void ExpectOneLine(const RunResult& r, const std::string& message) {
    EXPECT_EQ(r.err.rfind("qzproc: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

void MakeSparse(const std::string& path, const std::string& head) {
    WriteText(path, head);
    ASSERT_EQ(truncate(path.c_str(), off_t(6) << 30), 0);
}

class QzprocHostileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        WriteClip(dir / "clip.y4m", 5);
        const qzproc::RgbaImage wm = qzproc::MakeDemoWatermark(64, 16);
        FILE* f = std::fopen((dir / "wm.png").c_str(), "wb");
        std::string error;
        ASSERT_TRUE(qzproc::WritePngRgba(f, wm, &error)) << error;
        std::fclose(f);
        const std::vector<uint8_t> y41a = qzproc::MakeY41A(wm);
        WriteText(dir / "wm.y41a", std::string(y41a.begin(), y41a.end()));
        mkfifo((dir / "wm.fifo").c_str(), 0600);
    }
    RunResult Run(const std::string& command) { return qztools::RunShell(dir, "bash -c \"" + Expand(command, dir.path()) + "\""); }
    ScratchDir dir;
};

// A watermark is read once and no further than its header announces: pipes
// work like files, and what never ends or is too large fails at once.
TEST_F(QzprocHostileFiles, WatermarkFilesFromAnywhereReadOnceAndBounded) {
    MakeSparse(dir / "sparse.bin", "");
    MakeSparse(dir / "sparse.png", std::string("\x89PNG\r\n\x1A\n", 8));
    // A 64x48 image's header, then 6 GB that take no room.
    MakeSparse(dir / "sparse-ihdr.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x40\0\0\0\x30\x08\x06\0\0\0", 29));
    // Bounded in time: a run that blocks on its watermark fails instead of hanging the test.
    const std::string video = "timeout 20 {Q} video {D}/clip.y4m -o - --brightness 7 ";
    const std::string fromPng = Run(video + "--watermark {D}/wm.png").out;
    const std::string fromY41a = Run(video + "--resource-watermark {D}/wm.y41a").out;
    ASSERT_FALSE(fromPng.empty());
    ASSERT_FALSE(fromY41a.empty());
    const struct {
        const char* name;
        std::string command;
        const std::string* expected;  // standard output of a success
        std::string message;          // the error of a failure
    } cases[] = {
        {"PNG from a FIFO", "timeout 20 cat {D}/wm.png > {D}/wm.fifo & " + video + "--watermark {D}/wm.fifo", &fromPng, ""},
        {"PNG from a process substitution", video + "--watermark <(cat {D}/wm.png)", &fromPng, ""},
        {"PNG on standard input", video + "--watermark /dev/stdin < {D}/wm.png", &fromPng, ""},
        {"Y41A from a FIFO", "timeout 20 cat {D}/wm.y41a > {D}/wm.fifo & " + video + "--resource-watermark {D}/wm.fifo",
         &fromY41a, ""},
        {"Y41A from a never-ending device", video + "--resource-watermark /dev/zero", nullptr,
         "'/dev/zero' is not a Y41A watermark"},
        {"Y41A of 6 GB", video + "--resource-watermark {D}/sparse.bin", nullptr,
         "'{D}/sparse.bin' is too large for a Y41A watermark"},
        {"image from a never-ending device", video + "--watermark /dev/zero", nullptr,
         "'/dev/zero' is neither a PNG nor a BMP file"},
        {"PNG signature and 6 GB of zeros", video + "--watermark {D}/sparse.png", nullptr,
         "cannot read '{D}/sparse.png' as PNG: its first chunk is not IHDR"},
        {"PNG of 6 GB", video + "--watermark {D}/sparse-ihdr.png", nullptr, "'{D}/sparse-ihdr.png' is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string limit = kSanitized ? "" : "ulimit -v 300000; ";
        const RunResult r = Run(limit + c.command);
        if (c.expected != nullptr) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == *c.expected) << "the frames differ from those with the plain file";
        } else {
            EXPECT_EQ(r.status, 1);
            ExpectOneLine(r, Expand(c.message, dir.path()));
        }
    }
}

// Messages that say what happened.
TEST_F(QzprocHostileFiles, MessagesNameWhatHappened) {
    mkdir((dir / "sub").c_str(), 0777);
    WriteText(dir / "cr.y4m", "YUV4MPEG2 W4 H2 F25:1 C420jpeg\r\nFRAME\n123456789012");
    WriteText(dir / "params.y4m", "YUV4MPEG2 W4 H2 F25:1\nFRAME\n123456789012FRAME " + std::string(100000, 'x') +
                                      "\n123456789012");
    const struct {
        const char* name;
        std::string command;
        int status;
        std::string message;
    } cases[] = {
        {"closed standard input", "{Q} video - -o {D}/o.y4m <&-", 1, "cannot read '-': Bad file descriptor"},
        {"a directory on standard input", "{Q} video - -o {D}/o.y4m < {D}/sub", 1, "cannot read '-': Is a directory"},
        {"a frame header with 100 KB of parameters", "{Q} video {D}/params.y4m -o {D}/o.y4m", 1,
         "'{D}/params.y4m' has a frame header longer than 4096 bytes after frame 1"},
        {"a CR ending the header", "{Q} video {D}/cr.y4m -o {D}/o.y4m", 1,
         "'{D}/cr.y4m' has a carriage return in its YUV4MPEG2 header"},
        {"a directory as video output", "{Q} video {D}/clip.y4m -o {D}/sub", 1,
         "cannot write '{D}/sub': it is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Run(c.command);
        EXPECT_EQ(r.status, c.status);
        ExpectOneLine(r, Expand(c.message, dir.path()));
        EXPECT_FALSE(qztools::Exists(dir / "o.y4m"));
    }
}

// Containers made with ffmpeg: a seek past the end, a damaged AVI that FFmpeg
// passes in silence, and a cut MPEG-TS whose report does not vary with load.
TEST_F(QzprocHostileFiles, DamagedAndShortContainersSayWhereTheyEnd) {
    QZ_REQUIRE_FFMPEG();
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 16 -c:v libx264 '" +
                                         dir / "c16.ts" + "'"));
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 100 -c:v rawvideo "
                                     "-pix_fmt yuv420p '" + dir / "raw.avi" + "'"));
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc2=size=320x240:rate=25,noise=alls=30:allf=t -frames:v 100 "
                                     "-c:v libx264 -g 25 '" + dir / "whole.ts" + "'"));
    std::string avi = qztest::ReadFile(dir / "raw.avi");
    std::fill(avi.begin() + avi.size() / 2, avi.begin() + avi.size() / 2 + 8192, '\0');
    WriteText(dir / "zeroed.avi", avi);
    const std::string ts = qztest::ReadFile(dir / "whole.ts");
    WriteText(dir / "cut.ts", ts.substr(0, ts.size() / 2));
    const struct {
        const char* name;
        std::string command;
        std::string message;
    } cases[] = {
        {"--at past the end", "{Q} video {D}/c16.ts --at 50 -o {D}/o.png", "the input ends before frame 50"},
        {"8 KiB zeroed in an AVI", "{Q} video {D}/zeroed.avi -o {D}/o.y4m",
         "'{D}/zeroed.avi' is damaged: 98 frames decoded where its container states 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Run(c.command);
        EXPECT_EQ(r.status, 1);
        ExpectOneLine(r, Expand(c.message, dir.path()));
    }
    // A seek inside a TS gives the frame that decoding from the start gives.
    const RunResult sought = Run("{Q} video {D}/c16.ts --at 10 -o {D}/sought.png");
    EXPECT_EQ(sought.status, 0) << sought.err;
    const RunResult walked = Run("{Q} video {D}/c16.ts --at 10 --frames 16 -o {D}/walked.png");
    EXPECT_EQ(walked.status, 0) << walked.err;
    EXPECT_FALSE(qztest::ReadFile(dir / "walked.png").empty());
    EXPECT_EQ(qztest::ReadFile(dir / "sought.png"), qztest::ReadFile(dir / "walked.png"));
    const RunResult kept = Run("{Q} video {D}/zeroed.avi -o {D}/kept.y4m --keep-going");
    EXPECT_EQ(kept.status, 1);
    ExpectOneLine(kept, "the 98 frames before it were written");
    // Runs side by side, as under load: every one reports the same frame.
    std::string runs;
    for (int i = 0; i < 6; ++i) runs += "{Q} video {D}/cut.ts -o /dev/null 2>> {D}/reports & ";
    Run(runs + "wait");
    const std::string reports = qztest::ReadFile(dir / "reports");
    const std::string first = reports.substr(0, reports.find('\n') + 1);
    EXPECT_NE(first.find("ends after frame "), std::string::npos) << reports;
    std::string same;
    for (int i = 0; i < 6; ++i) same += first;
    EXPECT_EQ(reports, same);
}

// Snapshot paths up to the system's PATH_MAX are written, BMP and JPEG alike;
// one byte more fails with the system's reason.
TEST_F(QzprocHostileFiles, LongSnapshotPathsUpToPathMax) {
    std::string deep = dir.path();
    while (deep.size() < PATH_MAX - 300) {
        deep += "/" + std::string(200, 'd');
        mkdir(deep.c_str(), 0777);
    }
    const size_t room = PATH_MAX - 1 - deep.size() - 1;  // the longest name here, terminator aside
    const struct {
        const char* name;
        size_t length;  // of the whole path
        const char* ending;
        int status;
        std::string message;
    } cases[] = {
        {"BMP, PATH_MAX - 1 bytes", PATH_MAX - 1, ".bmp", 0, ""},
        {"JPEG, PATH_MAX - 1 bytes", PATH_MAX - 1, ".jpg", 0, ""},
        {"BMP, PATH_MAX bytes", PATH_MAX, ".bmp", 1, "File name too long"},
        {"an output, PATH_MAX - 1 bytes", PATH_MAX - 1, ".y4m", 0, ""},
    };
    const RunResult reference = Run("{Q} video {D}/clip.y4m --snapshot {D}/ref.bmp");
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t nameLength = room - (PATH_MAX - 1 - c.length);
        const std::string path = deep + "/" + std::string(nameLength - 4, 'n') + c.ending;
        ASSERT_EQ(path.size(), c.length);
        const bool output = std::string(c.ending) == ".y4m";
        const RunResult r = Run("{Q} video {D}/clip.y4m " + std::string(output ? "-o " : "--snapshot ") + path);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
            if (std::string(c.ending) == ".bmp") {
                EXPECT_EQ(qztest::ReadFile(path), qztest::ReadFile(dir / "ref.bmp"));
            }
            if (output) {
                EXPECT_EQ(qztest::ReadFile(path), qztest::ReadFile(dir / "clip.y4m"));
            }
            EXPECT_FALSE(qztest::ReadFile(path).empty());
            unlink(path.c_str());
        } else {
            ExpectOneLine(r, c.message);
        }
    }
}

// Every signal that would end the program removes what it made; SIGQUIT
// leaves no core. Output already sent to standard output is said to be cut short.
TEST_F(QzprocHostileFiles, EveryTerminatingSignalLeavesNothing) {
    // The header and the first frame, then an input that waits: the run is inside its read.
    const std::string clip = qztest::ReadFile(dir / "clip.y4m");
    const std::string firstFrame = clip.substr(0, clip.find('\n') + 1 + 6 + 64 * 48 * 3 / 2);
    const struct {
        int sig;
        const char* name;
        bool toStdout;  // else to a file
    } cases[] = {
        {SIGUSR1, "SIGUSR1", false}, {SIGUSR2, "SIGUSR2", false}, {SIGALRM, "SIGALRM", false},
        {SIGVTALRM, "SIGVTALRM", false}, {SIGPROF, "SIGPROF", false}, {SIGQUIT, "SIGQUIT", false},
        {SIGINT, "SIGINT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = dir.List();
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(write(in[1], firstFrame.data(), firstFrame.size()), ssize_t(firstFrame.size()));
        const std::string err = dir.path() + ".err";
        const pid_t pid = Spawn({"video", "-", "-o", c.toStdout ? "-" : dir / "o.y4m"}, in[0], out[1], err);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, c.sig);
        int status = 0;
        waitpid(pid, &status, 0);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        if (c.sig == SIGQUIT) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGQUIT) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        }
        const std::string text = qztest::ReadFile(err);
        unlink(err.c_str());
        EXPECT_EQ(text, std::string("qzproc: interrupted by ") + c.name +
                            (c.toStdout ? "; what went to the output so far is cut short\n" : "; nothing was written\n"));
        EXPECT_EQ(dir.List(), before) << "files were left behind";
    }
}

// Replacing an output renames a new file over its name: another hard link
// to the old file keeps the old content.
TEST_F(QzprocHostileFiles, ReplacingAnOutputBreaksItsOtherLinks) {
    WriteText(dir / "out.y4m", "old\n");
    ASSERT_EQ(link((dir / "out.y4m").c_str(), (dir / "other.y4m").c_str()), 0);
    const RunResult r = Run("{Q} video {D}/clip.y4m -o {D}/out.y4m");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qztest::ReadFile(dir / "other.y4m"), "old\n");
    EXPECT_EQ(qztest::ReadFile(dir / "out.y4m").rfind("YUV4MPEG2 W64 H48", 0), 0u);
}

}  // namespace
