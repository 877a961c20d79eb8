// SPDX-License-Identifier: BSD-2-Clause
// Turned streams: qzproc follows a MOV file's display matrix as ffmpeg's own
// autorotation does, keeps the stored frames with --video-direction identity,
// and writes no display matrix of its own; the hosts' geometry follows the turn.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "host_settings.h"
#include "settings_table.h"
#include "tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

// The frames of a Y4M file, headers taken off, as ffmpeg's raw output holds them.
std::string Y4mFrames(const std::string& y4m) {
    std::string frames;
    size_t at = y4m.find('\n');
    if (at == std::string::npos) return frames;
    const size_t header = at + 1;
    int w = 0, h = 0;
    const std::string first = y4m.substr(0, header);
    const size_t wp = first.find(" W"), hp = first.find(" H");
    if (wp == std::string::npos || hp == std::string::npos) return frames;
    w = std::atoi(first.c_str() + wp + 2);
    h = std::atoi(first.c_str() + hp + 2);
    const size_t size = size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2);
    at = header;
    while (at < y4m.size()) {
        const size_t line = y4m.find('\n', at);
        if (line == std::string::npos) break;
        frames += y4m.substr(line + 1, size);
        at = line + 1 + size;
    }
    return frames;
}

class QzprocRotation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qztools::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed";
        // An even size in both orders, so that a turn that swaps the sides shows.
        ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i testsrc2=size=96x64:rate=5 -frames:v 3 -pix_fmt yuv420p "
                                         "-c:v mpeg4 -q:v 2 '" + dir / "in.mov" + "'"));
    }
    std::string Raw(const std::string& input, const std::string& options, const std::string& out) {
        EXPECT_TRUE(qztools::Ffmpeg(dir, options + " -i '" + input + "' -f rawvideo -pix_fmt yuv420p '" + dir / out + "'"));
        return qztest::ReadFile(dir / out);
    }
    std::string Qzproc(const std::string& input, const std::string& options, const std::string& out) {
        const qztools::RunResult r = RunQzproc(dir, "video '" + input + "' -o '" + dir / out + "' " + options);
        EXPECT_EQ(r.status, 0) << r.err;
        return qztest::ReadFile(dir / out);
    }
    ScratchDir dir;
};

TEST_F(QzprocRotation, FollowsTheDisplayMatrixAsFfmpegDoes) {
    for (const char* angle : {"90", "180", "270"}) {
        SCOPED_TRACE(std::string("rotate=") + angle);
        const std::string turned = dir / (std::string("r") + angle + ".mov");
        ASSERT_TRUE(qztools::Ffmpeg(dir, "-i '" + dir / "in.mov" + "' -c copy -metadata:s:v rotate=" + angle + " '" +
                                             turned + "'"));
        const std::string autorotated = Raw(turned, "", "auto.yuv");
        const std::string stored = Raw(turned, "-noautorotate", "stored.yuv");
        ASSERT_FALSE(autorotated.empty());
        ASSERT_NE(autorotated, stored);
        const std::string y4m = Qzproc(turned, "", "auto.y4m");
        const bool swaps = std::string(angle) != "180";
        EXPECT_EQ(y4m.compare(0, 18, swaps ? "YUV4MPEG2 W64 H96 " : "YUV4MPEG2 W96 H64 "), 0) << y4m.substr(0, 40);
        EXPECT_TRUE(Y4mFrames(y4m) == autorotated);
        EXPECT_TRUE(Y4mFrames(Qzproc(turned, "--video-direction auto", "auto2.y4m")) == autorotated);
        EXPECT_TRUE(Y4mFrames(Qzproc(turned, "--video-direction identity", "stored.y4m")) == stored);
    }
}

