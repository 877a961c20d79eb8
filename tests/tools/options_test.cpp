// SPDX-License-Identifier: BSD-2-Clause
// qzproc's setting options are the hosts' table: every integer row taken at
// its edges and refused past them with the table's message, every row in the
// help, and a crop the frame cannot hold shown whole, with the hosts' warning.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/generate.h"
#include "media/image.h"
#include "media/wav.h"
#include "settings_table.h"
#include "tool_runner.h"

namespace {

using qzhost::SettingRow;
using qztools::RunQzproc;
using qztools::ScratchDir;

// Runs the built qzproc on small generated inputs and checks its exit status, output and messages
// against the hosts' settings table. SetUp writes a two-frame clip, a watermark and a WAV file
// into the test's scratch directory, and the tests name these files in shell command lines.
// QzprocRows picks the table rows to try, and Companions adds the options a row needs so that only
// the value under test can be at fault. The crop test compares its runs with one made without a
// crop.
class QzprocOptions : public ::testing::Test {
protected:
    void SetUp() override {
        qztools::WriteClip(dir / "clip.y4m", 2);
        const qzproc::RgbaImage wm = qzproc::MakeDemoWatermark(24, 8);
        FILE* f = std::fopen((dir / "wm.png").c_str(), "wb");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its inputs.
        ASSERT_NE(f, nullptr);
        std::string error;
        ASSERT_TRUE(qzproc::WritePngRgba(f, wm, &error)) << error;
        std::fclose(f);
        // A tenth of a second of stereo silence at 8000 Hz, for the audio rows.
        f = std::fopen((dir / "tone.wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        qzproc::WavWriter wav(f, 8000, 2);
        // 800 frames of two channels each; Write takes the count of samples, not of frames.
        const std::vector<int16_t> samples(1600, 0);
        ASSERT_TRUE(wav.Write(samples.data(), samples.size()));
        // Finish has to come before fclose, while the file is still open.
        ASSERT_TRUE(wav.Finish());
        std::fclose(f);
    }
    // Each test gets its own fixture object and so its own directory, which exists before SetUp
    // writes into it.
    ScratchDir dir;
};

// The text with every run of spaces and line breaks made one space.
std::string Collapsed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        // A space is dropped only when the output already ends in one, so "a \n  b" becomes "a b".
        // A run at the very start still leaves one space.
        if (!(space && !out.empty() && out.back() == ' ')) out += space ? ' ' : c;
    }
    return out;
}

std::vector<const SettingRow*> QzprocRows() {
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : qzhost::SettingRows())
        if ((row.hosts & qzhost::kHostQzproc) != 0) rows.push_back(&row);
    return rows;
}

// What a row needs beside it for a value v to stand alone.
std::string Companions(const SettingRow& row, int64_t v, const std::string& dir) {
    // A std::string, so that the comparisons below look at the text and not at the pointers.
    const std::string name = row.name;
    // A size needs both sides; 1 is a size, 0 is not set.
    if (name == "width") return " --height " + std::string(v > 0 ? "1" : "0");
    if (name == "height") return " --width " + std::string(v > 0 ? "1" : "0");
    // rfind from position 0 can match only at the start, so this asks whether the name begins with
    // the prefix. The quotes are for the shell that runs the command.
    if (name.rfind("watermark-", 0) == 0) return " --watermark '" + dir + "/wm.png'";
    return "";
}

TEST_F(QzprocOptions, EveryIntegerRowIsTakenAtItsEdgesAndRefusedPastThem) {
    int rows = 0;
    for (const SettingRow* row : QzprocRows()) {
        if (row->kind != qzhost::SettingKind::kInteger) continue;
        ++rows;
        const bool audio = row->group == qzhost::SettingGroup::kAudio;
        // The slash binds tighter than the plus, so the path is joined first and the quotes go
        // around it. Audio rows get the WAV file, the others the clip.
        const std::string input = "info '" + dir / (audio ? "tone.wav" : "clip.y4m") + "'";
        // Two values to be taken, then one just outside each end. A range of 0 to 10 would give 0,
        // 10, -1 and 11.
        for (const int64_t v : {row->min, row->max, row->min - 1, row->max + 1}) {
            const std::string option = std::string(" --") + row->name + " " + std::to_string(v);
            SCOPED_TRACE(option);
            const qztools::RunResult r = RunQzproc(dir, input + option + Companions(*row, v, dir.path()));
            if (v >= row->min && v <= row->max) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err.find("bad value"), std::string::npos) << r.err;
            } else {
                EXPECT_EQ(r.status, 2);
                const std::string message = qzhost::BadValueMessage(*row, std::to_string(v));
                // The whole of stderr is compared, so a second message, for example about a
                // companion option, would fail the test.
                EXPECT_EQ(r.err, "qzproc: --" + message + "\n");
                EXPECT_EQ(r.out, "");
            }
        }
    }
    // Without this the test would pass with nothing checked if the table gave no integer rows.
    EXPECT_GT(rows, 0);
}

