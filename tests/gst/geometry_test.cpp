// SPDX-License-Identifier: BSD-2-Clause
// The picture's geometry as GStreamer sees it: the display aspect of
// non-square pixels, sizes fixed downstream, pointer positions sent
// upstream, and standard output left to the stream.
#include <gst/check/gstharness.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cmath>

#include "gst_support.h"

namespace {

using namespace qzgsttest;
using qzhost::Settings;

// Fills a new buffer from a linear congruential generator, so the same seed gives the same bytes
// in every run. The shift keeps the top 7 bits, 0 to 127, so the samples lie between 40 and 167
// and cannot equal the 16 that the bar counters below look for. The caller owns the buffer;
// pushing it into a harness gives that ownership away.
GstBuffer* Noise(gsize size, uint32_t seed) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Luma away from black, so that a black row is a bar.
    for (gsize i = 0; i < map.size; ++i) map.data[i] = uint8_t(40 + ((seed = seed * 1664525u + 1013904223u) >> 25));
    gst_buffer_unmap(buffer, &map);
    return buffer;
}

// Rows of the luma plane that are all black, counted from the top.
int BlackRowsOnTop(const GstVideoFrame* f) {
    // Component 0 of the mapped I420 frame is luma, where 16 is black in limited range. Chroma is
    // not looked at.
    const auto* y = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(f, 0));
    // The stride can be larger than the width, so rows are stepped by stride while only the
    // visible width is compared.
    const int stride = GST_VIDEO_FRAME_COMP_STRIDE(f, 0);
    int rows = 0;
    for (; rows < GST_VIDEO_FRAME_HEIGHT(f); ++rows)
        for (int x = 0; x < GST_VIDEO_FRAME_WIDTH(f); ++x)
            if (y[size_t(rows) * stride + x] != 16) return rows;
    // Reached when no sample differs from 16: a wholly black frame counts as all its rows, not as
    // zero.
    return rows;
}
// The same scan turned by 90 degrees: columns on the outside, rows inside, ending at the first
// column with a sample other than 16. A wholly black frame gives its full width.
int BlackColumnsOnLeft(const GstVideoFrame* f) {
    const auto* y = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(f, 0));
    const int stride = GST_VIDEO_FRAME_COMP_STRIDE(f, 0);
    int cols = 0;
    for (; cols < GST_VIDEO_FRAME_WIDTH(f); ++cols)
        for (int r = 0; r < GST_VIDEO_FRAME_HEIGHT(f); ++r)
            if (y[size_t(r) * stride + cols] != 16) return cols;
    return cols;
}

// One input shape, the element's properties and the output expected. The bars are counted at the
// top and on the left; the opposite sides are covered by the comparison with the reference frame.
struct AspectCase {
    const char* name;
    int w, h, parN, parD;
    const char* properties;
    int outW, outH;
    int barRows, barColumns;  // black rows on top, black columns on the left
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name << ": " << c.properties; }

// The shape on screen is w * parN : h * parD. For 720x576 at 64/45 that is 46080:25920, or 16:9.
// For 720x480 at 32/27 it is 16:9 too, so 640 columns need 360 rows and (480 - 360) / 2 = 60 are
// black on top. With square pixels 720x576 is 5:4, so 480 rows need 600 columns and 20 are left on
// each side.
const AspectCase kAspects[] = {
    // 16:9 PAL on a 16:9 output: no bars (900x720 pillarboxed when pixels were taken as square).
    {"Pal16x9Into720p", 720, 576, 64, 45, "width=1280 height=720 aspect=source", 1280, 720, 0, 0},
    // 16:9 NTSC into 4:3: 360 picture rows, as videoconvertscale add-borders gives.
    {"Ntsc16x9Into4x3", 720, 480, 32, 27, "width=640 height=480 aspect=source", 640, 480, 60, 0},
    // Fill cuts by the shape on screen: no bars either way.
    {"FillByDisplayShape", 720, 576, 64, 45, "width=640 height=480 aspect=fill", 640, 480, 0, 0},
    // 16:9 does not depend on the source's shape.
    {"SixteenNineAsBefore", 720, 576, 64, 45, "width=640 height=480 aspect=16-9", 640, 480, 60, 0},
    // Square pixels: the defined placement, (20, 0, 620, 480).
    {"SquareAsDefined", 720, 576, 1, 1, "width=640 height=480 aspect=source", 640, 480, 0, 20},
};