TEST_F(QzprocRotation, WritesNoDisplayMatrix) {
    const std::string turned = dir / "r90.mov";
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-i '" + dir / "in.mov" + "' -c copy -metadata:s:v rotate=90 '" + turned + "'"));
    for (const char* direction : {"auto", "identity"}) {
        SCOPED_TRACE(direction);
        const std::string out = dir / (std::string("out-") + direction + ".mov");
        const qztools::RunResult r =
            RunQzproc(dir, "video '" + turned + "' -o '" + out + "' --video-direction " + direction);
        ASSERT_EQ(r.status, 0) << r.err;
        // What qzproc wrote is what a player shows: ffmpeg's autorotation leaves it as it is.
        EXPECT_EQ(Raw(out, "", "a.yuv"), Raw(out, "-noautorotate", "b.yuv"));
    }
}

// The hosts' geometry after a turn: the output size, the crop in the turned
// frame's coordinates, and pointer positions back through the turn.
TEST(HostTurn, OutputSizeCropAndPointersFollowTheTurn) {
    const struct {
        int direction;
        int outW, outH;
        double x, y;    // a point of the 40x30 output without crop
        double sx, sy;  // where it lies in the 30x40 frame as delivered
    } cases[] = {
        {QZX_ORIENTATION_90R, 40, 30, 10, 5, 5, 30},   {QZX_ORIENTATION_90L, 40, 30, 10, 5, 25, 10},
        {QZX_ORIENTATION_UL_LR, 40, 30, 10, 5, 5, 10}, {QZX_ORIENTATION_UR_LL, 40, 30, 10, 5, 25, 30},
        {QZX_ORIENTATION_180, 30, 40, 10, 5, 20, 35},  {QZX_ORIENTATION_HORIZ, 30, 40, 10, 5, 20, 5},
        {QZX_ORIENTATION_VERT, 30, 40, 10, 5, 10, 35}, {QZX_ORIENTATION_IDENTITY, 30, 40, 10, 5, 10, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        qzhost::Settings s;
        s.videoDirection = c.direction;
        int w = 0, h = 0;
        qzhost::OutputSize(s, 30, 40, &w, &h);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
        double x = c.x, y = c.y;
        ASSERT_TRUE(qzhost::MapToSource(s, 30, 40, 1, 1, &x, &y));
        EXPECT_NEAR(x, c.sx, 1e-9);
        EXPECT_NEAR(y, c.sy, 1e-9);
        // A crop of the turned frame: 4 off its left edge.
        s.cropLeft = 4;
        qzhost::OutputSize(s, 30, 40, &w, &h);
        EXPECT_EQ(w, c.outW - 4);
        EXPECT_EQ(h, c.outH);
        EXPECT_TRUE(qzhost::SettingProblems(s, 30, 40).empty());
    }
    // Auto follows the stream; anything set wins over it.
    qzhost::Settings s;
    s.streamDirection = QZX_ORIENTATION_90L;
    EXPECT_EQ(qzhost::AppliedDirection(s), QZX_ORIENTATION_90L);
    EXPECT_FALSE(qzhost::IsIdle(s));
    s.videoDirection = QZX_ORIENTATION_IDENTITY;
    EXPECT_EQ(qzhost::AppliedDirection(s), QZX_ORIENTATION_IDENTITY);
    EXPECT_TRUE(qzhost::IsIdle(s));
}

// The process a host builds turns the frames as the library does, with hue and gamma on the same object.
TEST(HostTurn, HostProcessTurnsAndAdjustsOnOneObject) {
    const int w = 5, h = 3;
    uint8_t y[w * h], u[3 * 2], v[3 * 2];
    for (int i = 0; i < w * h; ++i) y[i] = uint8_t(20 + 13 * i);
    for (int i = 0; i < 6; ++i) u[i] = uint8_t(100 + 7 * i), v[i] = uint8_t(160 - 9 * i);
    qzhost::StridedFrame in;
    in.width = w;
    in.height = h;
    in.y = {y, w};
    in.u = {u, 3};
    in.v = {v, 3};
    qzhost::Settings s;
    s.streamDirection = QZX_ORIENTATION_90R;
    qzhost::HostProcess host([](const std::string& line) { ADD_FAILURE() << line; });
    host.Configure(s);
    const YV12Picture* out = host.Process(in);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->header.biWidth, h);
    ASSERT_EQ(out->header.biHeight, w);
    const uint8_t* ty = reinterpret_cast<const uint8_t*>(out) + 40;
    // 90 degrees clockwise: output (row r, column c) is input (h - 1 - c, r).
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < h; ++c) EXPECT_EQ(ty[r * h + c], y[(h - 1 - c) * w + r]) << r << "," << c;
    VideoDecoder* process = host.process();
    s.hue = 90;
    s.gamma = 200;
    host.Configure(s);
    out = host.Process(in);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(host.process(), process) << "hue and gamma need no new process object";
    ty = reinterpret_cast<const uint8_t*>(out) + 40;
    const int expected = int(std::lround(255 * std::pow(y[(h - 1) * w] / 255.0, 0.5)));
    EXPECT_NEAR(ty[0], expected, 1);
}

