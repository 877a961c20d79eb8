// SPDX-License-Identifier: BSD-2-Clause
// qzvideoprocess through GstHarness: every output buffer byte-equal to the
// library driven directly with the same settings.
#include <gst/check/gstharness.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gst_support.h"
#include "setting_names.h"
#include "settings_table.h"

namespace {

using namespace qzgsttest;
using qzhost::Settings;

// A buffer of info's size with pseudo-random samples; extra > 0 pads every row
// by that many bytes beyond GStreamer's own strides (and says so in a video meta).
GstBuffer* MakeFrame(const GstVideoInfo& info, uint32_t seed, int extra = 0) {
    // The copy keeps the caller's info as it was, since the plane layout below may be rewritten
    // for padded rows.
    GstVideoInfo layout = info;
    if (extra > 0) {
        // Planes are laid end to end with the widened strides. For I420 at 321x241 with extra 72,
        // the strides 324, 164, 164 become 396, 236, 236. The planes then start at 0, 396*241 =
        // 95436 and 95436 + 236*121 = 123992. The plane number doubles as a component number for
        // the height, which works for the planar and semi-planar formats used here.
        gsize offset = 0;
        for (guint p = 0; p < GST_VIDEO_INFO_N_PLANES(&layout); ++p) {
            layout.stride[p] += extra;
            layout.offset[p] = offset;
            offset += gsize(layout.stride[p]) * GST_VIDEO_INFO_COMP_HEIGHT(&layout, p);
        }
        // The size has to follow the new strides, because the allocation below uses it. In the
        // 321x241 example it is 152548 bytes.
        layout.size = offset;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, layout.size, nullptr);
    // Caps carry no strides, so without this meta a reader would assume GStreamer's default layout
    // and find the rows in the wrong places. An unpadded buffer already has that default layout
    // and needs no meta.
    if (extra > 0)
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&layout),
                                       GST_VIDEO_INFO_WIDTH(&layout), GST_VIDEO_INFO_HEIGHT(&layout),
                                       GST_VIDEO_INFO_N_PLANES(&layout), layout.offset, layout.stride);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // A linear congruential generator on unsigned 32-bit arithmetic, where overflow wraps by
    // definition. The top byte is taken because the low bits of such a generator repeat quickly.
    // Seed 1 steps to 1015568748, so the first byte is 60. The row padding gets noise too, so code
    // that mistakes it for pixels produces a different picture.
    for (gsize i = 0; i < map.size; ++i) map.data[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    gst_buffer_unmap(buffer, &map);
    // The caller owns this reference and gives it up by pushing the buffer or unreferencing it.
    return buffer;
}

// The size, format and 25/1 frame rate have to agree with the caps string the calling test sets on
// the harness, because frames are built from this info while the element reads the caps.
GstVideoInfo InfoOf(const std::string& format, int w, int h) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(format.c_str()), guint(w), guint(h));
    GST_VIDEO_INFO_FPS_N(&info) = 25;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    return info;
}

// The output frame of buffer as the element's source pad describes it.
struct Mapped {
    // Holds what the caps say and is filled in when they parse. The frame below is mapped with it.
    GstVideoInfo info;
    GstVideoFrame frame;
    // True when both the caps were parsed and the buffer was mapped. The frame must not be touched
    // otherwise. A copy of this object would unmap the same frame twice, so it is used as a scoped
    // local.
    bool ok;
    Mapped(GstHarness* h, GstBuffer* buffer) {
        // The harness's sink pad is linked to the element's source pad, so its current caps
        // describe the output. They are read after the buffer has been pulled, which makes a
        // renegotiation caused by that buffer visible here.
        GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
        // The order of the conditions matters: missing caps end the chain before parsing, and
        // unparsed caps end it before info is used for the mapping.
        ok = caps != nullptr && gst_video_info_from_caps(&info, caps) &&
             gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ);
        // The pad handed out a reference of its own, which is released whether or not the mapping
        // worked.
        if (caps) gst_caps_unref(caps);
    }
    ~Mapped() {
        if (ok) gst_video_frame_unmap(&frame);
    }
};