TEST_F(QzprocOptions, TheHelpHasEveryRowAndEveryOwnSpelling) {
    const std::string video = RunQzproc(dir, "video --help").out, audio = RunQzproc(dir, "audio --help").out;
    const std::string info = RunQzproc(dir, "info --help").out;
    for (const SettingRow* row : QzprocRows()) {
        SCOPED_TRACE(row->name);
        // The line break and two spaces tie the match to the start of a help entry; a mention
        // inside another option's text does not count.
        const std::string line = std::string("\n  --") + row->name;
        const bool isAudio = row->group == qzhost::SettingGroup::kAudio;
        EXPECT_NE((isAudio ? audio : video).find(line), std::string::npos);
        // The added space ends the name, so a longer option that merely begins with it is not
        // mistaken for this row in the wrong help.
        EXPECT_EQ((isAudio ? video : audio).find(line + " "), std::string::npos);
        EXPECT_NE(info.find(line), std::string::npos);
        // The help text may be wrapped over several lines, while the row holds it as one string;
        // collapsing the spaces makes the two comparable.
        EXPECT_NE(Collapsed(info).find(row->help), std::string::npos);
    }
    for (int i = 0; i < qzhost::kSettingNameCount; ++i)
        EXPECT_NE(video.find(std::string("\n  ") + qzhost::kSettingNames[i].qzproc), std::string::npos)
            << qzhost::kSettingNames[i].qzproc;
    for (const char* own : {"\n  --rate N", "\n  --channels N"}) EXPECT_NE(audio.find(own), std::string::npos) << own;
    // The help fits a terminal.
    for (const std::string* text : {&video, &audio, &info}) {
        size_t start = 0;
        // The length leaves out the line break itself, so 80 characters pass and 81 fail.
        for (size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 80u) << text->substr(start, end - start);
    }
}

// As in the plugins: the whole frame, with one warning, and the run succeeds.
TEST_F(QzprocOptions, ACropTheFrameCannotHoldShowsTheWholeFrameWithAWarning) {
    const std::string clip = "'" + dir / "clip.y4m" + "'";
    // The reference has the same --size as the cropped runs below, so the crop option is the only
    // difference between them.
    ASSERT_EQ(RunQzproc(dir, "video " + clip + " -o '" + dir / "whole.y4m" + "' --size 32x24").status, 0);
    const std::string whole = qztest::ReadFile(dir / "whole.y4m");
    // The warning is held without the "qzproc: warning: " prefix. The cases pass the 64x48 frame
    // in different ways: 0 + 100 and 8 + 64 are wider than 64, 40 + 30 takes off more than the 64
    // there are, and 16384 more than the 48 rows.
    const struct {
        const char* options;
        const char* warning;
    } cases[] = {
        {"--crop 0,0,100,48", "crop 0,0,100,48 does not fit the 64x48 frame: the whole frame is shown"},
        {"--crop 8,0,64,49", "crop 8,0,64,49 does not fit the 64x48 frame: the whole frame is shown"},
        {"--crop-left 40 --crop-right 30",
         "crop-left 40, crop-top 0, crop-right 30, crop-bottom 0 leave nothing of the 64x48 frame: the whole frame is "
         "shown"},
        {"--crop-bottom 16384",
         "crop-left 0, crop-top 0, crop-right 0, crop-bottom 16384 leave nothing of the 64x48 frame: the whole frame "
         "is shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const qztools::RunResult r =
            RunQzproc(dir, "video " + clip + " -o '" + dir / "out.y4m" + "' --size 32x24 " + c.options);
        EXPECT_EQ(r.status, 0);
        // An exact match also shows that the warning comes once and not for each of the clip's two
        // frames.
        EXPECT_EQ(r.err, std::string("qzproc: warning: ") + c.warning + "\n");
        // Cutting the crop down to fit would not do: 8,0,64,49 would become 8,0,56,48 and give a
        // different picture.
        EXPECT_TRUE(qztest::ReadFile(dir / "out.y4m") == whole);
        const qztools::RunResult info = RunQzproc(dir, "info " + clip + " " + c.options);
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.err, std::string("qzproc: warning: ") + c.warning + "\n");
        // No --size is given here, so the size reported is that of the frame itself. The line
        // break in the search text keeps 64x480 from matching.
        EXPECT_NE(info.out.find("process GetFormat 64x48\n"), std::string::npos) << info.out;
    }
}

}  // namespace