// Gamma is a decimal row held in hundredths: the text, numbers and back.
TEST(HostTurn, GammaRowParsesChecksAndFormatsDecimals) {
    const qzhost::SettingRow* row = qzhost::FindSetting("gamma");
    ASSERT_NE(row, nullptr);
    const struct {
        const char* text;
        bool ok;
        int hundredths;
    } cases[] = {{"1", true, 100},      {"0.01", true, 1},   {"10", true, 1000}, {"2.5", true, 250},
                 {"1e0", true, 100},    {"0.005", false, 0}, {"10.01", false, 0}, {"0", false, 0},
                 {"-1", false, 0},      {"nan", false, 0},   {"inf", false, 0},  {"0x1p0", false, 0},
                 {"1,5", false, 0},     {"", false, 0},      {".", false, 0},    {"1.5x", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        qzhost::SettingValue value;
        std::string error;
        EXPECT_EQ(qzhost::ParseSettingValue(*row, c.text, &value, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, std::string("gamma: bad value '") + c.text + "': must be a number from 0.01 to 10");
            continue;
        }
        qzhost::Settings s;
        qzhost::PutSetting(*row, value, &s, nullptr);
        EXPECT_EQ(s.gamma, c.hundredths);
        const qzhost::SettingValue back = qzhost::GetSetting(*row, s, qzhost::AudioSettings());
        EXPECT_EQ(qzhost::FormatSettingValue(*row, back), qzhost::FormatSettingValue(*row, value));
    }
    std::string error;
    EXPECT_TRUE(qzhost::CheckNumber(*row, 2.25, &error));
    EXPECT_FALSE(qzhost::CheckNumber(*row, 10.5, &error));
    EXPECT_EQ(error, "gamma: bad value '10.5': must be a number from 0.01 to 10");
    EXPECT_TRUE(qzhost::CheckInteger(*row, 3, &error));
    EXPECT_FALSE(qzhost::CheckInteger(*row, 11, &error));
    EXPECT_EQ(qzhost::FormatSettingValue(*row, qzhost::DefaultValue(*row)), "1");
}

TEST(HostTurn, DirectionNamesTakeGStreamersOtherSpellings) {
    const qzhost::SettingRow* row = qzhost::FindSetting("video-direction");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(qzhost::DefaultValue(*row).integer, qzhost::kDirectionAuto);
    const struct {
        const char* text;
        int value;
    } cases[] = {{"identity", 0},        {"rotate-0", 0},         {"90r", 1},
                 {"rotate-90", 1},       {"clockwise", 1},        {"180", 2},
                 {"rotate-180", 2},      {"90l", 3},              {"rotate-270", 3},
                 {"counterclockwise", 3}, {"horizontal-flip", 4}, {"vertical-flip", 5},
                 {"upper-left-diagonal", 6}, {"UR-LL", 7},        {"upper-right-diagonal", 7},
                 {"auto", 8},            {"automatic", 8},        {"custom", -1},
                 {"none", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        qzhost::SettingValue value;
        EXPECT_EQ(qzhost::ParseSettingValue(*row, c.text, &value, nullptr), c.value >= 0);
        if (c.value >= 0) {
            EXPECT_EQ(value.integer, c.value);
        }
    }
    // The aspect's "none" is not taken over by the directions' spellings.
    EXPECT_EQ(qzhost::LookupNick(qzhost::kAspects, qzhost::kAspectCount, "none"), QZ_ASPECT_NONE);
}

}  // namespace