// Pushes one frame and checks the output against the library on the same frame.
void PushAndCompare(GstHarness* h, const GstVideoInfo& in, const Settings& expected, uint32_t seed, int extra = 0) {
    // The ASSERT macros return from the function they stand in, which is why this helper returns
    // void. A fatal failure here ends this comparison, and the calling test carries on with its
    // next statement.
    GstBuffer* buffer = MakeFrame(in, seed, extra);
    GstVideoFrame inFrame;
    ASSERT_TRUE(gst_video_frame_map(&inFrame, &in, buffer, GST_MAP_READ));
    // The reference is computed before the push, because the push gives the buffer away and it
    // can't be read afterwards. Mapping through the video frame also picks up padded strides from
    // the meta.
    const std::vector<uint8_t> reference = ReferenceFrame(expected, &inFrame);
    gst_video_frame_unmap(&inFrame);
    ASSERT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK);
    // The pull waits for a buffer and returns null after a timeout, so an element that drops the
    // frame fails on the next line.
    GstBuffer* out = gst_harness_pull(h);
    ASSERT_NE(out, nullptr);
    {
        // The inner block ends the mapping before the output buffer is released.
        Mapped mapped(h, out);
        ASSERT_TRUE(mapped.ok);
        // An empty string stands for equality. Other text describes the difference and appears in
        // the failure message.
        EXPECT_EQ(CompareFrame(reference, &mapped.frame), "");
    }
    gst_buffer_unref(out);
}

// What a test needs on disk. It is declared at the start of the test body, so the files are there
// while the element runs.
struct Files {
    TempDir dir;
    // Initialised from dir, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string png = dir / "logo.png";
    Files() { WriteWatermarkPng(png); }
    // Turns the placeholders of the case tables into real values. The temporary path is known when
    // the test runs, so the static tables can't contain it.
    std::string Fill(const std::string& text) const {
        return Substitute(Substitute(text, "png", png), "y41a", ResourceWatermark());
    }
};

// The two declarations let PrintTo be seen before the type is complete. GoogleTest finds it by
// argument-dependent lookup, and without it a failing case would be shown as raw bytes.
struct VideoCase;
void PrintTo(const VideoCase& c, std::ostream* os);

struct VideoCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    const char* format;
    int width, height;
    // Passed to MakeFrame as extra: 0 keeps GStreamer's default strides, and a larger number adds
    // that many bytes to each row.
    int extraStride;
    const char* properties;  // as on a gst-launch line
    const char* downstream;  // caps fields fixed after the element, or ""
    // Writes the same settings in the library's terms. It runs on a Settings object that already
    // holds the watermark sources found in properties, so it adds the remaining fields.
    std::function<void(Settings&)> expect;
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name << ": " << c.properties; }

