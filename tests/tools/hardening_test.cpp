// SPDX-License-Identifier: BSD-2-Clause
// qzproc against hostile inputs, outputs and signals: each case's exit
// status, its one line on standard error, and what is left on disk compared
// byte for byte with what was there before.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/generate.h"
#include "media/y4m.h"
#include "tool_runner.h"

namespace {

using qztools::Expand;
using qztools::kSanitized;
using qztools::RunResult;
using qztools::ScratchDir;
using qztools::Spawn;
using qztools::WriteClip;
using qztools::WriteText;

// Every entry of the directory with the bytes of its regular files, to
// compare a run's leftovers (pipes are never opened).
std::vector<std::pair<std::string, std::string>> Snapshot(const ScratchDir& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : dir.List()) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link is recorded as an entry of its own and
        // not by its target's bytes. Reading a pipe here would block for want of a writer.
        lstat((dir / name).c_str(), &st);
        files.emplace_back(name, S_ISREG(st.st_mode) ? qztest::ReadFile(dir / name) : "(not a file)");
    }
    // Sorted so that two snapshots compare equal whatever order the directory was listed in.
    std::sort(files.begin(), files.end());
    return files;
}

// The shape every failure must have: the prefix, a single newline, and the message somewhere in
// the line. Callers replace {D} in message first. The checks do not stop the test, so the
// remaining cases still run.
void ExpectOneLine(const RunResult& r, const std::string& message) {
    EXPECT_EQ(r.err.rfind("qzproc: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit. 0u - (crc & 1) is all ones when the low
// bit is set and zero otherwise, so the constant is mixed in without a branch. The bytes are read
// as unsigned, since a negative char would disturb the upper bits.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores its numbers: 16000 is 0x3E80 and becomes 00 00 3E 80.
// The braces make a string of exactly four characters, zeros included.
std::string Be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The length counts the data alone, while the CRC covers type and data. An empty chunk therefore
// has length 0 and still a CRC.
std::string PngChunk(const std::string& type, const std::string& data) {
    return Be32(uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

// Each test starts with a good clip and an out.y4m that is already there, so a run that fails can
// be caught changing or removing the user's file.
class QzprocHostile : public ::testing::Test {
protected:
    void SetUp() override {
        WriteClip(dir / "clip.y4m", 5);
        WriteText(dir / "out.y4m", "the file that was there\n");
    }
    ScratchDir dir;
};

// Damaged, empty, mislabelled and lying inputs: exit 1 with the reason, and
// the old output untouched (unless --keep-going keeps what decoded).
TEST_F(QzprocHostile, DamagedInputsFailAndKeepTheOldOutput) {
    QZ_REQUIRE_FFMPEG();
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc2=size=320x240:rate=25,noise=alls=30:allf=t -frames:v 100 "
                                     "-c:v libx264 -g 25 '" + dir / "whole.mkv" + "'"));
    const std::string whole = qztest::ReadFile(dir / "whole.mkv");
    // A third of the file keeps the header and the first frames, so the container opens and
    // decodes for a while before it ends.
    WriteText(dir / "cut.mkv", whole.substr(0, whole.size() / 3));
    std::string noisy = whole;
    uint32_t seed = 17;
    // The seed is fixed, so the damage is the same in every run. It covers 4096 bytes from the
    // middle on, which needs a file of at least 8192 bytes.
    for (size_t i = 0; i < 4096; ++i) noisy[noisy.size() / 2 + i] = char((seed = seed * 1664525u + 1013904223u) >> 24);
    WriteText(dir / "noisy.mkv", noisy);
    // FFmpeg's own failure on the cut packet names no file.
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 25 -c:v rawvideo "
                                     "-pix_fmt yuv420p '" + dir / "raw.avi" + "'"));
    const std::string raw = qztest::ReadFile(dir / "raw.avi");
    WriteText(dir / "cut.avi", raw.substr(0, raw.size() * 3 / 10));
    unlink((dir / "raw.avi").c_str());
    WriteText(dir / "empty.y4m", "");
    // The frame has its full 4:2:0 size, so the tag is what must be refused, although it begins
    // with C420.
    WriteText(dir / "c420xyz.y4m", "YUV4MPEG2 W64 H48 F25:1 C420xyz\nFRAME\n" + std::string(64 * 48 * 3 / 2, '\x80'));
    // The two header lines take 36 bytes, which makes a file of 1069 bytes. The frame it announces
    // would be 16384 x 16384 x 3 / 2 = 402653184 bytes.
    WriteText(dir / "huge.y4m", "YUV4MPEG2 W16384 H16384 F25:1\nFRAME\n" + std::string(1069 - 36, '\x80'));
    // A PNG whose header claims 16000 x 16000 RGBA, with no image data.
    WriteText(dir / "huge.png", std::string("\x89PNG\r\n\x1A\n") +
                                    PngChunk("IHDR", Be32(16000) + Be32(16000) + std::string("\x08\x06\0\0\0", 5)) +
                                    PngChunk("IDAT", "") + PngChunk("IEND", ""));
    const std::string old = qztest::ReadFile(dir / "out.y4m");
    const struct {
        const char* name;
        std::string args;
        int status;
        std::string message;
        bool limitMemory;  // run within 300 MB of address space
        bool keepsFrames;  // out.y4m holds the frames before the damage
    } cases[] = {
        {"container cut short", "video {D}/cut.mkv -o {D}/out.y4m", 1, "'{D}/cut.mkv' ends after frame ", false, false},
        {"random bytes inside", "video {D}/noisy.mkv -o {D}/out.y4m", 1, "'{D}/noisy.mkv' ends after frame ", false,
         false},
        {"keep going", "video {D}/cut.mkv -o {D}/out.y4m --keep-going", 1, " frames before it were written", false,
         true},
        {"AVI cut inside a packet", "video {D}/cut.avi -o {D}/out.y4m", 1,
         "qzproc: '{D}/cut.avi' is damaged after frame 5: video decoding failed: ", false, false},
        {"empty file", "video {D}/empty.y4m -o {D}/out.y4m", 1, "'{D}/empty.y4m' is empty", false, false},
        {"unknown 4:2:0 tag", "video {D}/c420xyz.y4m -o {D}/out.y4m", 1,
         "uses colour space C420xyz; only 4:2:0 YUV4MPEG2 is supported", false, false},
        {"small Y4M claiming a huge frame", "video {D}/huge.y4m -o {D}/out.y4m", 1,
         "'{D}/huge.y4m' ends inside frame 0", true, false},
        {"small PNG claiming a huge image", "video {D}/clip.y4m -o {D}/out.y4m --watermark {D}/huge.png", 1,
         "'{D}/huge.png' is too short for the 16000x16000 image", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back before each case, because the --keep-going case replaces it.
        WriteText(dir / "out.y4m", old);
        const auto before = Snapshot(dir);
        // ulimit -v counts in KiB, so this is about 307 million bytes. The announced Y4M frame
        // (about 403 million) and PNG image (1024 million as RGBA) both exceed it, so reserving
        // memory on the header's word would not end in the expected message. Sanitizers reserve
        // far more address space than that, so the limit is left out for them.
        const std::string limit = c.limitMemory && !kSanitized ? "ulimit -v 300000; " : "";
        const RunResult r = qztools::RunShell(dir, limit + "'" + QZPROC_PATH + "' " + Expand(c.args, dir.path()));
        EXPECT_EQ(r.status, c.status);
        ExpectOneLine(r, Expand(c.message, dir.path()));
        if (c.keepsFrames) {
            // The same number of entries means out.y4m was replaced and no temporary file stayed
            // beside it. The header's 320x240 shows that it now holds the damaged clip's frames
            // and not the old text.
            EXPECT_EQ(dir.List().size(), before.size());
            EXPECT_EQ(qztest::ReadFile(dir / "out.y4m").rfind("YUV4MPEG2 W320 H240", 0), 0u);
        } else {
            EXPECT_EQ(Snapshot(dir), before) << "the old output or a temporary file changed";
        }
    }
}

// Where and how the output goes: every legal name, the file's mode and
// links kept, devices and pipes, paths in any locale, and refusals that
// name their reason.
TEST_F(QzprocHostile, OutputsGoWhereTheUserSaid) {
    // The same conversion written to standard output. The files, the link's target and the pipe
    // copy below are compared with these bytes, so their commands must keep --brightness 9.
    const std::string expected = [&] {
        const RunResult r = qztools::RunQzproc(dir, "video '" + dir / "clip.y4m" + "' -o - --brightness 9");
        return r.out;
    }();
    ASSERT_FALSE(expected.empty());
    const std::string longName = std::string(251, 'n') + ".y4m";  // 255 bytes, the longest a name can be
    const struct {
        const char* name;
        std::function<void()> setup;
        std::string command;  // a shell line; {Q} is qzproc
        int status;
        std::string message;  // "" for a silent success
        std::function<void()> check;
    } cases[] = {
        {"a 255-byte name", [] {}, "{Q} video {D}/clip.y4m --brightness 9 -o {D}/" + longName, 0, "",
         [&] { EXPECT_EQ(qztest::ReadFile(dir / longName), expected); }},
        {"a private file stays private", [&] { chmod((dir / "out.y4m").c_str(), 0600); },
         "{Q} video {D}/clip.y4m --brightness 9 -o {D}/out.y4m", 0, "",
         [&] {
             struct stat st {};
             ASSERT_EQ(stat((dir / "out.y4m").c_str(), &st), 0);
             // Putting a new file in the old one's place would give it a fresh mode, so the old
             // mode has to be carried over.
             EXPECT_EQ(st.st_mode & 0777, 0600u);
             EXPECT_EQ(qztest::ReadFile(dir / "out.y4m"), expected);
         }},
        {"a symbolic link is written through",
         [&] {
             mkdir((dir / "sub").c_str(), 0777);
             WriteText(dir / "sub/target.y4m", "old");
             // A relative target is resolved from the directory the link lies in, not from the one
             // the program runs in.
             symlink("sub/target.y4m", (dir / "link.y4m").c_str());
         },
         "{Q} video {D}/clip.y4m --brightness 9 -o {D}/link.y4m", 0, "",
         [&] {
             struct stat st {};
             ASSERT_EQ(lstat((dir / "link.y4m").c_str(), &st), 0);
             // Renaming a finished file over the link would leave a regular file here and the
             // target with its old content.
             EXPECT_TRUE(S_ISLNK(st.st_mode));
             EXPECT_EQ(qztest::ReadFile(dir / "sub/target.y4m"), expected);
         }},
        {"a character device", [] {}, "{Q} video {D}/clip.y4m --brightness 9 -o /dev/null", 0, "", [] {}},
        {"a pipe named on the command line", [&] { mkfifo((dir / "pipe").c_str(), 0600); },
         "timeout 10 cat {D}/pipe > {D}/copy.y4m & {Q} video {D}/clip.y4m --brightness 9 -o {D}/pipe; wait", 0, "",
         [&] { EXPECT_EQ(qztest::ReadFile(dir / "copy.y4m"), expected); }},
        {"non-ASCII snapshot name in the C locale", [] {},
         "LC_ALL=C {Q} video {D}/clip.y4m --snapshot {D}/\xC3\xA9.bmp", 0, "",
         [&] { EXPECT_EQ(qztest::ReadFile(dir / "\xC3\xA9.bmp").rfind("BM", 0), 0u); }},
        {"non-ASCII demo directory in the POSIX locale", [] {}, "LC_ALL=POSIX {Q} demo {D}/d\xC3\xA9mo > /dev/null",
         0, "", [&] { EXPECT_EQ(qztest::ReadFile(dir / "d\xC3\xA9mo/snapshot.bmp").rfind("BM", 0), 0u); }},
        {"a name that is not UTF-8", [] {}, "{Q} video {D}/clip.y4m --snapshot {D}/\xFF.bmp", 1,
         "the path '{D}/\xFF.bmp' is not valid UTF-8", [] {}},
        {"a watermark below 2x2",
         [&] {
             // An 8x8 image behind a 54-byte header: two planes of 64 bytes and two of 4 x 4 = 16.
             // The three fields at offset 14 are the header size, 40, and the width and height.
             // The resource is valid, so it is the 10x1 rectangle that gets refused.
             std::string y41a(54 + 2 * 64 + 2 * 16, '\xC0');
             const int32_t fields[3] = {40, 8, 8};
             y41a.replace(14, 12, reinterpret_cast<const char*>(fields), 12);
             WriteText(dir / "w.y41a", y41a);
         },
         "{Q} video {D}/clip.y4m -o {D}/out.y4m --resource-watermark {D}/w.y41a --watermark-rect 0,0,10,1", 2,
         "a watermark must be at least 2x2", [] {}},
    };
    const std::string old = qztest::ReadFile(dir / "out.y4m");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: content and mode are reset first, as earlier cases change them, then
        // setup may alter them. The snapshot comes last, so that what setup made counts as already
        // there.
        WriteText(dir / "out.y4m", old);
        chmod((dir / "out.y4m").c_str(), 0644);
        c.setup();
        const auto before = Snapshot(dir);
        const std::string command = Expand(c.command, dir.path());
        const RunResult r = qztools::RunShell(dir, command);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A success adds files by design, so the directory is compared for failures alone; a
        // success is judged by its silence and by its own check.
        if (c.message.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            ExpectOneLine(r, Expand(c.message, dir.path()));
            EXPECT_EQ(Snapshot(dir), before) << "a failed run changed the directory";
        }
        // Neither a success nor a failure may leave a name containing ".part-".
        for (const std::string& name : dir.List()) EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
        c.check();
    }
}

// A snapshot on a full disk names the disk's error, for BMP and JPEG alike.
TEST_F(QzprocHostile, SnapshotOnAFullDiskSaysSo) {
    const std::string mnt = dir / "full";
    mkdir(mnt.c_str(), 0777);
    // Mounting needs privileges that an ordinary user lacks, so the test is skipped and not failed
    // without them.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small tmpfs";
    {
        FILE* fill = std::fopen((mnt + "/fill").c_str(), "wb");
        ASSERT_NE(fill, nullptr);
        const std::string block(4096, 'x');
        // The flush pushes each block to the disk, so the loop ends at the block that no longer
        // fits. Without it the error could stay hidden in the buffer until the file is closed.
        while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
        }
        std::fclose(fill);
    }
    for (const char* name : {"shot.bmp", "shot.jpg"}) {
        SCOPED_TRACE(name);
        const RunResult r = qztools::RunQzproc(dir, "video '" + dir / "clip.y4m" + "' --snapshot '" + mnt + "/" + name + "'");
        EXPECT_EQ(r.status, 1);
        ExpectOneLine(r, "cannot write '" + mnt + "/" + name + "': No space left on device");
        // Besides the filler nothing may remain: the part of a snapshot that could not be finished
        // has to be removed as well.
        std::vector<std::string> left;
        DIR* d = opendir(mnt.c_str());
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
                std::strcmp(e->d_name, "fill") != 0)
                left.push_back(e->d_name);
        closedir(d);
        EXPECT_TRUE(left.empty()) << "files were left on the full disk";
    }
    umount(mnt.c_str());
}

