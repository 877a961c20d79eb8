// SPDX-License-Identifier: BSD-2-Clause
// qzvideoprocess takes the colours as the caps say: a watermark drawn into a
// stream of any colorimetry reads back as its own RGB through videoconvert,
// and a snapshot shows the frame as videoconvert does.
#include <gst/check/gstharness.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gst_support.h"
#include "media/image.h"

namespace {

using namespace qzgsttest;

// The caps' colorimetry and what the hosts call it.
struct CapsCase {
    const char* name;
    const char* colorimetry;
};

const CapsCase kCaps[] = {
    {"Bt709", "bt709"},
    {"Bt601", "bt601"},
    {"Bt601Full", "1:4:0:0"},  // range 0-255, BT.601 matrix
};

void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.colorimetry; }

class GstVideoColorimetry : public testing::TestWithParam<CapsCase> {};

std::string Caps(const char* colorimetry, int w, int h) {
    return "video/x-raw,format=I420,width=" + std::to_string(w) + ",height=" + std::to_string(h) +
           ",framerate=25/1,colorimetry=" + colorimetry;
}

// Eight pure colours side by side, 16x16 each: whole chroma blocks of one colour.
const uint8_t kColours[8][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                {0, 0, 255}, {0, 255, 255},   {255, 0, 255}, {255, 255, 0}};
constexpr int kBlock = 16, kLogoW = 8 * kBlock, kLogoH = kBlock;

void WriteColoursPng(const std::string& path) {
    qzproc::RgbaImage image;
    image.width = kLogoW;
    image.height = kLogoH;
    for (int y = 0; y < kLogoH; ++y)
        for (int x = 0; x < kLogoW; ++x) {
            const uint8_t* c = kColours[x / kBlock];
            const uint8_t px[4] = {c[0], c[1], c[2], 255};
            image.pixels.insert(image.pixels.end(), px, px + 4);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string error;
    EXPECT_TRUE(qzproc::WritePngRgba(f, image, &error)) << error;
    std::fclose(f);
}

TEST_P(GstVideoColorimetry, WatermarkReadsBackAsItsOwnColours) {
    TempDir dir;
    WriteColoursPng(dir / "colours.png");
    // The logo at its own size covers the whole frame; videoconvert reads it back with the caps' colorimetry.
    const std::string error =
        RunPipeline("videotestsrc pattern=black num-buffers=1 ! " + Caps(GetParam().colorimetry, kLogoW, kLogoH) +
                    " ! qzvideoprocess watermark=" + dir / "colours.png" +
                    " ! videoconvert ! video/x-raw,format=RGB ! filesink location=" + dir / "out.rgb");
    ASSERT_EQ(error, "");
    const std::string rgb = ReadFile(dir / "out.rgb");
    const int stride = (kLogoW * 3 + 3) & ~3;  // GStreamer's RGB rows are 4-byte aligned
    ASSERT_EQ(rgb.size(), size_t(stride * kLogoH));
    for (int i = 0; i < 8; ++i) {
        const int x = i * kBlock + kBlock / 2, y = kLogoH / 2;
        for (int c = 0; c < 3; ++c) {
            const int got = static_cast<uint8_t>(rgb[size_t(y * stride + x * 3 + c)]);
            EXPECT_NEAR(got, kColours[i][c], 6) << "colour " << i << " component " << c;
        }
    }
}

// The RGB of a 24-bit bottom-up BMP, top row first, tightly packed.
std::string BmpRgb(const std::string& bmp, int* w, int* h) {
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return std::string();
    int32_t offset, width, height;
    uint16_t bits;
    std::memcpy(&offset, bmp.data() + 10, 4);
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    std::memcpy(&bits, bmp.data() + 28, 2);
    if (bits != 24 || width <= 0 || height == 0) return std::string();
    const int rows = std::abs(height), stride = (width * 3 + 3) & ~3;
    if (bmp.size() < size_t(offset) + size_t(stride) * rows) return std::string();
    std::string rgb(size_t(width) * rows * 3, '\0');
    for (int r = 0; r < rows; ++r) {
        const char* row = bmp.data() + offset + size_t(height > 0 ? rows - 1 - r : r) * stride;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) rgb[(size_t(r) * width + x) * 3 + c] = row[x * 3 + 2 - c];
    }
    *w = width;
    *h = rows;
    return rgb;
}

TEST_P(GstVideoColorimetry, SnapshotOfBarsIsWhatVideoconvertShows) {
    TempDir dir;
    constexpr int kW = 320, kH = 240;
    const std::string caps = Caps(GetParam().colorimetry, kW, kH);
    // videoconvert without chroma resampling takes the nearest chroma sample, as the library does.
    ASSERT_EQ(RunPipeline("videotestsrc pattern=smpte num-buffers=1 ! " + caps +
                          " ! videoconvert chroma-mode=none ! video/x-raw,format=RGB ! filesink location=" +
                          dir / "ref.rgb"),
              "");
    GstHarness* h = gst_harness_new("qzvideoprocess");
    gst_harness_add_src_parse(h, ("videotestsrc pattern=smpte ! capsfilter caps=\"" + caps + "\"").c_str(), FALSE);
    ASSERT_EQ(gst_harness_push_from_src(h), GST_FLOW_OK);
    gst_buffer_unref(gst_harness_pull(h));
    gboolean ok = FALSE;
    g_signal_emit_by_name(h->element, "snapshot", (dir / "shot.bmp").c_str(), &ok);
    gst_harness_teardown(h);
    ASSERT_TRUE(ok);
    int w = 0, ht = 0;
    const std::string shot = BmpRgb(ReadFile(dir / "shot.bmp"), &w, &ht);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(ht, kH);
    const std::string ref = ReadFile(dir / "ref.rgb");
    const int stride = kW * 3;  // 960: already 4-byte aligned
    ASSERT_EQ(ref.size(), size_t(stride * kH));
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < shot.size(); ++i) {
        const int d = std::abs(int(static_cast<uint8_t>(shot[i])) - int(static_cast<uint8_t>(ref[i])));
        worst = std::max(worst, d);
        sum += d;
    }
    EXPECT_LE(worst, 6);
    EXPECT_LE(sum / double(shot.size()), 1.5);
}

// GStreamer guesses a colorimetry by size where the caps say none: a picture
// scaled from HD to SD keeps the HD frames' BT.709 explicitly.
TEST(GstVideoColorimetryCaps, OutputKeepsTheInputsColorimetryAtAnotherSize) {
    GstHarness* h = gst_harness_new("qzvideoprocess");
    g_object_set(h->element, "width", 320, "height", 180, nullptr);
    gst_harness_set_src_caps_str(h, "video/x-raw,format=I420,width=1280,height=720,framerate=25/1");
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, 1280, 720));
    GstBuffer* in = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    gst_buffer_memset(in, 0, 128, GST_VIDEO_INFO_SIZE(&info));
    ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
    gst_buffer_unref(gst_harness_pull(h));
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    ASSERT_NE(caps, nullptr);
    GstVideoInfo out;
    ASSERT_TRUE(gst_video_info_from_caps(&out, caps));
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&out), 320);
    EXPECT_EQ(out.colorimetry.matrix, GST_VIDEO_COLOR_MATRIX_BT709);
    EXPECT_EQ(out.colorimetry.range, GST_VIDEO_COLOR_RANGE_16_235);
    gst_caps_unref(caps);
    gst_harness_teardown(h);
}

INSTANTIATE_TEST_SUITE_P(, GstVideoColorimetry, testing::ValuesIn(kCaps),
                         [](const testing::TestParamInfo<CapsCase>& i) { return std::string(i.param.name); });

}  // namespace