class GstDisplayAspect : public testing::TestWithParam<AspectCase> {};

// Checks the placement twice: the bars against numbers worked out by hand in the table, and the
// whole frame against the library's own output. The first would catch an error that the element
// and the library share.
TEST_P(GstDisplayAspect, PlacesThePictureByItsShapeOnScreen) {
    const AspectCase& c = GetParam();
    GstHarness* h = gst_harness_new("qzvideoprocess");
    SetProperties(h->element, c.properties);
    GstVideoInfo in;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_I420, guint(c.w), guint(c.h));
    // The pixel aspect travels two ways from here: through the caps to the element, and through
    // the mapped frame's info to the reference.
    GST_VIDEO_INFO_PAR_N(&in) = c.parN;
    GST_VIDEO_INFO_PAR_D(&in) = c.parD;
    GST_VIDEO_INFO_FPS_N(&in) = 25;
    GstCaps* caps = gst_video_info_to_caps(&in);
    // The harness takes over the caps, so they are not released here.
    gst_harness_set_src_caps(h, caps);
    GstBuffer* buffer = Noise(in.size, 3);
    GstVideoFrame frame;
    ASSERT_TRUE(gst_video_frame_map(&frame, &in, buffer, GST_MAP_READ));
    Settings s;
    // The reference is the library with the same settings and the frame's pixel aspect.
    GstElement* probe = gst_element_factory_make("qzvideoprocess", nullptr);
    // A second element parses the same property string, so the reference gets the numeric values
    // without a parser of its own in the test.
    SetProperties(probe, c.properties);
    // These three settings are all that reach the reference. A table entry that uses another
    // property needs it read here as well, or the two pictures will differ.
    g_object_get(probe, "width", &s.width, "height", &s.height, "aspect", &s.aspect, nullptr);
    gst_object_unref(probe);
    // The reference has to be made before the push, which gives the input buffer away. The result
    // is a separate vector, so the frame can be unmapped straight after.
    const std::vector<uint8_t> reference = ReferenceFrame(s, &frame);
    gst_video_frame_unmap(&frame);
    ASSERT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    GstVideoInfo info;
    // The output is mapped with the caps negotiated on the harness's sink pad, as its size and
    // pixel aspect differ from those of the input.
    GstCaps* outCaps = gst_pad_get_current_caps(h->sinkpad);
    ASSERT_TRUE(gst_video_info_from_caps(&info, outCaps));
    gst_caps_unref(outCaps);
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&info), c.outW);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), c.outH);
    EXPECT_EQ(GST_VIDEO_INFO_PAR_N(&info), 1) << "a target has square pixels";
    ASSERT_TRUE(gst_video_frame_map(&frame, &info, out, GST_MAP_READ));
    EXPECT_EQ(BlackRowsOnTop(&frame), c.barRows);
    EXPECT_EQ(BlackColumnsOnLeft(&frame), c.barColumns);
    EXPECT_EQ(CompareFrame(reference, &frame), "");
    gst_video_frame_unmap(&frame);
    gst_buffer_unref(out);
    gst_harness_teardown(h);
}

// The last argument makes the case name part of the test name, so names in the table must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(, GstDisplayAspect, testing::ValuesIn(kAspects),
                         [](const testing::TestParamInfo<AspectCase>& i) { return std::string(i.param.name); });

