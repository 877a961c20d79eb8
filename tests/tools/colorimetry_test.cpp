// SPDX-License-Identifier: BSD-2-Clause
// qzproc takes the colours as the file says (or as players guess for files
// that say nothing), tags its outputs so, and writes its PNG frames with that
// matrix; ffmpeg reading the outputs back sees the source's colours.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "media/image.h"
#include "tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

constexpr int kColour[3] = {192, 32, 64};  // 0xC02040

struct ClipCase {
    const char* name;
    const char* size;
    const char* encode;  // how ffmpeg codes and tags the colour
    const char* options;  // qzproc's
    const char* space;    // the output's tags, as ffprobe names them
    const char* range;
};

const ClipCase kClips[] = {
    {"Bt709", "320x240", "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 -color_range tv",
     "", "bt709", "tv"},
    {"Bt601Full", "320x240",
     "-vf scale=out_color_matrix=bt601:out_range=pc,format=yuv420p -colorspace smpte170m -color_range pc", "",
     "smpte170m", "pc"},
    {"Bt2020", "320x240",
     "-vf scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p -colorspace bt2020nc -color_range tv", "",
     "bt2020nc", "tv"},
    // Nothing said: HD is taken as BT.709, as players take it.
    {"UntaggedHd", "1280x720", "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "", "bt709", "tv"},
    {"UntaggedSd", "320x240", "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p", "", "smpte170m", "tv"},
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class QzprocColorimetry : public testing::TestWithParam<ClipCase> {};

std::string Ffprobe() {
    std::string path = QZ_FFMPEG_PROGRAM;
    const size_t at = path.rfind("ffmpeg");
    if (at != std::string::npos) path.replace(at, 6, "ffprobe");
    return path;
}

// The first frame of path as RGB, converted by ffmpeg (by the file's own tags), centre pixel.
bool CentreRgb(const ScratchDir& dir, const std::string& path, int w, int h, int rgb[3]) {
    const std::string raw = dir / "centre.rgb";
    if (!qztools::Ffmpeg(dir, "-i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'")) return false;
    const std::string bytes = qztest::ReadFile(raw);
    const size_t at = (size_t(h / 2) * w + w / 2) * 3;
    if (bytes.size() != size_t(w) * h * 3) return false;
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(bytes[at + c]);
    return true;
}

TEST_P(QzprocColorimetry, OutputsCarryTheStreamsColours) {
    QZ_REQUIRE_FFMPEG();
    const ClipCase& c = GetParam();
    ScratchDir dir;
    ASSERT_TRUE(qztools::Ffmpeg(dir, std::string("-f lavfi -i color=c=0xC02040:s=") + c.size + ":r=10 -frames:v 2 " +
                                         c.encode + " -c:v ffv1 '" + dir / "clip.mkv" + "'"));
    const int w = std::atoi(c.size), h = std::atoi(std::string(c.size).substr(std::string(c.size).find('x') + 1).c_str());
    // The PNG frame, converted back with the stream's matrix and range.
    ASSERT_EQ(RunQzproc(dir, "video '" + dir / "clip.mkv" + "' -o '" + dir / "frame.png" + "' --quiet " + c.options).status, 0);
    int rgb[3];
    ASSERT_TRUE(CentreRgb(dir, dir / "frame.png", w, h, rgb));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], kColour[i], 6) << "PNG component " << i;
    // A container: tagged, so that ffmpeg reads the colour back.
    ASSERT_EQ(RunQzproc(dir, "video '" + dir / "clip.mkv" + "' -o '" + dir / "out.mkv" + "' --quiet " + c.options).status, 0);
    const qztools::RunResult probe = qztools::RunShell(
        dir, "'" + Ffprobe() + "' -v error -show_entries stream=color_space,color_range -of compact '" + dir / "out.mkv" + "'");
    EXPECT_NE(probe.out.find(std::string("color_range=") + c.range), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find(std::string("color_space=") + c.space), std::string::npos) << probe.out;
    ASSERT_TRUE(CentreRgb(dir, dir / "out.mkv", w, h, rgb));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], kColour[i], 6) << "container component " << i;
    // Y4M says the range.
    ASSERT_EQ(RunQzproc(dir, "video '" + dir / "clip.mkv" + "' -o '" + dir / "out.y4m" + "' --quiet " + c.options).status, 0);
    const std::string y4m = qztest::ReadFile(dir / "out.y4m");
    const std::string tag = std::string("XCOLORRANGE=") + (std::string(c.range) == "pc" ? "FULL" : "LIMITED");
    EXPECT_NE(y4m.substr(0, y4m.find('\n')).find(tag), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(, QzprocColorimetry, testing::ValuesIn(kClips),
                         [](const testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

// A watermark's RGB goes into the frames with the stream's matrix: read back
// by the output's tags it is the watermark's colour. A colorimetry set wins
// over the stream's, in the frames and in the tags.
TEST(QzprocColorimetryWatermark, IsCodedWithTheStreamsMatrix) {
    QZ_REQUIRE_FFMPEG();
    ScratchDir dir;
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i color=c=gray:s=1280x720:r=10 -frames:v 1 "
                                     "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 "
                                     "-color_range tv -c:v ffv1 '" + dir / "clip.mkv" + "'"));
    qzproc::RgbaImage logo;
    logo.width = 64;
    logo.height = 32;
    for (int i = 0; i < 64 * 32; ++i) logo.pixels.insert(logo.pixels.end(), {40, 200, 90, 255});
    FILE* f = std::fopen((dir / "logo.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string error;
    ASSERT_TRUE(qzproc::WritePngRgba(f, logo, &error)) << error;
    std::fclose(f);
    const int expected[3] = {40, 200, 90};
    for (const char* colorimetry : {"auto", "bt601-full"}) {
        SCOPED_TRACE(colorimetry);
        ASSERT_EQ(RunQzproc(dir, "video '" + dir / "clip.mkv" + "' -o '" + dir / "out.mkv" + "' --quiet --watermark '" +
                                     dir / "logo.png" + "' --colorimetry " + colorimetry)
                      .status,
                  0);
        int rgb[3];
        ASSERT_TRUE(CentreRgb(dir, dir / "out.mkv", 1280, 720, rgb));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], expected[i], 6) << "component " << i;
    }
}

}  // namespace
