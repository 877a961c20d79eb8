// SPDX-License-Identifier: BSD-2-Clause
// qzproc's failures: one line on standard error starting "qzproc: ", exit
// status 2 for the command line and 1 at run time, and no output left behind.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using qztools::Expand;
using qztools::RunQzproc;
using qztools::ScratchDir;
using qztools::WriteClip;
using qztools::WriteText;

// Inputs shared by the tests below. A new fixture is built for each test, so every test starts
// with its own directory, while the cases of one table share it.
class QzprocErrors : public ::testing::Test {
protected:
    void SetUp() override {
        WriteClip(dir / "clip.y4m", 5);
        // A frame is the 6 bytes of "FRAME\n" and 64 x 48 x 3 / 2 = 4608 bytes of planes, 4614 in
        // all. Two and a half are 11535 bytes, so counting from 0 it is frame 2 that is cut.
        const std::string clip = qztest::ReadFile(dir / "clip.y4m");
        // Two and a half frames.
        WriteText(dir / "short.y4m", clip.substr(0, clip.find("FRAME") + (6 + 64 * 48 * 3 / 2) * 5 / 2));
        // 4:2:2 takes two bytes per pixel, so this frame is complete and the colour space is the
        // one thing left to refuse.
        WriteText(dir / "c422.y4m", "YUV4MPEG2 W64 H48 F25:1 C422\nFRAME\n" + std::string(64 * 48 * 2, '\x80'));
        WriteText(dir / "garbage.mkv", "this is not a video file at all\n");
        // A directory with a valid output name, so that the extension passes and opening it for
        // writing is what fails.
        mkdir((dir / "dir.y4m").c_str(), 0777);
    }
    ScratchDir dir;
};

// The message is a part of the expected line, not the whole of it, and {D} is replaced there too,
// since the errors quote paths.
struct ErrorCase {
    const char* name;
    std::string args;  // {D} is replaced by the scratch directory
    int status;
    std::string message;
};