// The expected pixel aspect is the source's shape on screen divided by the output's w:h. For
// 640x480 with square pixels sent out as 320x480 it is (4/3) / (2/3) = 2/1. With 160 cropped from
// both sides, 320x480 is shown, a shape of 2:3; at 160x480 that again gives (2/3) / (1/3) = 2/1.
struct FixateCase {
    const char* name;
    const char* input;       // caps after videotestsrc
    const char* properties;  // qzvideoprocess
    const char* output;      // the capsfilter after it
    int w, h, parN, parD;    // what is negotiated
};

void PrintTo(const FixateCase& c, std::ostream* os) { *os << c.name; }

// As videoconvertscale fixes them: the display shape stays.
const FixateCase kFixations[] = {
    {"WidthOnlyKeepsHeightAndShape", "width=640,height=480", "", "width=320", 320, 480, 2, 1},
    {"HeightOnlyKeepsWidthAndShape", "width=640,height=480", "", "height=240", 640, 240, 1, 2},
    {"BothGivenThePixelAspectFollows", "width=640,height=480", "", "width=320,height=320", 320, 320, 4, 3},
    {"WidthWithSquarePixelsGivesTheHeight", "width=640,height=480", "", "width=320,pixel-aspect-ratio=1/1", 320,
     240, 1, 1},
    {"TheCropIsWhatIsShown", "width=640,height=480", "crop-left=160 crop-right=160", "width=160", 160, 480, 2, 1},
    {"NothingFixedKeepsTheSource", "width=640,height=480,pixel-aspect-ratio=4/3", "brightness=1", "", 640, 480, 4,
     3},
    {"ATargetIsSquare", "width=640,height=480,pixel-aspect-ratio=4/3", "width=200 height=100", "", 200, 100, 1, 1},
};

class GstFixation : public testing::TestWithParam<FixateCase> {};

// Builds a real pipeline instead of a harness, so that the capsfilter after the element takes part
// in the negotiation, then reads the caps that arrived at the sink.
TEST_P(GstFixation, KeepsTheDisplayShape) {
    const FixateCase& c = GetParam();
    // The comma is added only when the case restricts the output; an empty entry leaves a plain
    // video/x-raw filter that fixes nothing.
    const std::string line = std::string("videotestsrc num-buffers=1 ! video/x-raw,format=I420,") + c.input +
                             " ! qzvideoprocess " + c.properties + " ! video/x-raw" +
                             (*c.output ? std::string(",") + c.output : "") + " ! fakesink name=sink";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
    ASSERT_EQ(error, nullptr) << line;
    // PAUSED is enough: the sink prerolls on the one buffer, and by then its caps are settled.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // The change to PAUSED completes asynchronously. Waiting for it makes sure the pad has caps
    // below, and the 30 seconds keep a stalled pipeline from hanging the test.
    ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 30 * GST_SECOND), GST_STATE_CHANGE_SUCCESS) << line;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    GstCaps* caps = gst_pad_get_current_caps(pad);
    ASSERT_NE(caps, nullptr);
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&info), c.w);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), c.h);
    EXPECT_EQ(GST_VIDEO_INFO_PAR_N(&info), c.parN);
    EXPECT_EQ(GST_VIDEO_INFO_PAR_D(&info), c.parD);
    gst_caps_unref(caps);
    gst_object_unref(pad);
    gst_object_unref(sink);
    // Elements have to be back in the NULL state before their last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

INSTANTIATE_TEST_SUITE_P(, GstFixation, testing::ValuesIn(kFixations),
                         [](const testing::TestParamInfo<FixateCase>& i) { return std::string(i.param.name); });

struct PointCase {
    const char* name;
    const char* properties;
    double x, y;    // on the output
    double ux, uy;  // where upstream gets it, on the 320x240 input
};

void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name << ": " << c.properties; }