// Each row states its settings twice, as element properties and as library settings, and both have
// to be changed together. The native watermark rectangles are worked out by hand. A 40x20 image at
// the bottom right of 321x241 with margin 8 ends at 313,233 and starts at 273,213. Centred on a
// 32x16 frame it starts at (32-40)/2 = -4 and (16-20)/2 = -2, and ends at 36,18. In the cropped
// case the output's corner is 20,10 in source coordinates. The mask 0x3F is the six filters
// together.
const VideoCase kCases[] = {
    {"OddSizeYv12Adjusted", "YV12", 321, 241, 0, "brightness=20 contrast=35 saturation=-40", "",
     [](Settings& s) { s.brightness = 20, s.contrast = 35, s.saturation = -40; }},
    {"StridedInputScaled", "I420", 321, 241, 72, "brightness=-30 width=100 height=80", "",
     [](Settings& s) { s.brightness = -30, s.width = 100, s.height = 80; }},
    {"Grey", "I420", 321, 241, 0, "filters=grey", "", [](Settings& s) { s.filters = QZ_FILTER_GREY; }},
    {"Emboss", "YV12", 321, 241, 0, "filters=emboss", "", [](Settings& s) { s.filters = QZ_FILTER_EMBOSS; }},
    {"Invert", "I420", 321, 241, 0, "filters=invert", "", [](Settings& s) { s.filters = QZ_FILTER_INVERT_CHROMA; }},
    {"Threshold", "I420", 321, 241, 0, "filters=threshold", "", [](Settings& s) { s.filters = QZ_FILTER_THRESHOLD; }},
    {"InverseThreshold", "I420", 321, 241, 0, "filters=inverse-threshold", "",
     [](Settings& s) { s.filters = QZ_FILTER_INVERSE_THRESHOLD; }},
    {"Sepia", "YV12", 321, 241, 0, "filters=sepia", "", [](Settings& s) { s.filters = QZ_FILTER_SEPIA; }},
    {"EveryFilterMirrorFlip", "I420", 321, 241, 0,
     "filters=grey+emboss+invert+threshold+inverse-threshold+sepia mirror=true flip=true", "",
     [](Settings& s) { s.filters = 0x3F, s.mirror = true, s.flip = true; }},
    {"Mirror", "I420", 321, 241, 0, "mirror=true", "", [](Settings& s) { s.mirror = true; }},
    {"Flip", "YV12", 321, 241, 0, "flip=true", "", [](Settings& s) { s.flip = true; }},
    {"SizeFromPropertiesNearest16x9", "I420", 321, 241, 0, "width=200 height=100 method=nearest aspect=16-9", "",
     [](Settings& s) { s.width = 200, s.height = 100, s.method = QZ_SCALE_NEAREST, s.aspect = QZ_ASPECT_16_9; }},
    {"SizeFromPropertiesFill", "YV12", 321, 241, 0, "width=99 height=99 aspect=fill", "",
     [](Settings& s) { s.width = 99, s.height = 99, s.aspect = QZ_ASPECT_FILL; }},
    {"SizeFromDownstream", "I420", 321, 241, 0, "", "width=320,height=240",
     [](Settings& s) { s.width = 320, s.height = 240; }},
    {"SizeFromDownstreamKeepsSource", "I420", 321, 241, 0, "aspect=source saturation=50", "width=160,height=160",
     [](Settings& s) { s.width = 160, s.height = 160, s.aspect = QZ_ASPECT_SOURCE, s.saturation = 50; }},
    {"Crop", "I420", 321, 241, 0, "crop-left=10 crop-top=6 crop-right=21 crop-bottom=5", "",
     [](Settings& s) { s.cropLeft = 10, s.cropTop = 6, s.cropRight = 21, s.cropBottom = 5; }},
    {"CropScaled", "YV12", 321, 241, 0, "crop-left=33 crop-bottom=40 width=64 height=48 aspect=4-3", "",
     [](Settings& s) { s.cropLeft = 33, s.cropBottom = 40, s.width = 64, s.height = 48, s.aspect = QZ_ASPECT_4_3; }},
    {"CropBeyondTheFrameShowsItAll", "I420", 321, 241, 0, "crop-left=400 brightness=5", "",
     [](Settings& s) { s.cropLeft = 400, s.brightness = 5; }},
    // Hardware decoders' NV12 and NV21: taken directly, written back interleaved.
    {"Nv12ScaledSepia", "NV12", 321, 241, 0, "width=160 height=120 filters=sepia brightness=9", "",
     [](Settings& s) { s.width = 160, s.height = 120, s.filters = QZ_FILTER_SEPIA, s.brightness = 9; }},
    {"Nv21CroppedMirroredPadded", "NV21", 321, 241, 12, "crop-left=11 crop-top=5 mirror=true saturation=70", "",
     [](Settings& s) { s.cropLeft = 11, s.cropTop = 5, s.mirror = true, s.saturation = 70; }},
    {"ImageWatermarkByPosition", "I420", 321, 241, 0,
     "watermark={png} watermark-position=bottom-right watermark-opacity=70 watermark-size=fit", "",
     [](Settings& s) { s.watermarkPosition = 9, s.watermarkOpacity = 70; }},
    // At its own size (the default): the 40x20 image by rectangle, 8 pixels from the corner.
    {"ImageWatermarkNative", "I420", 321, 241, 0, "watermark={png} watermark-position=bottom-right watermark-margin=8",
     "", [](Settings& s) { s.watermarkRect = "273,213,313,233"; }},
    // The library moves rectangles by the crop's origin: the element places it in the output.
    {"ResourceWatermarkNativeCropped", "I420", 321, 241, 0,
     "resource-watermark={y41a} watermark-position=top-left crop-left=20 crop-top=10", "",
     [](Settings& s) { s.watermarkRect = "20,10,28,16", s.cropLeft = 20, s.cropTop = 10; }},
    // Larger than the frame: clipped to it, not shrunk.
    {"ImageWatermarkNativeLargerThanTheFrame", "I420", 32, 16, 0, "watermark={png}", "",
     [](Settings& s) { s.watermarkRect = "-4,-2,36,18"; }},
    {"ImageWatermarkByRect", "YV12", 321, 241, 0, "watermark={png} watermark-rect=10,20,110,70 width=200 height=150",
     "", [](Settings& s) { s.watermarkRect = "10,20,110,70", s.width = 200, s.height = 150; }},
    {"ResourceWatermark", "I420", 321, 241, 0,
     "resource-watermark={y41a} watermark-position=top-left watermark-size=fit", "",
     [](Settings& s) { s.watermarkPosition = 1; }},
    {"BothWatermarksCropped", "I420", 321, 241, 0,
     "watermark={png} resource-watermark={y41a} watermark-position=top crop-left=20 crop-top=10 watermark-size=fit",
     "",
     [](Settings& s) { s.watermarkPosition = 2, s.cropLeft = 20, s.cropTop = 10; }},
    {"ResourceWatermarkHidden", "I420", 321, 241, 0, "resource-watermark={y41a} hide-resource-watermark=true", "",
     [](Settings& s) { s.hideResourceWatermark = true; }},
};

