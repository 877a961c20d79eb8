// SPDX-License-Identifier: BSD-2-Clause
// The elements as members of GStreamer: buffers handed on stay writable, the
// output comes from a negotiated pool, control bindings drive the properties.
#include <gst/check/gstharness.h>
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "gst_support.h"

namespace {

using namespace qzgsttest;
using qzhost::Settings;

GstVideoInfo Info(const char* format, int w, int h) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(format), guint(w), guint(h));
    GST_VIDEO_INFO_FPS_N(&info) = 25;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    return info;
}

GstBuffer* Noise(const GstVideoInfo& info, uint32_t seed, GstClockTime pts = GST_CLOCK_TIME_NONE) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (gsize i = 0; i < map.size; ++i) map.data[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = pts;
    return buffer;
}

// Plays a pipeline to its end (at most 30 s) and stops it.
void PlayToEnd(GstElement* pipeline) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_NE(msg, nullptr);
    if (msg != nullptr) {
        EXPECT_EQ(GST_MESSAGE_TYPE(msg), GST_MESSAGE_EOS);
        gst_message_unref(msg);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
}

// Plays a pipeline with an element "qz" and a fakesink "sink" with handoffs
// to its end: each buffer the sink gets goes to record, and once `at` have
// come, "qz" is given brightness=30 while playing.
void PlayBrighteningAt(const char* line, int at, const std::function<void(GstBuffer*, GstPad*)>& record) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line, &error);
    ASSERT_EQ(error, nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstElement* qz = gst_bin_get_by_name(GST_BIN(pipeline), "qz");
    struct State {
        GstElement* qz;
        int at, count;
        const std::function<void(GstBuffer*, GstPad*)>* record;
    } state{qz, at, 0, &record};
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad* pad, State* s) {
                         (*s->record)(buffer, pad);
                         if (++s->count == s->at) g_object_set(s->qz, "brightness", 30, nullptr);
                     }),
                     &state);
    PlayToEnd(pipeline);
    gst_object_unref(qz);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

std::string CapsString(const GstVideoInfo& info) {
    GstCaps* caps = gst_video_info_to_caps(&info);
    gchar* text = gst_caps_to_string(caps);
    std::string out = text;
    g_free(text);
    gst_caps_unref(caps);
    return out;
}

// Pushes in and compares what comes out with the library under s.
std::string PushAndCompare(GstHarness* h, const GstVideoInfo& info, GstBuffer* in, const Settings& s) {
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, in, GST_MAP_READ)) return "cannot map the input";
    const std::vector<uint8_t> reference = ReferenceFrame(s, &frame);
    gst_video_frame_unmap(&frame);
    if (gst_harness_push(h, in) != GST_FLOW_OK) return "push failed";
    GstBuffer* out = gst_harness_pull(h);
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    GstVideoInfo outInfo;
    gst_video_info_from_caps(&outInfo, caps);
    gst_caps_unref(caps);
    std::string result = "cannot map the output";
    if (gst_video_frame_map(&frame, &outInfo, out, GST_MAP_READ)) {
        result = CompareFrame(reference, &frame);
        gst_video_frame_unmap(&frame);
    }
    gst_buffer_unref(out);
    return result;
}

// The element keeps no reference to what it pushed: in-place elements after
// it can write into the buffer (as after videoflip or videobalance).
TEST(GstVideoHandOn, PushedBuffersStayWritable) {
    for (const char* properties : {"", "brightness=20", "width=64 height=48"}) {
        GstHarness* h = gst_harness_new("qzvideoprocess");
        SetProperties(h->element, properties);
        const GstVideoInfo info = Info("I420", 96, 64);
        gst_harness_set_src_caps_str(h, CapsString(info).c_str());
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            ASSERT_EQ(gst_harness_push(h, Noise(info, seed)), GST_FLOW_OK);
            GstBuffer* out = gst_harness_pull(h);
            EXPECT_TRUE(gst_buffer_is_writable(out)) << "'" << properties << "', buffer " << seed;
            gst_buffer_unref(out);
        }
        gst_harness_teardown(h);
    }
}

