// SPDX-License-Identifier: BSD-2-Clause
// video-direction, hue and gamma in the element: the turns give videoflip's
// bytes, auto follows the image-orientation tags as videoflip does and says
// downstream that the picture is upright, pointers go back through the turn,
// and hue and gamma follow videobalance's formula and the gamma curve.
#include <gst/check/gstharness.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gst_support.h"

namespace {

using namespace qzgsttest;

// The bytes come from a linear congruential generator, so the same size and seed give the same
// picture: both elements get equal input and a failure repeats. Noise also makes a sample that
// lands in the wrong place show, which a flat picture would hide. The caller owns the buffer.
GstBuffer* Noise(gsize size, uint32_t seed) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // The state wraps modulo 2^32 and the shift takes its top byte, as the low bits of such a
    // generator repeat after short periods.
    for (gsize i = 0; i < map.size; ++i) map.data[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    gst_buffer_unmap(buffer, &map);
    return buffer;
}

// There is no destructor: an Output from Through holds a reference that Release must drop. Where a
// test points buffer at its own input instead, that input's unref is the only one.
struct Output {
    GstVideoInfo info;
    GstBuffer* buffer = nullptr;
    std::string orientationTag;  // the image-orientation of the last tag event sent on, "" for none
};

// Pushes the input (after the events given) through one element and pulls what comes out.
Output Through(const char* element, const std::string& properties, const GstVideoInfo& in, GstBuffer* input,
           const std::vector<GstEvent*>& events = {}) {
    Output result;
    GstHarness* h = gst_harness_new(element);
    // The properties come before the caps, so that the output size is negotiated with the turn
    // already set.
    SetProperties(h->element, properties);
    gst_harness_set_src_caps(h, gst_video_info_to_caps(&in));
    // Pushing takes each event over, so a list of events serves one call only.
    for (GstEvent* e : events) gst_harness_push_event(h, e);
    // The push consumes one reference and the extra one keeps the input for the next run. With two
    // references the buffer is not writable, so an element working in place has to copy it and the
    // caller's samples stay as they were.
    EXPECT_EQ(gst_harness_push(h, gst_buffer_ref(input)), GST_FLOW_OK) << element << " " << properties;
    result.buffer = gst_harness_pull(h);
    // The size is read from the negotiated caps, not taken from the input: 321x241 turned by 90r
    // arrives as 241x321.
    GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
    EXPECT_TRUE(caps != nullptr && gst_video_info_from_caps(&result.info, caps));
    if (caps != nullptr) gst_caps_unref(caps);
    // A later orientation replaces an earlier one, so the last is kept; a tag event without an
    // orientation leaves the value alone.
    while (GstEvent* e = gst_harness_try_pull_event(h)) {
        if (GST_EVENT_TYPE(e) == GST_EVENT_TAG) {
            GstTagList* tags = nullptr;
            gst_event_parse_tag(e, &tags);
            gchar* value = nullptr;
            // The getter hands out a copy to free. When the tag is missing, value stays null,
            // which g_free accepts.
            if (gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &value)) result.orientationTag = value;
            g_free(value);
        }
        gst_event_unref(e);
    }
    gst_harness_teardown(h);
    return result;
}