class GstVideoOutput : public testing::TestWithParam<VideoCase> {};

TEST_P(GstVideoOutput, EqualsTheLibraryDrivenDirectly) {
    const VideoCase& c = GetParam();
    Files files;
    Settings expected;
    const std::string props = files.Fill(c.properties);
    // The sources are recognised by the placeholders in the unfilled text, so a new row needs no
    // path in its expect function. The search includes "watermark=" for the image, while the
    // resource is found by its placeholder alone.
    if (std::string(c.properties).find("watermark={png}") != std::string::npos) expected.watermark = files.png;
    if (std::string(c.properties).find("{y41a}") != std::string::npos) expected.resourceWatermark = ResourceWatermark();
    c.expect(expected);

    GstHarness* h = gst_harness_new("qzvideoprocess");
    SetProperties(h->element, props);
    const std::string in = std::string("video/x-raw,format=") + c.format + ",width=" + std::to_string(c.width) +
                           ",height=" + std::to_string(c.height) + ",framerate=25/1";
    // The downstream restriction is in place before the input caps arrive, so the element's first
    // negotiation already has to meet it. An empty string leaves the output size to the
    // properties.
    if (*c.downstream) gst_harness_set_sink_caps_str(h, (std::string("video/x-raw,") + c.downstream).c_str());
    gst_harness_set_src_caps_str(h, in.c_str());
    const GstVideoInfo info = InfoOf(c.format, c.width, c.height);
    // Two different frames go through the same element, so state left over from the first one, or
    // a first frame sent out again, shows up in the second comparison.
    for (uint32_t seed : {1u, 2u}) PushAndCompare(h, info, expected, seed, c.extraStride);
    gst_harness_teardown(h);
}