// Passing through, the element keeps a copy of the frame, not the buffer it
// pushed: a snapshot still shows that frame.
TEST(GstVideoHandOn, SnapshotsInPassthroughShowTheFrameWithoutHoldingIt) {
    TempDir dir;
    GstHarness* h = gst_harness_new("qzvideoprocess");
    const GstVideoInfo info = Info("I420", 40, 30);
    gst_harness_set_src_caps_str(h, CapsString(info).c_str());
    GstBuffer* in = Noise(info, 2);
    GstVideoFrame frame;
    ASSERT_TRUE(gst_video_frame_map(&frame, &info, in, GST_MAP_READ));
    ASSERT_TRUE(ReferenceSnapshot(Settings(), &frame, dir / "library.bmp"));
    gst_video_frame_unmap(&frame);
    ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    // Downstream writes into the buffer it got; the snapshot is of the frame as it passed.
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(out, &map, GST_MAP_WRITE));
    memset(map.data, 0, map.size);
    gst_buffer_unmap(out, &map);
    gst_buffer_unref(out);
    gboolean ok = FALSE;
    g_signal_emit_by_name(h->element, "snapshot", (dir / "element.bmp").c_str(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ReadFile(dir / "element.bmp") == ReadFile(dir / "library.bmp"));
    gst_harness_teardown(h);
}

// Leaving passthrough while playing renegotiates: the output then comes from
// the pool of the allocation query, not from plain allocations.
TEST(GstVideoHandOn, IdleToActiveWhilePlayingUsesANegotiatedPool) {
    std::vector<bool> pooled;
    PlayBrighteningAt(
        "videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=64,height=48 ! qzvideoprocess name=qz ! "
        "fakesink name=sink signal-handoffs=true sync=false",
        4, [&](GstBuffer* buffer, GstPad*) { pooled.push_back(buffer->pool != nullptr); });
    ASSERT_EQ(pooled.size(), 10u);
    for (size_t i = 5; i < pooled.size(); ++i) EXPECT_TRUE(pooled[i]) << "buffer " << i;
}

// A step control source with absolute values on a property.
GstControlSource* Steps(GstObject* element, const char* property, std::initializer_list<std::pair<double, double>> at) {
    GstControlSource* source = gst_interpolation_control_source_new();
    g_object_set(source, "mode", GST_INTERPOLATION_MODE_NONE, nullptr);
    for (const auto& p : at) {
        gst_timed_value_control_source_set(GST_TIMED_VALUE_CONTROL_SOURCE(source), GstClockTime(p.first * GST_SECOND),
                                           p.second);
    }
    gst_object_add_control_binding(element, gst_direct_control_binding_new_absolute(element, property, source));
    return source;
}

TEST(GstController, PictureAndVolumePropertiesFollowTheirBindings) {
    // Every number and boolean of the picture can be bound.
    GstElement* element = gst_element_factory_make("qzvideoprocess", nullptr);
    guint n = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &n);
    for (guint i = 0; i < n; ++i) {
        const GType t = G_PARAM_SPEC_VALUE_TYPE(specs[i]);
        if (specs[i]->owner_type == G_OBJECT_TYPE(element) && (t == G_TYPE_INT || t == G_TYPE_BOOLEAN)) {
            EXPECT_TRUE(specs[i]->flags & GST_PARAM_CONTROLLABLE) << g_param_spec_get_name(specs[i]);
        }
    }
    g_free(specs);
    gst_object_unref(element);

    GstHarness* h = gst_harness_new("qzvideoprocess");
    GstControlSource* source = Steps(GST_OBJECT(h->element), "brightness", {{0, 10}, {1, 60}});
    const GstVideoInfo info = Info("I420", 48, 32);
    gst_harness_set_src_caps_str(h, CapsString(info).c_str());
    Settings s;
    for (const auto& step : {std::pair<GstClockTime, int>{0, 10}, {GST_SECOND, 60}, {2 * GST_SECOND, 60}}) {
        s.brightness = step.second;
        EXPECT_EQ(PushAndCompare(h, info, Noise(info, uint32_t(step.first / GST_MSECOND + 1), step.first), s), "")
            << "at " << step.first;
    }
    gst_object_unref(source);
    gst_harness_teardown(h);

    // The audio element's volume, which was flagged but never synchronised.
    h = gst_harness_new("qzaudioprocess");
    source = Steps(GST_OBJECT(h->element), "volume", {{0, 100}, {1, 50}});
    gst_harness_set_src_caps_str(h, "audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1");
    for (const auto& step : {std::pair<GstClockTime, int>{0, 1000}, {GST_SECOND, 500}}) {
        GstBuffer* in = gst_buffer_new_allocate(nullptr, 160, nullptr);
        GstMapInfo map;
        gst_buffer_map(in, &map, GST_MAP_WRITE);
        for (gsize i = 0; i < map.size / 2; ++i) reinterpret_cast<int16_t*>(map.data)[i] = 1000;
        gst_buffer_unmap(in, &map);
        GST_BUFFER_PTS(in) = step.first;
        GST_BUFFER_DURATION(in) = GST_SECOND / 100;
        ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        ASSERT_NE(out, nullptr);
        gst_buffer_map(out, &map, GST_MAP_READ);
        EXPECT_EQ(reinterpret_cast<const int16_t*>(map.data)[0], step.second) << "at " << step.first;
        gst_buffer_unmap(out, &map);
        gst_buffer_unref(out);
    }
    gst_object_unref(source);
    gst_harness_teardown(h);
}

}  // namespace