// Positions are continuous, so a mirrored x is 320 - 10 = 310, not 309. In Letterbox the picture
// is 480 wide from x = 80, so 320 maps to (320 - 80) * 320 / 480 = 160. In AllAtOnce the turn is
// undone first, (300, 40) becoming (180, 200); less the bar of 120 that is x = 60, and the 40
// cropped on the left make it 100.
const PointCase kPoints[] = {
    {"Untouched", "brightness=1", 10, 20, 10, 20},
    {"Mirror", "mirror=true", 10, 20, 310, 20},
    {"Flip", "flip=true", 10, 20, 10, 220},
    {"Crop", "crop-left=40 crop-top=30", 10, 20, 50, 50},
    {"Scale", "width=640 height=480", 100, 50, 50, 25},
    // 4:3 into 640x360 with the source's shape: the picture at (80, 0, 560, 360).
    {"Letterbox", "width=640 height=360 aspect=source", 320, 180, 160, 120},
    {"OnABarGoesToTheEdge", "width=640 height=360 aspect=source", 20, 100, 0, 100 * 240.0 / 360},
    // 240x240 shown at (120, 0, 360, 240) of 480x240, then turned by 180 degrees.
    {"AllAtOnce", "crop-left=40 crop-right=40 width=480 height=240 aspect=source mirror=true flip=true", 300, 40, 100,
     200},
};

class GstNavigation : public testing::TestWithParam<PointCase> {};

// A pointer event sent upstream from the sink arrives where the picture came from.
TEST_P(GstNavigation, PointsGoBackThroughTheGeometry) {
    const PointCase& c = GetParam();
    GstHarness* h = gst_harness_new("qzvideoprocess");
    SetProperties(h->element, c.properties);
    gst_harness_set_src_caps_str(h, "video/x-raw,format=I420,width=320,height=240,framerate=25/1");
    // One frame goes through before the event, so caps and geometry are settled when the point is
    // mapped. The size is that of I420: full-size luma and two quarter-size chroma planes.
    ASSERT_EQ(gst_harness_push(h, Noise(320 * 240 * 3 / 2, 1)), GST_FLOW_OK);
    gst_buffer_unref(gst_harness_pull(h));
    ASSERT_TRUE(gst_harness_push_upstream_event(h, gst_navigation_event_new_mouse_button_press(
                                                       1, c.x, c.y, GST_NAVIGATION_MODIFIER_NONE)));
    GstEvent* event = nullptr;
    // Other events may have gone upstream before this one; they are released and skipped. The loop
    // ends with the navigation event or, when the queue is empty, with null, which the assertion
    // below turns into a failure.
    while ((event = gst_harness_try_pull_upstream_event(h)) != nullptr && GST_EVENT_TYPE(event) != GST_EVENT_NAVIGATION)
        gst_event_unref(event);
    ASSERT_NE(event, nullptr);
    double x = -1, y = -1;
    ASSERT_TRUE(gst_navigation_event_get_coordinates(event, &x, &y));
    // A tolerance is needed because scaled positions such as 100 * 240 / 360 have no exact binary
    // value.
    EXPECT_NEAR(x, c.ux, 1e-6);
    EXPECT_NEAR(y, c.uy, 1e-6);
    gst_event_unref(event);
    gst_harness_teardown(h);
}

INSTANTIATE_TEST_SUITE_P(, GstNavigation, testing::ValuesIn(kPoints),
                         [](const testing::TestParamInfo<PointCase>& i) { return std::string(i.param.name); });