// "" when both frames hold the same samples of components first..last - 1 (their strides may
// differ) within tolerance, else where they first differ.
std::string Compare(const Output& a, const Output& b, int tolerance = 0, int first = 0, int last = 3) {
    // The loops below take width, height and pixel stride from the first frame for both, so size
    // and format must be equal before any sample is read.
    if (GST_VIDEO_INFO_WIDTH(&a.info) != GST_VIDEO_INFO_WIDTH(&b.info) ||
        GST_VIDEO_INFO_HEIGHT(&a.info) != GST_VIDEO_INFO_HEIGHT(&b.info) ||
        GST_VIDEO_INFO_FORMAT(&a.info) != GST_VIDEO_INFO_FORMAT(&b.info))
        return "caps differ: " + std::to_string(GST_VIDEO_INFO_WIDTH(&a.info)) + "x" +
               std::to_string(GST_VIDEO_INFO_HEIGHT(&a.info)) + " and " + std::to_string(GST_VIDEO_INFO_WIDTH(&b.info)) +
               "x" + std::to_string(GST_VIDEO_INFO_HEIGHT(&b.info));
    GstVideoFrame fa, fb;
    if (!gst_video_frame_map(&fa, &a.info, a.buffer, GST_MAP_READ)) return "cannot map";
    if (!gst_video_frame_map(&fb, &b.info, b.buffer, GST_MAP_READ)) {
        gst_video_frame_unmap(&fa);
        return "cannot map";
    }
    // A text in where ends all three loops, so the message names the first difference in
    // component, row and column order.
    std::string where;
    for (int c = first; c < last && where.empty(); ++c) {
        const int w = GST_VIDEO_FRAME_COMP_WIDTH(&fa, c), h = GST_VIDEO_FRAME_COMP_HEIGHT(&fa, c);
        // The step between samples of one component is 1 in I420 and 2 for the interleaved chroma
        // of NV12, so one loop reads both layouts.
        const int ps = GST_VIDEO_FRAME_COMP_PSTRIDE(&fa, c);
        const auto* pa = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&fa, c));
        const auto* pb = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&fb, c));
        for (int y = 0; y < h && where.empty(); ++y)
            for (int x = 0; x < w && where.empty(); ++x) {
                // Each frame uses its own row stride, since two elements may pad their rows
                // differently.
                const int va = pa[size_t(y) * GST_VIDEO_FRAME_COMP_STRIDE(&fa, c) + size_t(x) * ps];
                const int vb = pb[size_t(y) * GST_VIDEO_FRAME_COMP_STRIDE(&fb, c) + size_t(x) * ps];
                if (std::abs(va - vb) > tolerance)
                    where = "component " + std::to_string(c) + " at " + std::to_string(x) + "," + std::to_string(y) +
                            ": " + std::to_string(va) + " and " + std::to_string(vb);
            }
    }
    gst_video_frame_unmap(&fa);
    gst_video_frame_unmap(&fb);
    return where;
}

// Clearing the pointer makes a second call do nothing.
void Release(Output* o) {
    if (o->buffer != nullptr) gst_buffer_unref(o->buffer);
    o->buffer = nullptr;
}

// Both elements are given these same names. The methods auto and custom have tests of their own
// below.
const char* const kMethods[] = {"identity", "90r", "180", "90l", "horiz", "vert", "ul-lr", "ur-ll"};

TEST(GstVideoDirection, EveryMethodGivesVideoflipsBytes) {
    for (const GstVideoFormat format : {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_NV12}) {
        GstVideoInfo in;
        // Odd sides put the rounding to the test: the chroma of 321x241 is 161x121, and its last
        // column and row cover a single luma column and row.
        gst_video_info_set_format(&in, format, 321, 241);
        GstBuffer* input = Noise(in.size, 11);
        for (const char* method : kMethods) {
            SCOPED_TRACE(std::string(gst_video_format_to_string(format)) + " " + method);
            const std::string own = std::string("video-direction=") + method;
            Output ours = Through("qzvideoprocess", own, in, input);
            Output theirs = Through("videoflip", std::string("video-direction=") + method, in, input);
            EXPECT_EQ(Compare(ours, theirs), "");
            Release(&ours);
            Release(&theirs);
        }
        gst_buffer_unref(input);
    }
}

// The event takes the tag list over, and the harness takes the event when it is pushed, so nothing
// here is left to free.
GstEvent* OrientationTag(const char* orientation, GstTagScope scope) {
    GstTagList* tags = gst_tag_list_new(GST_TAG_IMAGE_ORIENTATION, orientation, nullptr);
    gst_tag_list_set_scope(tags, scope);
    return gst_event_new_tag(tags);
}