// The prefix is empty and the generator returns the row's name, so a single case can be picked
// with a filter ending in, for example, /CropScaled.
INSTANTIATE_TEST_SUITE_P(, GstVideoOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<VideoCase>& i) { return std::string(i.param.name); });

// Returns a new reference that the caller must release, or null while nothing has been negotiated.
GstCaps* SinkCaps(GstHarness* h) { return gst_pad_get_current_caps(h->sinkpad); }

// Needs negotiated caps, so call it after a buffer has come out. The result stays 0 if the caps
// have no integer width.
int CapsWidth(GstHarness* h) {
    GstCaps* caps = SinkCaps(h);
    int w = 0;
    gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &w);
    gst_caps_unref(caps);
    return w;
}

// Idle, a property set while playing, a crop that renegotiates, and back:
// each takes effect at the next buffer, and an idle element hands buffers on as they are.
TEST(GstVideoWhilePlaying, SettingsTakeEffectAtTheNextBuffer) {
    GstHarness* h = gst_harness_new("qzvideoprocess");
    gst_harness_set_src_caps_str(h, "video/x-raw,format=I420,width=321,height=241,framerate=25/1");
    const GstVideoInfo info = InfoOf("I420", 321, 241);

    GstBuffer* idle = MakeFrame(info, 7);
    // The push consumes one reference, and this second one keeps the buffer alive for the
    // comparison. Without it the memory could be freed and reused, and equal addresses would prove
    // nothing.
    gst_buffer_ref(idle);
    ASSERT_EQ(gst_harness_push(h, idle), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    // Pointer equality is the point here: equal bytes in another buffer would still mean a copy
    // was made.
    EXPECT_EQ(out, idle) << "an idle element copies";
    gst_buffer_unref(out);
    gst_buffer_unref(idle);

    // Mirrors the element's properties step by step. The changes add up, so each comparison covers
    // the new setting together with those made before it.
    Settings s;
    s.brightness = 40;
    g_object_set(h->element, "brightness", 40, nullptr);
    PushAndCompare(h, info, s, 8);
    EXPECT_EQ(CapsWidth(h), 321);

    s.cropRight = 21;
    g_object_set(h->element, "crop-right", 21, nullptr);
    PushAndCompare(h, info, s, 9);
    // The input is 321 wide and 21 columns are cropped on the right, which leaves 300.
    EXPECT_EQ(CapsWidth(h), 300) << "the crop renegotiates the output size";

    s.width = 160;
    s.height = 90;
    // The crop from the step before stays set, so the picture scaled to 160x90 comes from the 300
    // remaining columns.
    g_object_set(h->element, "width", 160, "height", 90, nullptr);
    PushAndCompare(h, info, s, 10);
    EXPECT_EQ(CapsWidth(h), 160);

    // Each property changed above has to go back to its default. One left behind would keep the
    // element working and the next buffer would not come out as the same object.
    g_object_set(h->element, "width", 0, "height", 0, "crop-right", 0, "brightness", 0, nullptr);
    GstBuffer* again = MakeFrame(info, 11);
    gst_buffer_ref(again);
    ASSERT_EQ(gst_harness_push(h, again), GST_FLOW_OK);
    out = gst_harness_pull(h);
    EXPECT_EQ(out, again) << "idle again: passthrough";
    // The crop and the size had changed the caps, so returning to passthrough also has to
    // renegotiate the input's width.
    EXPECT_EQ(CapsWidth(h), 321);
    gst_buffer_unref(out);
    gst_buffer_unref(again);
    gst_harness_teardown(h);
}

TEST(GstVideoBuffers, TimestampsDurationsAndFlagsPassThrough) {
    GstHarness* h = gst_harness_new("qzvideoprocess");
    // Filtering and scaling force a new output buffer. With an idle element the input itself would
    // come out, and its timestamps and flags would match without having been copied.
    SetProperties(h->element, "filters=sepia width=64 height=48");
    gst_harness_set_src_caps_str(h, "video/x-raw,format=I420,width=321,height=241,framerate=25/1");
    GstBuffer* in = MakeFrame(InfoOf("I420", 321, 241), 3);
    // The presentation and decoding times differ, so one copied into the place of the other is
    // noticed. The duration below is one frame at 25 per second, 40 ms.
    GST_BUFFER_PTS(in) = 3 * GST_SECOND;
    GST_BUFFER_DTS(in) = 2 * GST_SECOND;
    GST_BUFFER_DURATION(in) = GST_SECOND / 25;
    GST_BUFFER_FLAG_SET(in, GST_BUFFER_FLAG_DISCONT);
    GST_BUFFER_FLAG_SET(in, GST_BUFFER_FLAG_DELTA_UNIT);
    ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    EXPECT_EQ(GST_BUFFER_PTS(out), 3 * GST_SECOND);
    EXPECT_EQ(GST_BUFFER_DTS(out), 2 * GST_SECOND);
    EXPECT_EQ(GST_BUFFER_DURATION(out), GST_SECOND / 25);
    EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(out, GST_BUFFER_FLAG_DISCONT));
    EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(out, GST_BUFFER_FLAG_DELTA_UNIT));
    GstCaps* caps = SinkCaps(h);
    // Starting from 0 makes a missing pixel-aspect-ratio field fail the two checks below, since
    // the getter leaves its outputs alone when it finds nothing.
    int parN = 0, parD = 0;
    gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "pixel-aspect-ratio", &parN, &parD);
    EXPECT_EQ(parN, 1);
    EXPECT_EQ(parD, 1);
    gst_caps_unref(caps);
    gst_buffer_unref(out);
    gst_harness_teardown(h);
}