namespace {

// By default a snapshot is what the element sends on: the output picture at
// the output size, through the library's writers.
TEST(GstVideoSnapshotOutput, IsThePictureSentOn) {
    TempDir dir;
    const std::string png = dir / "logo.png";
    WriteWatermarkPng(png);
    for (const std::string& props : {std::string("width=64 height=36 filters=sepia watermark=") + png,
                                    std::string("crop-left=10 crop-top=4 mirror=true brightness=-20")}) {
        SCOPED_TRACE(props);
        GstHarness* h = gst_harness_new("qzvideoprocess");
        SetProperties(h->element, props);
        const GstVideoInfo info = Info("I420", 96, 54);
        gst_harness_set_src_caps_str(h, CapsString(info).c_str());
        ASSERT_EQ(gst_harness_push(h, Noise(info, 4)), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
        GstVideoInfo outInfo;
        ASSERT_TRUE(gst_video_info_from_caps(&outInfo, caps));
        gst_caps_unref(caps);
        GstVideoFrame frame;
        ASSERT_TRUE(gst_video_frame_map(&frame, &outInfo, out, GST_MAP_READ));
        ASSERT_TRUE(ReferenceSnapshot(Settings(), &frame, dir / "sent.bmp"));
        gst_video_frame_unmap(&frame);
        gst_buffer_unref(out);
        gboolean ok = FALSE;
        g_signal_emit_by_name(h->element, "snapshot", (dir / "shot.bmp").c_str(), &ok);
        EXPECT_TRUE(ok);
        const std::string shot = ReadFile(dir / "shot.bmp");
        EXPECT_TRUE(shot == ReadFile(dir / "sent.bmp")) << "the snapshot is not the picture sent on";
        // The BMP's own header says the output size.
        int32_t w = 0, hgt = 0;
        ASSERT_GT(shot.size(), 26u);
        memcpy(&w, shot.data() + 18, 4);
        memcpy(&hgt, shot.data() + 22, 4);
        EXPECT_EQ(w, GST_VIDEO_INFO_WIDTH(&outInfo));
        EXPECT_EQ(std::abs(hgt), GST_VIDEO_INFO_HEIGHT(&outInfo));
        gst_harness_teardown(h);
    }
}

}  // namespace

namespace {

// A fade of the opacity, a move and the end of the logo take effect on the
// same process object, with the image in memory: each frame equals the
// library set up afresh with those settings.
TEST(GstVideoInPlace, WatermarkChangesEqualAFreshSetup) {
    TempDir dir;
    const std::string png = dir / "logo.png", same = dir / "reference.png";
    WriteWatermarkPng(png);
    WriteWatermarkPng(same);
    GstHarness* h = gst_harness_new("qzvideoprocess");
    SetProperties(h->element, "watermark=" + png + " watermark-size=fit");
    const GstVideoInfo info = Info("I420", 96, 64);
    gst_harness_set_src_caps_str(h, CapsString(info).c_str());
    Settings s;
    s.watermark = same;  // the reference reads its own copy
    s.watermarkSize = qzhost::kWatermarkFit;
    struct Step {
        const char* properties;
        std::function<void(Settings&)> apply;
    };
    const Step steps[] = {
        {"watermark-opacity=100", [](Settings&) {}},
        {"watermark-opacity=60", [](Settings& t) { t.watermarkOpacity = 60; }},
        {"watermark-opacity=20 watermark-position=top-left", [](Settings& t) { t.watermarkOpacity = 20, t.watermarkPosition = 1; }},
        {"watermark-rect=4,4,40,24", [](Settings& t) { t.watermarkRect = "4,4,40,24"; }},
        {"watermark=", [](Settings& t) { t.watermark.clear(); }},
    };
    uint32_t seed = 10;
    for (const Step& step : steps) {
        SetProperties(h->element, step.properties);
        step.apply(s);
        EXPECT_EQ(PushAndCompare(h, info, Noise(info, seed++), s), "") << step.properties;
        // Read once: after the first frame the file is gone, and what is drawn comes from memory.
        std::remove(png.c_str());
    }
    gst_harness_teardown(h);
}

}  // namespace

namespace {

// Idle, the element takes any caps and hands the buffers on as they are.
TEST(GstVideoAnyCaps, IdlePassesAnyFormatThrough) {
    for (const char* format : {"RGB", "NV12", "GRAY8", "I420_10LE"}) {
        SCOPED_TRACE(format);
        GstHarness* h = gst_harness_new("qzvideoprocess");
        const GstVideoInfo info = Info(format, 64, 48);
        gst_harness_set_src_caps_str(h, CapsString(info).c_str());
        GstBuffer* in = Noise(info, 1);
        gst_buffer_ref(in);
        ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
        GstBuffer* out = gst_harness_pull(h);
        EXPECT_EQ(out, in);
        gst_buffer_unref(out);
        gst_buffer_unref(in);
        gst_harness_teardown(h);
    }
}

// A setting made while another format passes through: upstream is asked
// again and converts, and the element then processes.
TEST(GstVideoAnyCaps, ASettingWhilePlayingAsksUpstreamToConvert) {
    std::vector<std::string> formats;
    PlayBrighteningAt("videotestsrc num-buffers=12 ! video/x-raw,format=RGB,width=64,height=48 ! videoconvert ! "
                      "qzvideoprocess name=qz ! fakesink name=sink signal-handoffs=true sync=false",
                      3, [&](GstBuffer*, GstPad* pad) {
                          GstCaps* caps = gst_pad_get_current_caps(pad);
                          GstVideoInfo info;
                          gst_video_info_from_caps(&info, caps);
                          gst_caps_unref(caps);
                          formats.push_back(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)));
                      });
    ASSERT_EQ(formats.size(), 12u);
    EXPECT_EQ(formats.front(), "RGB") << "idle: passed through unconverted";
    EXPECT_TRUE(formats.back() == "I420" || formats.back() == "YV12") << formats.back();
}

}  // namespace

