// SPDX-License-Identifier: BSD-2-Clause
// qzaudioprocess in a stream as audioresample behaves: gaps resync, held
// samples go out before a reset, streams and segments stamp and clip.
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <functional>

#include "gst_support.h"

namespace {

std::string Caps(int rate, int ch) {
    return "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(rate) + ",channels=" +
           std::to_string(ch);
}

GstBuffer* Tone(size_t frames, GstClockTime pts, int rate, uint32_t seed = 1) {
    std::vector<int16_t> v(frames);
    for (auto& s : v) s = int16_t((seed = seed * 1664525u + 1013904223u) >> 18);
    GstBuffer* b = gst_buffer_new_memdup(v.data(), v.size() * 2);
    GST_BUFFER_PTS(b) = pts;
    GST_BUFFER_DURATION(b) = gst_util_uint64_scale_int(frames, GST_SECOND, rate);
    return b;
}

struct Pulled {
    GstClockTime pts;
    guint64 frames;
    bool discont;
};

std::vector<Pulled> PullAll(GstHarness* h, int channels) {
    std::vector<Pulled> out;
    while (GstBuffer* b = gst_harness_try_pull(h)) {
        out.push_back({GST_BUFFER_PTS(b), gst_buffer_get_size(b) / 2 / guint64(channels),
                       GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DISCONT)});
        gst_buffer_unref(b);
    }
    return out;
}

guint64 Frames(const std::vector<Pulled>& v) {
    guint64 n = 0;
    for (const Pulled& p : v) n += p.frames;
    return n;
}

GstHarness* Resampler(int inRate, int outRate) {
    GstHarness* h = gst_harness_new("qzaudioprocess");
    gst_harness_set_sink_caps_str(h, Caps(outRate, 1).c_str());
    gst_harness_set_src_caps_str(h, Caps(inRate, 1).c_str());
    return h;
}

// A jump of the timestamps without the DISCONT flag resyncs the output to them.
TEST(GstAudioTimestamps, AGapWithoutTheFlagResyncs) {
    GstHarness* h = Resampler(8000, 11025);
    ASSERT_EQ(gst_harness_push(h, Tone(800, 0, 8000)), GST_FLOW_OK);
    PullAll(h, 1);
    ASSERT_EQ(gst_harness_push(h, Tone(800, 10 * GST_SECOND, 8000, 2)), GST_FLOW_OK);
    const std::vector<Pulled> after = PullAll(h, 1);
    ASSERT_FALSE(after.empty());
    const Pulled& last = after.back();
    EXPECT_EQ(last.pts, 10 * GST_SECOND) << "audioresample gives 10.000 s";
    EXPECT_TRUE(last.discont);
    for (size_t i = 0; i + 1 < after.size(); ++i) EXPECT_LT(after[i].pts, GST_SECOND) << "held samples before the gap";
    // Small jitter is no gap.
    ASSERT_EQ(gst_harness_push(h, Tone(800, 10 * GST_SECOND + 100 * GST_MSECOND + GST_MSECOND, 8000, 3)), GST_FLOW_OK);
    const std::vector<Pulled> next = PullAll(h, 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].pts, last.pts + gst_util_uint64_scale_int(last.frames, GST_SECOND, 11025));
    EXPECT_FALSE(next[0].discont);
    gst_harness_teardown(h);
}

struct BreakCase {
    const char* name;
    std::function<void(GstHarness*)> apply;  // what ends the first piece
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

GstEvent* Segment(GstClockTime start) {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = start;
    segment.time = start;
    return gst_event_new_segment(&segment);
}

const BreakCase kBreaks[] = {
    {"Eos", [](GstHarness* h) { gst_harness_push_event(h, gst_event_new_eos()); }},
    {"Discont",
     [](GstHarness* h) {
         GstBuffer* b = Tone(400, GST_SECOND, 8000, 9);
         GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DISCONT);
         gst_harness_push(h, b);
     }},
    {"NewCaps", [](GstHarness* h) { gst_harness_set_src_caps_str(h, Caps(16000, 1).c_str()); }},
    {"Segment", [](GstHarness* h) { gst_harness_push_event(h, Segment(0)); }},
    {"StreamStart", [](GstHarness* h) { gst_harness_push_event(h, gst_event_new_stream_start("second")); }},
};

class GstAudioHeldSamples : public testing::TestWithParam<BreakCase> {};