TEST(GstVideoDirection, AutoFollowsTheOrientationTagsAsVideoflipDoes) {
    GstVideoInfo in;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_I420, 321, 241);
    GstBuffer* input = Noise(in.size, 5);
    const struct {
        const char* name;
        std::vector<std::pair<const char*, GstTagScope>> tags;
        const char* videoflip;  // videoflip's properties that give the same picture
    } cases[] = {
        {"stream rotate-90", {{"rotate-90", GST_TAG_SCOPE_STREAM}}, "video-direction=auto"},
        {"stream rotate-180", {{"rotate-180", GST_TAG_SCOPE_STREAM}}, "video-direction=auto"},
        {"stream rotate-270", {{"rotate-270", GST_TAG_SCOPE_STREAM}}, "video-direction=auto"},
        {"stream flip-rotate-90", {{"flip-rotate-90", GST_TAG_SCOPE_STREAM}}, "video-direction=auto"},
        {"global rotate-90", {{"rotate-90", GST_TAG_SCOPE_GLOBAL}}, "video-direction=auto"},
        {"global then stream", {{"rotate-90", GST_TAG_SCOPE_GLOBAL}, {"rotate-180", GST_TAG_SCOPE_STREAM}},
         "video-direction=auto"},
        // A stream's own tag wins over a global one that comes after it, as videoflip does from
        // GStreamer 1.24 on (1.22's takes the last tag of either scope).
        {"stream then global", {{"rotate-270", GST_TAG_SCOPE_STREAM}, {"rotate-90", GST_TAG_SCOPE_GLOBAL}},
         "video-direction=90l"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list is built at each call, because every run consumes the events it is given.
        auto events = [&] {
            std::vector<GstEvent*> out;
            for (const auto& t : c.tags) out.push_back(OrientationTag(t.first, t.second));
            return out;
        };
        // With no properties set, this run also checks that following the tags is the default.
        Output ours = Through("qzvideoprocess", "", in, input, events());
        Output theirs = Through("videoflip", c.videoflip, in, input, events());
        EXPECT_EQ(Compare(ours, theirs), "");
        // Downstream nothing turns the picture again.
        EXPECT_EQ(ours.orientationTag, "rotate-0");
        Release(&ours);
        Release(&theirs);
        // A method that is set wins over the tags, and the tags go on as they came.
        Output fixed = Through("qzvideoprocess", "video-direction=vert", in, input, events());
        // The reference needs no tags, as its method is fixed.
        Output flipped = Through("videoflip", "video-direction=vert", in, input);
        EXPECT_EQ(Compare(fixed, flipped), "");
        // The last tag pushed is the last one sent on: "global then stream" gives rotate-180.
        EXPECT_EQ(fixed.orientationTag, c.tags.back().first);
        Release(&fixed);
        Release(&flipped);
    }
    gst_buffer_unref(input);
}

TEST(GstVideoDirection, CustomIsTakenAsIdentity) {
    GstElement* element = gst_element_factory_make("qzvideoprocess", nullptr);
    ASSERT_NE(element, nullptr);
    g_object_set(element, "video-direction", GST_VIDEO_ORIENTATION_CUSTOM, nullptr);
    // No method has the value -1, so a read that wrote nothing could not pass for identity.
    gint got = -1;
    g_object_get(element, "video-direction", &got, nullptr);
    EXPECT_EQ(got, GST_VIDEO_ORIENTATION_IDENTITY);
    // GstVideoDirection is an interface, and the instance check covers implemented interfaces as
    // well as parent classes.
    EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(element, GST_TYPE_VIDEO_DIRECTION));
    gst_object_unref(element);
}

// A pointer on the turned picture goes back to where it lies in the frame upstream.
TEST(GstVideoDirection, PointersGoBackThroughTheTurn) {
    GstHarness* h = gst_harness_new("qzvideoprocess");
    SetProperties(h->element, "video-direction=90r");
    GstVideoInfo in;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_I420, 64, 48);
    gst_harness_set_src_caps(h, gst_video_info_to_caps(&in));
    GstBuffer* buffer = Noise(in.size, 2);
    // The harness takes this buffer over, so it is not released here. The frame goes through first
    // so that the 90r caps are negotiated before the pointer event travels back.
    ASSERT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK);
    gst_buffer_unref(gst_harness_pull(h));
    // Output 48x64: its point (10, 20) is the frame's (20, 48 - 10).
    ASSERT_TRUE(gst_harness_push_upstream_event(
        h, gst_navigation_event_new_mouse_button_press(1, 10, 20, GST_NAVIGATION_MODIFIER_NONE)));
    GstEvent* event = nullptr;
    // Other upstream events may be queued ahead of the navigation event and are dropped. An empty
    // queue ends the loop with null, which the next check reports.
    while ((event = gst_harness_try_pull_upstream_event(h)) != nullptr && GST_EVENT_TYPE(event) != GST_EVENT_NAVIGATION)
        gst_event_unref(event);
    ASSERT_NE(event, nullptr);
    double x = 0, y = 0;
    ASSERT_TRUE(gst_navigation_event_get_coordinates(event, &x, &y));
    // Coordinates are points on the picture, not sample indexes, so the turn gives 48 - 10 = 38
    // and not 37.
    EXPECT_DOUBLE_EQ(x, 20);
    EXPECT_DOUBLE_EQ(y, 38);
    gst_event_unref(event);
    gst_harness_teardown(h);
}