TEST_F(QzprocErrors, EachFailureNamesTheProblemAndLeavesNoOutput) {
    // Status 2 marks what the command line alone shows to be wrong, status 1 what takes a look at
    // the files. The order of checks shows in "unknown position": {D}/w.png does not exist, yet
    // the bad position is what gets reported. Likewise --frames 2 covers frames 0 and 1, so a
    // snapshot of frame 3 is refused before anything is decoded.
    const ErrorCase cases[] = {
        {"no command", "", 2, "no command given"},
        {"unknown command", "transcode x", 2, "unknown command 'transcode'"},
        {"missing input", "video {D}/none.mkv -o {D}/out.y4m", 1, "cannot open '{D}/none.mkv': No such file"},
        {"unreadable input", "video {D}/garbage.mkv -o {D}/out.y4m", 1, "'{D}/garbage.mkv'"},
        {"input is a directory", "video {D} -o {D}/out.y4m", 1, "it is a directory"},
        {"no input", "video -o {D}/out.y4m", 2, "needs an input file"},
        {"no output", "video {D}/clip.y4m", 2, "needs -o OUT or --snapshot"},
        {"unknown option", "video {D}/clip.y4m -o {D}/out.y4m --sharpen 3", 2, "unknown option '--sharpen'"},
        {"option without value", "video {D}/clip.y4m -o {D}/out.y4m --brightness", 2, "--brightness needs a value"},
        {"unknown aspect", "video {D}/clip.y4m -o {D}/out.y4m --aspect 5:4", 2,
         "qzproc: --aspect: bad value '5:4': must be one of none, source, 16-9, 4-3 or fill"},
        {"unknown scale", "video {D}/clip.y4m -o {D}/out.y4m --scale bicubic", 2,
         "qzproc: --scale: bad value 'bicubic': must be one of bilinear or nearest"},
        {"unknown filter", "video {D}/clip.y4m -o {D}/out.y4m --filter grey,blur", 2,
         "qzproc: --filter: bad value 'grey,blur': must be names among grey,"},
        {"unknown position", "video {D}/clip.y4m -o {D}/out.y4m --watermark {D}/w.png --watermark-pos middle", 2,
         "qzproc: --watermark-pos: bad value 'middle': must be one of top-left,"},
        {"brightness out of range", "video {D}/clip.y4m -o {D}/out.y4m --brightness 300", 2,
         "qzproc: --brightness: bad value '300': must be a whole number from -255 to 255"},
        {"not a number", "video {D}/clip.y4m -o {D}/out.y4m --contrast ten", 2, "--contrast: bad value 'ten'"},
        {"boolean with a bad value", "video {D}/clip.y4m -o {D}/out.y4m --mirror=sideways", 2,
         "--mirror: bad value 'sideways': must be true or false"},
        {"size out of range", "video {D}/clip.y4m -o {D}/out.y4m --size 16385x10", 2,
         "--size: bad value '16385x10': must be WxH, each a whole number from 0 to 16384"},
        {"size with one side not set", "video {D}/clip.y4m -o {D}/out.y4m --size 0x10", 2, "width and height go together"},
        {"size without height", "video {D}/clip.y4m -o {D}/out.y4m --size 640", 2, "--size: bad value '640': must be WxH"},
        {"empty crop", "video {D}/clip.y4m -o {D}/out.y4m --crop 10,10,5,20", 2,
         "--crop: bad value '10,10,5,20': must be L,T,R,B"},
        {"crop with three numbers", "video {D}/clip.y4m -o {D}/out.y4m --crop 1,2,3", 2, "--crop: bad value '1,2,3'"},
        {"crop off the top left", "video {D}/clip.y4m -o {D}/out.y4m --crop -1,0,8,8", 2, "--crop: bad value '-1,0,8,8'"},
        {"width without height", "video {D}/clip.y4m -o {D}/out.y4m --width 32", 2, "width and height go together"},
        {"crop in both forms", "video {D}/clip.y4m -o {D}/out.y4m --crop 0,0,8,8 --crop-left 2", 2,
         "cannot be used together"},
        {"placement without watermark", "video {D}/clip.y4m -o {D}/out.y4m --watermark-pos top", 2,
         "need --watermark or --resource-watermark"},
        {"missing watermark", "video {D}/clip.y4m -o {D}/out.y4m --watermark {D}/none.png", 1,
         "cannot open '{D}/none.png'"},
        {"watermark not an image", "video {D}/clip.y4m -o {D}/out.y4m --watermark {D}/garbage.mkv", 1,
         "neither a PNG nor a BMP"},
        {"resource not Y41A", "video {D}/clip.y4m -o {D}/out.y4m --resource-watermark {D}/garbage.mkv", 1,
         "is not a Y41A watermark"},
        {"unknown output type", "video {D}/clip.y4m -o {D}/out.notavideo", 2, "unknown output type '{D}/out.notavideo'"},
        {"unknown snapshot type", "video {D}/clip.y4m --snapshot {D}/out.gif", 2, "unknown snapshot type"},
        {"output directory missing", "video {D}/clip.y4m -o {D}/no/out.y4m", 1,
         "cannot write '{D}/no/out.y4m': No such file"},
        {"output is a directory", "video {D}/clip.y4m -o {D}/dir.y4m", 1, "cannot write '{D}/dir.y4m': it is a directory"},
        {"truncated input", "video {D}/short.y4m -o {D}/out.y4m --snapshot {D}/out.bmp", 1,
         "'{D}/short.y4m' ends inside frame 2"},
        {"4:2:2 input", "video {D}/c422.y4m -o {D}/out.y4m", 1, "only 4:2:0 YUV4MPEG2 is supported"},
        {"snapshot past the end", "video {D}/clip.y4m --snapshot {D}/out.bmp --at 9", 1,
         "the input ends before frame 9 (it has 5 frames)"},
        {"snapshot after --frames", "video {D}/clip.y4m -o {D}/out.y4m --snapshot {D}/out.bmp --at 3 --frames 2", 2,
         "--frames 2 ends the run before frame 3"},
        {"png past the end", "video {D}/clip.y4m -o {D}/out.png --at 2.5s", 1, "before 2.5s"},
        {"audio channels", "audio {D}/clip.y4m -o {D}/out.wav --channels 3", 2,
         "qzproc: --channels: bad value '3': must be a whole number from 1 to 2"},
        {"audio without audio", "audio {D}/clip.y4m -o {D}/out.wav", 1, "has no audio stream"},
        {"audio output type", "audio {D}/clip.y4m -o {D}/out.mp3", 2, "use a .wav file"},
        {"demo option", "demo --fast", 2, "unknown option '--fast'"},
        {"demo into a file", "demo {D}/clip.y4m", 1, "'{D}/clip.y4m' is not a directory"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a file left by one case is blamed on that case and not on
        // those after it.
        const std::vector<std::string> before = dir.List();
        const qztools::RunResult r = RunQzproc(dir, Expand(c.args, dir.path()));
        EXPECT_EQ(r.status, c.status);
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // "starts with" test.
        EXPECT_EQ(r.err.rfind("qzproc: ", 0), 0u) << r.err;
        // Exactly one newline: none would mean an unfinished line, two a second message or a usage
        // text after the error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(Expand(c.message, dir.path())), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // This compares names, not contents. None of the outputs named in the table exists
        // beforehand except dir.y4m, so an output that was begun and not removed shows up as an
        // extra name.
        EXPECT_EQ(dir.List(), before) << "files were left behind";
    }
}

TEST_F(QzprocErrors, EveryCommandHasHelp) {
    // The empty entry asks for the help of qzproc itself. The others end in a space, which
    // separates the command from --help.
    for (const char* command : {"", "video ", "audio ", "info ", "demo ", "resource "}) {
        SCOPED_TRACE(command);
        const qztools::RunResult r = RunQzproc(dir, std::string(command) + "--help");
        EXPECT_EQ(r.status, 0);
        // The usage line has to repeat the command: "video " expects a start of "Usage: qzproc
        // video ", the empty entry just "Usage: qzproc ". Help was asked for, so it goes to
        // standard output with status 0 and standard error stays empty.
        EXPECT_EQ(r.out.rfind("Usage: qzproc " + std::string(command).substr(0, std::string(command).size()), 0), 0u)
            << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(QzprocErrors, InfoReportsDecoderAndProcessFormats) {
    // The crop is left, top, right, bottom, so 8,8,40,32 leaves 40 - 8 = 32 by 32 - 8 = 24. The
    // decoder's format must stay at the clip's 64x48, as cropping belongs to the process.
    const qztools::RunResult r = RunQzproc(dir, "info " + dir / "clip.y4m" + " --crop 8,8,40,32");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("decoder GetFormat 64x48"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("process GetFormat 32x24"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("5 frames"), std::string::npos) << r.out;
}

}  // namespace