// The library's line at every watermark load stays off standard output, where
// the stream may be going (gst-launch-1.0 ... y4menc ! fdsink | ffmpeg -i -).
TEST(GstQuietOutput, AWatermarkedPipelineWritesOnlyTheStream) {
    TempDir dir;
    const std::string png = dir / "logo.png";
    WriteWatermarkPng(png);
    // Text still buffered from earlier would otherwise be flushed into the capture and stand
    // before the stream's header.
    fflush(stdout);
    // The capture redirects the file descriptor itself, so it takes in what fdsink writes to
    // descriptor 1 as well as what is printed through stdio.
    testing::internal::CaptureStdout();
    const std::string result = RunPipeline("videotestsrc num-buffers=3 ! video/x-raw,width=64,height=48 ! "
                                           "qzvideoprocess watermark=" + png + " watermark-position=bottom-right ! "
                                           "y4menc ! fdsink fd=1");
    // Brings any printed text still in the stdio buffer into the capture, so the search below
    // covers it.
    fflush(stdout);
    const std::string bytes = testing::internal::GetCapturedStdout();
    // Checked only after the capture has ended, so that a failure message goes to the real
    // standard output.
    ASSERT_EQ(result, "");
    // The stream must begin at byte 0; a line printed ahead of it would move the header.
    EXPECT_EQ(bytes.compare(0, 10, "YUV4MPEG2 "), 0) << bytes.substr(0, 80);
    EXPECT_EQ(bytes.find("SetWatermarkImage"), std::string::npos);
    EXPECT_EQ(Y4mFrames(bytes).size(), 3u);
}

#ifdef QZ_GST_QZPROC
// A file whose pixels are not square: the element and qzproc place it alike.
TEST(GstDisplayAspectFile, EqualsQzproc) {
    TempDir dir;
    const std::string clip = dir / "anamorphic.mp4";
    // Needs ffmpeg with libx264 on the path. The setsar filter marks the pixels as 64:45 without
    // resampling them, so the coded size stays 176x144.
    ASSERT_EQ(Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=10 -frames:v 4 "
                    "-vf setsar=64/45 -c:v libx264 -pix_fmt yuv420p '" + clip + "'"),
              0);
    ASSERT_EQ(RunPipeline("filesrc location=" + clip + " ! qtdemux ! h264parse ! avdec_h264 ! qzvideoprocess "
                          "width=160 height=120 aspect=source ! y4menc ! filesink location=" + (dir / "gst.y4m")),
              "");
    ASSERT_EQ(Shell(std::string(QZ_GST_QZPROC) + " video '" + clip + "' -o '" + (dir / "qzproc.y4m") +
                    "' --quiet --size 160x120 --aspect source >/dev/null"),
              0);
    const std::vector<std::string> gst = Y4mFrames(ReadFile(dir / "gst.y4m"));
    const std::vector<std::string> qzproc = Y4mFrames(ReadFile(dir / "qzproc.y4m"));
    // The counts are asserted, not just expected, because the loop and the row checks below index
    // into both lists.
    ASSERT_EQ(gst.size(), 4u);
    ASSERT_EQ(qzproc.size(), gst.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary frames.
    for (size_t i = 0; i < gst.size(); ++i) EXPECT_TRUE(gst[i] == qzproc[i]) << "frame " << i << " differs";
    // 176x144 at 64:45 is 1.74:1 on screen: 92 picture rows of 120, from row 14.
    const std::string& f = gst[0];
    // A frame starts with its luma rows, 160 bytes each and without padding. The row is black if
    // the first byte other than 16 lies at or past the row's end; if there is none, npos is larger
    // than any position and also passes.
    auto rowBlack = [&](int row) { return f.find_first_not_of('\x10', size_t(row) * 160) >= size_t(row + 1) * 160; };
    // The rows on both sides of each edge are tested: (120 - 92) / 2 = 14 is the first picture
    // row, and 14 + 92 = 106 the first row of the lower bar.
    EXPECT_TRUE(rowBlack(13));
    EXPECT_FALSE(rowBlack(14));
    EXPECT_FALSE(rowBlack(105));
    EXPECT_TRUE(rowBlack(106));
}
#endif

}  // namespace