namespace {

// A controller driving the output size every buffer, from the first on: all
// 300 buffers come out, each at the size its binding gives for its time. The
// element starts idle, so upstream's first format may be one the library
// cannot work on (videotestsrc offers a 64-bit RGB first): that first buffer
// passes through while upstream is asked to convert, and is not lost to the
// failed renegotiation.
TEST(GstController, SizeBoundEveryBufferKeepsEveryFrame) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc num-buffers=300 ! video/x-raw,width=64,height=48,framerate=25/1 ! "
        "qzvideoprocess name=qz ! videoconvert ! fakesink name=sink signal-handoffs=true",
        &error);
    ASSERT_EQ(error, nullptr);
    GstElement* qz = gst_bin_get_by_name(GST_BIN(pipeline), "qz");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // Linear from 32x16 at 0 s to 331x315 at 11.96 s: one pixel more at every frame,
    // through the input's own size (a target equal to the input is no idle element).
    GstControlSource* sources[2];
    const char* names[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
        sources[i] = gst_interpolation_control_source_new();
        g_object_set(sources[i], "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
        auto* timed = GST_TIMED_VALUE_CONTROL_SOURCE(sources[i]);
        gst_timed_value_control_source_set(timed, 0, i == 0 ? 32 : 16);
        gst_timed_value_control_source_set(timed, 299 * GST_SECOND / 25, i == 0 ? 331 : 315);
        gst_object_add_control_binding(GST_OBJECT(qz),
                                       gst_direct_control_binding_new_absolute(GST_OBJECT(qz), names[i], sources[i]));
    }
    struct Seen {
        std::vector<std::pair<int, int>> sizes;
    } seen;
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad* pad, Seen* s) {
                         GstCaps* caps = gst_pad_get_current_caps(pad);
                         GstVideoInfo info;
                         gst_video_info_from_caps(&info, caps);
                         gst_caps_unref(caps);
                         s->sizes.emplace_back(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
                     }),
                     &seen);
    PlayToEnd(pipeline);
    EXPECT_EQ(seen.sizes.size(), 300u);
    for (size_t i = 0; i < seen.sizes.size(); ++i) {
        const std::pair<int, int> bound(32 + int(i), 16 + int(i));
        const bool passed = i == 0 && seen.sizes[i] == std::pair<int, int>(64, 48);
        EXPECT_TRUE(seen.sizes[i] == bound || passed)
            << "buffer " << i << " is " << seen.sizes[i].first << "x" << seen.sizes[i].second;
    }
    for (GstControlSource* s : sources) gst_object_unref(s);
    gst_object_unref(sink);
    gst_object_unref(qz);
    gst_object_unref(pipeline);
}

}  // namespace