// Seeking into a Y4M whose frame headers carry parameters.
TEST_F(QzprocHostile, SeeksInY4mWithFrameParameters) {
    // Builds a clip whose pictures must equal those of clip.y4m, as the two PNG files are compared
    // at the end.
    qzproc::PatternDecoder pattern(64, 48, 5);
    std::string text = "YUV4MPEG2 W64 H48 F25:1 C420jpeg\n";
    while (pattern.Next()) {
        const YV12Picture* p = pattern.GetFrame();
        // The planes follow the 40-byte header: Y at 0, V at 64 x 48 = 3072, and U at 3072 + 32 x
        // 24 = 3840.
        const char* planes = reinterpret_cast<const char*>(p) + 40;
        // The file stores U before V; the picture keeps V first.
        text += "FRAME Ixyz\n" + std::string(planes, 64 * 48) + std::string(planes + 64 * 48 + 32 * 24, 32 * 24) +
                std::string(planes + 64 * 48, 32 * 24);
    }
    WriteText(dir / "params.y4m", text);
    // "FRAME Ixyz\n" is 11 bytes and not 6, so each frame takes 4619 bytes. Seeking in steps of
    // 4614 would land 15 bytes early at frame 3 and give a different picture.
    const RunResult sought = qztools::RunQzproc(dir, "video '" + dir / "params.y4m" + "' --at 3 -o '" + dir / "a.png" + "'");
    ASSERT_EQ(sought.status, 0) << sought.err;
    const RunResult walked = qztools::RunQzproc(dir, "video '" + dir / "clip.y4m" + "' --at 3 -o '" + dir / "b.png" + "'");
    ASSERT_EQ(walked.status, 0) << walked.err;
    EXPECT_EQ(qztest::ReadFile(dir / "a.png"), qztest::ReadFile(dir / "b.png"));
}