namespace {

using namespace qzgsttest;

struct ProblemCase {
    const char* name;
    const char* properties;
    const char* warned;  // part of the bus warning
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name << ": " << c.properties; }

// Each entry contradicts itself or the 64x48 frame: 40 + 40 cropped columns exceed the width of
// 64, and the rectangle's second corner (10, 10) lies above and to the left of its first (50, 40).
const ProblemCase kProblems[] = {
    {"WidthWithoutHeight", "width=100", "width and height go together"},
    {"CropBeyondTheFrame", "crop-left=40 crop-right=40", "leave nothing of the 64x48 frame"},
    {"InvertedWatermarkRect", "watermark={png} watermark-rect=50,40,10,10", "is inverted"},
};

class GstNothingIgnored : public testing::TestWithParam<ProblemCase> {};

// A setting the frame cannot follow posts one warning; the stream plays on.
TEST_P(GstNothingIgnored, ASettingThatCannotBeFollowedWarnsOnce) {
    TempDir dir;
    const std::string png = dir / "logo.png";
    WriteWatermarkPng(png);
    GstHarness* h = gst_harness_new("qzvideoprocess");
    // The test gives the element a bus of its own, so that the messages it posts can be read back
    // here.
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    // Puts the path of the logo just written in place of {png}; entries without the placeholder
    // stay as they are.
    SetProperties(h->element, Substitute(GetParam().properties, "png", png));
    gst_harness_set_src_caps_str(h, "video/x-raw,format=I420,width=64,height=48,framerate=25/1");
    // Three frames tell a warning given once from one repeated for every frame, which would count
    // 3.
    for (int i = 0; i < 3; ++i) {
        // The pixels are left unset, as only the flow and the warnings matter here.
        ASSERT_EQ(gst_harness_push(h, gst_buffer_new_allocate(nullptr, 64 * 48 * 3 / 2, nullptr)), GST_FLOW_OK);
        gst_buffer_unref(gst_harness_pull(h));
    }
    int count = 0;
    // Popping does not wait. It need not, since the harness runs the element in the calling thread
    // during the push.
    while (GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING)) {
        GError* e = nullptr;
        gst_message_parse_warning(msg, &e, nullptr);
        // Adds 1 if the text contains the expected part. Warnings about something else are drained
        // without being counted.
        count += std::string(e->message).find(GetParam().warned) != std::string::npos;
        g_error_free(e);
        gst_message_unref(msg);
    }
    EXPECT_EQ(count, 1);
    // The element lets go of the bus first, then the test drops its own reference.
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
}

INSTANTIATE_TEST_SUITE_P(, GstNothingIgnored, testing::ValuesIn(kProblems),
                         [](const testing::TestParamInfo<ProblemCase>& i) { return std::string(i.param.name); });

// The other spellings every host takes are values of the same properties.
TEST(GstNames, OtherSpellingsAreTheSameSettings) {
    GstElement* a = gst_element_factory_make("qzvideoprocess", nullptr);
    GstElement* b = gst_element_factory_make("qzvideoprocess", nullptr);
    SetProperties(a, "filters=gray+emboss watermark-position=center aspect=16:9");
    SetProperties(b, "filters=grey+emboss watermark-position=centre aspect=16-9");
    for (const char* name : {"filters", "watermark-position", "aspect"}) {
        // The values start out empty and take on the type of the property read, which differs from
        // one name to the next; that is why they are unset at the end of each pass.
        GValue va = G_VALUE_INIT, vb = G_VALUE_INIT;
        g_object_get_property(G_OBJECT(a), name, &va);
        g_object_get_property(G_OBJECT(b), name, &vb);
        // Values that cannot be compared give GST_VALUE_UNORDERED, which fails here just as
        // unequal ones do.
        EXPECT_EQ(gst_value_compare(&va, &vb), GST_VALUE_EQUAL) << name;
        g_value_unset(&va);
        g_value_unset(&vb);
    }
    gst_object_unref(a);
    gst_object_unref(b);
}

}  // namespace