// Whatever ends a piece of the stream, the converter's held samples go out
// first: the piece comes out whole, as at the end of the stream.
TEST_P(GstAudioHeldSamples, GoOutBeforeTheConverterIsReset) {
    GstHarness* whole = Resampler(8000, 44100);
    ASSERT_EQ(gst_harness_push(whole, Tone(333, 0, 8000)), GST_FLOW_OK);
    gst_harness_push_event(whole, gst_event_new_eos());
    const guint64 expected = Frames(PullAll(whole, 1));
    gst_harness_teardown(whole);

    GstHarness* h = Resampler(8000, 44100);
    ASSERT_EQ(gst_harness_push(h, Tone(333, 0, 8000)), GST_FLOW_OK);
    const guint64 before = Frames(PullAll(h, 1));
    GetParam().apply(h);
    std::vector<Pulled> rest = PullAll(h, 1);
    // The piece's own samples come first, stamped after what went out before.
    guint64 piece = before;
    for (const Pulled& p : rest)
        if (p.pts < GST_SECOND / 10) piece += p.frames;
    EXPECT_EQ(piece, expected) << "pushed before the break: " << before;
    gst_harness_teardown(h);
}

INSTANTIATE_TEST_SUITE_P(, GstAudioHeldSamples, testing::ValuesIn(kBreaks),
                         [](const testing::TestParamInfo<BreakCase>& i) { return std::string(i.param.name); });

// A new stream is stamped on its own segment, not after the samples of the last one.
TEST(GstAudioTimestamps, ANewStreamStartsOnItsOwnSegment) {
    GstHarness* h = Resampler(8000, 8000);
    ASSERT_EQ(gst_harness_push(h, Tone(8000, 0, 8000)), GST_FLOW_OK);
    PullAll(h, 1);
    gst_harness_push_event(h, gst_event_new_stream_start("next"));
    gst_harness_push_event(h, Segment(0));
    ASSERT_EQ(gst_harness_push(h, Tone(800, 0, 8000)), GST_FLOW_OK);
    const std::vector<Pulled> out = PullAll(h, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pts, 0u);
    gst_harness_teardown(h);
}

// Samples outside the segment are cut off, as gst_audio_buffer_clip does.
TEST(GstAudioTimestamps, BuffersAreClippedToTheSegment) {
    GstHarness* h = Resampler(8000, 8000);
    gst_harness_push_event(h, Segment(50 * GST_MSECOND));
    ASSERT_EQ(gst_harness_push(h, Tone(800, 0, 8000)), GST_FLOW_OK);  // 0 .. 100 ms
    std::vector<Pulled> out = PullAll(h, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pts, 50 * GST_MSECOND);
    EXPECT_EQ(out[0].frames, 400u);
    ASSERT_EQ(gst_harness_push(h, Tone(80, 0, 8000)), GST_FLOW_OK);  // wholly before the segment
    EXPECT_TRUE(PullAll(h, 1).empty());
    gst_harness_teardown(h);
}

// Metas of the test: one API tagged "audio" alone, one tagged "audio" and "rate";
// each copies itself by its implementation's name.
struct TestMeta {
    GstMeta meta;
};

template <const char* Impl>
gboolean CopyMeta(GstBuffer* to, GstMeta*, GstBuffer*, GQuark type, gpointer) {
    return GST_META_TRANSFORM_IS_COPY(type) && gst_buffer_add_meta(to, gst_meta_get_info(Impl), nullptr) != nullptr;
}

constexpr char kAudioImpl[] = "QzTestAudioMeta";
constexpr char kRateImpl[] = "QzTestRateMeta";

template <const char* Impl>
const GstMetaInfo* Register(const char* api, const gchar** tags) {
    if (const GstMetaInfo* known = gst_meta_get_info(Impl)) return known;
    return gst_meta_register(gst_meta_api_type_register(api, tags), Impl, sizeof(TestMeta),
                             [](GstMeta*, gpointer, GstBuffer*) -> gboolean { return TRUE; }, nullptr,
                             CopyMeta<Impl>);
}

// Resampled buffers keep only metas that say nothing of the samples' number or rate.
TEST(GstAudioMetas, OnlyAudioTaggedMetasReachResampledBuffers) {
    static const gchar* audio[] = {GST_META_TAG_AUDIO_STR, nullptr};
    static const gchar* rate[] = {GST_META_TAG_AUDIO_STR, GST_META_TAG_AUDIO_RATE_STR, nullptr};
    const GstMetaInfo* audioMeta = Register<kAudioImpl>("QzTestAudioMetaAPI", audio);
    const GstMetaInfo* rateMeta = Register<kRateImpl>("QzTestRateMetaAPI", rate);
    ASSERT_TRUE(audioMeta && rateMeta);
    GstHarness* h = Resampler(8000, 16000);
    GstBuffer* in = Tone(800, 0, 8000);
    gst_buffer_add_meta(in, audioMeta, nullptr);
    gst_buffer_add_meta(in, rateMeta, nullptr);
    ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(gst_buffer_get_meta(out, audioMeta->api), nullptr);
    EXPECT_EQ(gst_buffer_get_meta(out, rateMeta->api), nullptr) << "a rate-dependent meta is not copied";
    gst_buffer_unref(out);
    gst_harness_teardown(h);
}

}  // namespace