// Waits at most seconds; false (and the child killed) when it did not end.
bool WaitFor(pid_t pid, int* status, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // With WNOHANG the call returns 0 while the child is running, so the loop keeps an eye on
        // the deadline. On success the child has been reaped and status is filled in.
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // After SIGKILL the end is certain, so this wait may block; it collects the child so that no
    // zombie is left.
    waitpid(pid, status, 0);
    return false;
}

// Signals in every state end the run at once with nothing left behind.
TEST_F(QzprocHostile, SignalsEndTheRunAndLeaveNothing) {
    // At 64x48, 300 frames are about 1.38 million bytes, far more than a pipe holds by default. A
    // run writing to an unread pipe therefore stalls long before frame 290, with its snapshot
    // still to come.
    WriteClip(dir / "long.y4m", 300);
    WriteText(dir / "in.fifo", "");
    unlink((dir / "in.fifo").c_str());
    // Opening a FIFO for reading blocks until someone opens it for writing, which nobody does
    // here, so the resource command is caught while waiting for its input.
    mkfifo((dir / "in.fifo").c_str(), 0600);
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool blockIn;   // standard input is a pipe nobody writes
        bool blockOut;  // standard output is a pipe nobody reads
        int sig;
    } cases[] = {
        {"SIGINT while reading standard input", {"video", "-", "-o", dir / "o.y4m"}, true, false, SIGINT},
        {"SIGTERM while writing to a full pipe",
         {"video", dir / "long.y4m", "-o", "-", "--snapshot", dir / "s.bmp", "--at", "290"}, false, true, SIGTERM},
        {"SIGHUP while writing to a full pipe",
         {"video", dir / "long.y4m", "-o", "-", "--snapshot", dir / "s.jpg", "--at", "290"}, false, true, SIGHUP},
        {"SIGPIPE while writing to a full pipe",
         {"video", dir / "long.y4m", "-o", "-", "--snapshot", dir / "s.bmp", "--at", "290"}, false, true, SIGPIPE},
        {"SIGTERM while a resource waits for its image", {"resource", dir / "in.fifo", "-o", dir / "o.y41a"}, false,
         false, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(dir);
        int in[2], out[2];
        // The test keeps both ends of both pipes open. Closing in[1] would give the child an end
        // of input, and closing out[0] would break its output; either could end the run before the
        // signal does.
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const int devnull = open("/dev/null", O_RDWR);
        // Kept outside the scratch directory so that the snapshots do not see it; the process id
        // keeps parallel test runs apart.
        const std::string err = "/tmp/qzproc-signal-" + std::to_string(getpid()) + ".err";
        const pid_t pid = Spawn(c.args, c.blockIn ? in[0] : devnull, c.blockOut ? out[1] : devnull, err);
        // Long enough to be inside the blocking call; the result does not depend on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, c.sig);
        int status = 0;
        EXPECT_TRUE(WaitFor(pid, &status, 5)) << "still running";
        // Closed after the wait and not before, so that it is the signal that ends the run.
        for (int fd : {in[0], in[1], out[0], out[1], devnull}) close(fd);
        // Three endings are accepted: death by the signal itself, exit status 1, or the shell's
        // convention of 128 plus the number, such as 130 for SIGINT (2).
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.sig) ||
                    (WIFEXITED(status) && (WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 128 + c.sig)))
            << status;
        const std::string text = qztest::ReadFile(err);
        unlink(err.c_str());
        EXPECT_EQ(text.rfind("qzproc: interrupted", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(Snapshot(dir), before) << "files were left behind";
    }
}

// The file size limit (SIGXFSZ) ends a run, and an interrupted demo, with
// nothing left: no temporary file, no half-made directory.
TEST_F(QzprocHostile, FileSizeLimitLeavesNothing) {
    WriteClip(dir / "long.y4m", 300);
    const struct {
        const char* name;
        std::string args;
    } cases[] = {
        {"video", "video {D}/long.y4m -o {D}/o.y4m"},
        {"demo", "demo {D}/demo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(dir);
        // ulimit -f counts blocks of 512 or 1024 bytes depending on the shell, so the limit is
        // 102400 or 204800 bytes. The video output, at about 1.38 million, passes either one.
        const RunResult r =
            qztools::RunShell(dir, "ulimit -f 200; '" + std::string(QZPROC_PATH) + "' " + Expand(c.args, dir.path()) +
                                       " > /dev/null");
        EXPECT_NE(r.status, 0);
        ExpectOneLine(r, "interrupted by SIGXFSZ: the file size limit was reached");
        // For the demo this includes its directory: {D}/demo did not exist before, so it must be
        // gone again and not just emptied.
        EXPECT_EQ(Snapshot(dir), before) << "files were left behind";
    }
}

}  // namespace