// Warnings posted on the element's bus.
std::vector<std::string> Warnings(GstBus* bus) {
    // Empties the bus without waiting. Messages of other types that come before a warning are
    // discarded on the way, and a second call returns just what was posted since the first.
    std::vector<std::string> out;
    while (GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING)) {
        GError* e = nullptr;
        gst_message_parse_warning(msg, &e, nullptr);
        // The text is copied before the error that owns it is freed.
        out.push_back(e->message);
        g_error_free(e);
        gst_message_unref(msg);
    }
    return out;
}

// A row of the snapshot table, used in the same way as VideoCase, with the input format and size
// fixed by the test.
struct SnapshotCase {
    const char* name;
    const char* properties;
    std::function<void(Settings&)> expect;
};

const SnapshotCase kSnapshots[] = {
    {"Idle", "", [](Settings&) {}},
    {"AdjustedFilteredScaled", "brightness=30 filters=grey+emboss mirror=true width=100 height=100 crop-top=9",
     [](Settings& s) {
         s.brightness = 30, s.filters = QZ_FILTER_GREY | QZ_FILTER_EMBOSS, s.mirror = true, s.width = 100,
         s.height = 100, s.cropTop = 9;
     }},
    {"ResourceWatermark", "resource-watermark={y41a} saturation=80 watermark-size=fit",
     [](Settings& s) { s.resourceWatermark = ResourceWatermark(), s.saturation = 80; }},
};

void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.name << ": " << c.properties; }

class GstVideoSnapshot : public testing::TestWithParam<SnapshotCase> {};