TEST(GstPictureControls, HueFollowsVideobalanceWithLumaUntouched) {
    GstVideoInfo in;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_I420, 65, 33);
    GstBuffer* input = Noise(in.size, 9);
    // This borrows the input so that Compare can take it as a frame; it is not passed to Release.
    Output source;
    source.info = in;
    source.buffer = input;
    for (const int degrees : {-180, -90, -45, 30, 90, 180}) {
        SCOPED_TRACE(degrees);
        Output ours = Through("qzvideoprocess", "video-direction=identity hue=" + std::to_string(degrees), in, input);
        char hue[32];
        // videobalance takes half turns from -1 to 1 where the element takes degrees: -45 becomes
        // -0.250000.
        std::snprintf(hue, sizeof hue, "hue=%.6f", degrees / 180.0);
        Output theirs = Through("videobalance", hue, in, input);
        // Luma alone is compared, and exactly. The next check covers all components but allows a
        // difference of one, for rounding.
        EXPECT_EQ(Compare(ours, source, 0, 0, 1), "") << "luma";
        EXPECT_EQ(Compare(ours, theirs, 1), "");
        Release(&ours);
        Release(&theirs);
    }
    gst_buffer_unref(input);
}

TEST(GstPictureControls, GammaFollowsTheCurveWithChromaUntouched) {
    GstVideoInfo in;
    // 64x16 holds 1024 luma samples, four neighbours for each of the 256 values: the last column
    // of the last row is 15 * 16 + 63 / 4 = 255.
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_I420, 64, 16);
    GstBuffer* input = gst_buffer_new_allocate(nullptr, in.size, nullptr);
    GstVideoFrame frame;
    ASSERT_TRUE(gst_video_frame_map(&frame, &in, input, GST_MAP_WRITE));
    // Every luma value once; chroma graded.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, 0))[y * GST_VIDEO_FRAME_COMP_STRIDE(&frame, 0) + x] =
                uint8_t(y * 16 + x / 4);
    // The values stay within a byte: U runs from 60 to 147 and V from 120 to 207, so nothing
    // wraps.
    for (int c = 1; c < 3; ++c)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                static_cast<uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c))[y * GST_VIDEO_FRAME_COMP_STRIDE(&frame, c) + x] =
                    uint8_t(c * 60 + y * 8 + x);
    gst_video_frame_unmap(&frame);
    Output source;
    source.info = in;
    source.buffer = input;
    for (const double gamma : {0.01, 0.5, 1.0, 2.2, 10.0}) {
        SCOPED_TRACE(gamma);
        char properties[64];
        std::snprintf(properties, sizeof properties, "video-direction=identity gamma=%g", gamma);
        Output ours = Through("qzvideoprocess", properties, in, input);
        ASSERT_TRUE(gst_video_frame_map(&frame, &ours.info, ours.buffer, GST_MAP_READ));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                const int v = y * 16 + x / 4;
                // Gamma 1 returns v itself. At gamma 2.2 a luma of 64 rises to about 136, and at
                // 0.5 it falls to about 16.
                const double expected = 255 * std::pow(v / 255.0, 1 / gamma);
                const int got = static_cast<const uint8_t*>(
                    GST_VIDEO_FRAME_COMP_DATA(&frame, 0))[y * GST_VIDEO_FRAME_COMP_STRIDE(&frame, 0) + x];
                // A difference of up to one accepts either way of rounding the curve to a byte.
                EXPECT_LE(std::fabs(got - expected), 1.0) << "Y " << v;
            }
        gst_video_frame_unmap(&frame);
        // Components 1 and 2 must equal the input exactly, at every gamma.
        EXPECT_EQ(Compare(ours, source, 0, 1, 3), "") << "chroma";
        Release(&ours);
    }
    gst_buffer_unref(input);
}

}  // namespace