TEST_P(GstVideoSnapshot, WritesTheLibrarysCapture) {
    Files files;
    Settings expected;
    GetParam().expect(expected);
    GstHarness* h = gst_harness_new("qzvideoprocess");
    // The library's capture of the source is asked for; the default is the output picture.
    SetProperties(h->element, files.Fill(GetParam().properties) + " snapshot-picture=source");
    gst_harness_set_src_caps_str(h, "video/x-raw,format=YV12,width=321,height=241,framerate=25/1");
    const GstVideoInfo info = InfoOf("YV12", 321, 241);
    GstBuffer* in = MakeFrame(info, 21);
    GstVideoFrame frame;
    ASSERT_TRUE(gst_video_frame_map(&frame, &info, in, GST_MAP_READ));
    // The library writes its capture from the same input frame while the test still owns the
    // buffer, as the push below gives it away.
    ASSERT_TRUE(ReferenceSnapshot(expected, &frame, files.dir / "library.bmp"));
    gst_video_frame_unmap(&frame);
    ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
    // A frame has to pass through before the signal is emitted, because a snapshot requested
    // earlier is refused. The output itself isn't needed here.
    gst_buffer_unref(gst_harness_pull(h));

    // Starts as FALSE, so a signal that sets no result counts as a failure.
    gboolean ok = FALSE;
    g_signal_emit_by_name(h->element, "snapshot", (files.dir / "element.bmp").c_str(), &ok);
    EXPECT_TRUE(ok);
    const std::string library = ReadFile(files.dir / "library.bmp");
    // A BMP file's two headers take 14 + 40 = 54 bytes, so more than that means there is pixel
    // data. It also keeps two empty or unreadable files from passing as equal.
    EXPECT_GT(library.size(), 54u);
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not the contents of two
    // binary files.
    EXPECT_TRUE(ReadFile(files.dir / "element.bmp") == library) << "the snapshot differs from the library's capture";
    gst_harness_teardown(h);
}

INSTANTIATE_TEST_SUITE_P(, GstVideoSnapshot, testing::ValuesIn(kSnapshots),
                         [](const testing::TestParamInfo<SnapshotCase>& i) { return std::string(i.param.name); });

TEST(GstVideoBadInput, FailedSnapshotsReturnFalseWithAWarning) {
    TempDir dir;
    GstHarness* h = gst_harness_new("qzvideoprocess");
    // The harness runs the element without a pipeline, so the test supplies the bus on which the
    // warnings are collected. It is detached again before its reference is dropped.
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    gst_harness_set_src_caps_str(h, "video/x-raw,format=I420,width=32,height=16,framerate=25/1");
    // Starts as TRUE, here and before each later request, so the handler has to write FALSE itself
    // for the check to pass.
    gboolean ok = TRUE;
    g_signal_emit_by_name(h->element, "snapshot", (dir / "early.bmp").c_str(), &ok);
    EXPECT_FALSE(ok) << "no frame yet";
    ASSERT_EQ(gst_harness_push(h, MakeFrame(InfoOf("I420", 32, 16), 5)), GST_FLOW_OK);
    gst_buffer_unref(gst_harness_pull(h));
    // Two ways to fail once a frame is there: a directory that doesn't exist, and a file name
    // ending in .png.
    for (const std::string& path : {dir / "missing/dir/shot.bmp", dir / "shot.png"}) {
        ok = TRUE;
        g_signal_emit_by_name(h->element, "snapshot", path.c_str(), &ok);
        EXPECT_FALSE(ok) << path;
    }
    const std::vector<std::string> warnings = Warnings(bus);
    // One warning from the early request and one from each path, in that order, so index 1 belongs
    // to the missing directory. The assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[1].find("missing/dir/shot.bmp"), std::string::npos) << warnings[1];
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
}

TEST(GstVideoBadInput, MissingWatermarkWarnsAndPlaysOnWithoutIt) {
    TempDir dir;
    const std::string missing = dir / "no-such-logo.png";
    GstHarness* h = gst_harness_new("qzvideoprocess");
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    // Brightness gives the element work to do besides the watermark, so the comparison shows that
    // the other settings still apply when the image can't be loaded.
    g_object_set(h->element, "watermark", missing.c_str(), "brightness", 12, nullptr);
    gst_harness_set_src_caps_str(h, "video/x-raw,format=I420,width=65,height=33,framerate=25/1");
    Settings expected;
    expected.brightness = 12;
    // The expected settings name no watermark. Two frames are pushed so that the count below can
    // tell a warning per setting from a warning per frame.
    for (uint32_t seed : {1u, 2u}) PushAndCompare(h, InfoOf("I420", 65, 33), expected, seed);
    const std::vector<std::string> warnings = Warnings(bus);
    ASSERT_EQ(warnings.size(), 1u) << "one warning per change of the setting";
    EXPECT_NE(warnings[0].find(missing), std::string::npos) << warnings[0];
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
}

TEST(GstVideoBadInput, CapsItCannotTakeFailNegotiation) {
    // A setting to apply (an idle element passes any caps through, as videobalance does).
    for (const char* line : {"videotestsrc num-buffers=1 ! video/x-raw,format=RGB ! qzvideoprocess brightness=1 ! "
                             "fakesink",
                             "videotestsrc num-buffers=1 ! video/x-raw,width=20000 ! qzvideoprocess brightness=1 ! "
                             "fakesink",
                             "audiotestsrc num-buffers=1 ! audio/x-raw,format=F32LE ! qzaudioprocess ! fakesink",
                             "audiotestsrc num-buffers=1 ! audio/x-raw,channels=6 ! qzaudioprocess ! fakesink"}) {
        // The text is empty when the pipeline ran without an error, so each of these lines has to
        // return something.
        const std::string result = RunPipeline(line);
        EXPECT_NE(result, "") << line;
        // The message has to contain the elements' name prefix, which ties the failure to them and
        // not just to some other part of the pipeline.
        EXPECT_NE(result.find("qz"), std::string::npos) << line << ": " << result;
    }
}

// The element's own properties are the names every host shares.
TEST(GstVideoProperties, AreTheSharedSettingNames) {
    // The properties belong to the class, but an instance is the simple way to reach it through
    // the factory.
    GstElement* element = gst_element_factory_make("qzvideoprocess", nullptr);
    ASSERT_NE(element, nullptr);
    guint count = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    std::vector<std::string> own;
    for (guint i = 0; i < count; ++i)
        if (specs[i]->owner_type == G_OBJECT_TYPE(element)) own.push_back(g_param_spec_get_name(specs[i]));
    // The array belongs to the caller and the specs in it to the class, so just the array is
    // freed. The names were copied into strings and outlive the element.
    g_free(specs);
    gst_object_unref(element);
    // Spelt as GStreamer spells a setting where it has its own name (n-threads).
    std::map<std::string, std::string> shared;
    // Maps GStreamer's spelling back to the table's name. For a row with the same name on both
    // sides the entry maps to itself.
    for (const qzhost::SettingRow& row : qzhost::SettingRows()) shared[qzhost::GStreamerName(row)] = row.name;
    // First direction: each shared name must have a table row, and the element must own a property
    // under that row's GStreamer name. The loop at the end checks the reverse, from the element's
    // properties to the shared names.
    for (int i = 0; i < qzhost::kSettingNameCount; ++i) {
        const qzhost::SettingRow* row = qzhost::FindSetting(qzhost::kSettingNames[i].name);
        ASSERT_NE(row, nullptr) << qzhost::kSettingNames[i].name;
        EXPECT_NE(std::find(own.begin(), own.end(), qzhost::GStreamerName(*row)), own.end()) << row->name;
    }
    // The snapshot's picture is the plugins' own setting, as the snapshot itself is (qzproc's --snapshot is the
    // library's capture).
    for (const std::string& name : own) {
        // The one exemption from the reverse check. Another property added to the element without
        // a shared name would fail here.
        if (name != "snapshot-picture") {
            EXPECT_NE(qzhost::FindSettingName(shared[name]), nullptr) << name;
        }
    }
}

}  // namespace
