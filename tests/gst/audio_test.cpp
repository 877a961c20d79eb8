// SPDX-License-Identifier: BSD-2-Clause
// qzaudioprocess through GstHarness: samples equal to the library's
// AudioProcess fed the same buffers, timestamps continuous from the first.
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "gst_support.h"

namespace {

// The test's own decoder: one block per read, as the element hands them on.
class BlockDecoder : public AudioDecoder {
public:
    // At 44100 Hz mono this gives 88200 bytes per second, two bytes to a 16-bit sample.
    BlockDecoder(int rate, int channels) {
        format_.sampleRate = rate;
        format_.channels = channels;
        format_.bitsPerSample = 16;
        format_.bytesPerSecond = rate * channels * 2;
    }
    // Rewinds as well as replaces, so input left unread from the block before is lost. A caller
    // has to read a block out before it sets the next.
    void Set(const std::vector<int16_t>& block) { block_ = block, at_ = 0; }
    // The slots return 0 and do nothing; only ReadSamples and GetFormat carry behaviour here.
    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Slot3(double) override { return 0; }
    // Counts are in samples, not frames. A read stops short at the block's end, and once the block
    // is used up each read returns 0 until Set is called again.
    int32_t ReadSamples(void* buffer, int32_t count) override {
        const int32_t n = std::min<int32_t>(count, int32_t(block_.size() - at_));
        std::memcpy(buffer, block_.data() + at_, size_t(n) * 2);
        at_ += size_t(n);
        return n;
    }
    int32_t Slot5(void*) override { return 0; }
    AudioFormat* GetFormat() override { return &format_; }

private:
    AudioFormat format_{};
    std::vector<int16_t> block_;
    // Index in samples of the next one to read; it stays between 0 and the size of block_.
    size_t at_ = 0;
};

// What the library gives for the blocks, each read whole with room to spare;
// `ended`: then the decoder's end (a read of nothing), read until it gives nothing.
std::vector<int16_t> Reference(const std::vector<std::vector<int16_t>>& blocks, int inRate, int inCh, int outRate,
                               int outCh, int volume, int quality = QZX_AUDIO_QUALITY_DEFINED, bool ended = false) {
    BlockDecoder decoder(inRate, inCh);
    // A difference in either rate or channels passes both output values: 8000 mono to 8000 stereo
    // passes 8000 and 2. With the same format on both sides, both are passed as 0.
    const bool convert = inRate != outRate || inCh != outCh;
    AudioDecoder* process = PCCreateAudioProcess(&decoder, convert ? outRate : 0, convert ? outCh : 0, 16);
    PCSetVolum(process, volume);
    QZXSetAudioQuality(process, quality);
    std::vector<int16_t> out;
    for (const auto& block : blocks) {
        decoder.Set(block);
        // The largest growth among the cases is three times, 32000 to 96000 Hz, so twelve times
        // the input leaves ample room, and the extra 64 serves blocks of a sample or two. Room
        // matters because each block gets a single read.
        std::vector<int16_t> buf(block.size() * 12 + 64);
        const int32_t n = process->ReadSamples(buf.data(), int32_t(buf.size()));
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    // With an empty block the decoder answers 0 from here on, which the process sees as the end of
    // its input.
    decoder.Set({});
    std::vector<int16_t> buf(4096);
    // `ended` is tested before the read, so without it the process never meets the end and
    // whatever it still holds stays out of the result.
    for (int32_t n; ended && (n = process->ReadSamples(buf.data(), int32_t(buf.size()))) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    // The process was given a pointer to the local decoder, so it is destroyed while that decoder
    // still exists.
    PCDestroyAudioProcess(process);
    return out;
}

std::vector<int16_t> Noise(size_t count, uint32_t seed) {
    std::vector<int16_t> v(count);
    // Unsigned arithmetic wraps, and the upper 16 bits become the sample. The sequence depends on
    // the seed alone: seed 1 starts with 15496 on each run, so a failure can be repeated.
    for (auto& s : v) s = int16_t((seed = seed * 1664525u + 1013904223u) >> 16);
    return v;
}

// The samples are copied into the buffer. An empty vector gives a buffer with no memory but still
// with a timestamp. No duration is set, and the push takes over the caller's reference.
GstBuffer* ToBuffer(const std::vector<int16_t>& samples, GstClockTime pts) {
    GstBuffer* b = samples.empty() ? gst_buffer_new() : gst_buffer_new_memdup(samples.data(), samples.size() * 2);
    GST_BUFFER_PTS(b) = pts;
    return b;
}

struct AudioCase {
    const char* name;
    int inRate, inCh, outRate, outCh, volume;
};

// googletest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

// The noise spans the full 16-bit range, so at volume 400 samples beyond about 8191 either way no
// longer fit and the clipping is compared too.
const AudioCase kCases[] = {
    {"Mono44100ToStereo48000", 44100, 1, 48000, 2, 100},
    {"Mono44100ToStereo48000Volume80", 44100, 1, 48000, 2, 80},
    {"Stereo48000ToMono22050LoudClipped", 48000, 2, 22050, 1, 400},
    {"StereoUpsampled", 32000, 2, 96000, 2, 100},
    {"SameFormatVolumeOnly", 22050, 2, 22050, 2, 50},
    {"MonoToStereoSameRate", 8000, 1, 8000, 2, 1000},
};

class GstAudioOutput : public testing::TestWithParam<AudioCase> {};

std::string Caps(int rate, int ch) {
    return "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(rate) +
           ",channels=" + std::to_string(ch);
}

// Pushes blocks of these frame counts from pts `start`; collects output samples
// and checks each output buffer continues the timestamps of the one before.
std::vector<int16_t> PushAll(GstHarness* h, const AudioCase& c, const std::vector<std::vector<int16_t>>& blocks,
                         GstClockTime start) {
    GstClockTime pts = start;
    for (const auto& block : blocks) {
        EXPECT_EQ(gst_harness_push(h, ToBuffer(block, pts)), GST_FLOW_OK);
        // Rounded down for each block: 1024 frames at 44100 Hz add 23219954 ns. The input stamps
        // can thus lag the exact time by less than a nanosecond per block.
        pts += gst_util_uint64_scale_int(block.size() / c.inCh, GST_SECOND, c.inRate);
    }
    std::vector<int16_t> out;
    GstClockTime expected = start;
    guint64 frames = 0;
    while (GstBuffer* b = gst_harness_try_pull(h)) {
        EXPECT_EQ(GST_BUFFER_PTS(b), expected) << "after " << frames << " frames";
        // Offsets are counted from 0 within this call, so it suits only an element whose output
        // has not started yet.
        EXPECT_EQ(GST_BUFFER_OFFSET(b), frames);
        GstMapInfo map;
        gst_buffer_map(b, &map, GST_MAP_READ);
        const auto* s = reinterpret_cast<const int16_t*>(map.data);
        out.insert(out.end(), s, s + map.size / 2);
        frames += map.size / 2 / c.outCh;
        gst_buffer_unmap(b, &map);
        expected = GST_BUFFER_PTS(b) + GST_BUFFER_DURATION(b);
        // The end is worked out from the total of frames, so rounding may not pile up: at 48000 Hz
        // one frame ends at 20833 ns and three at 62500, not 62499.
        EXPECT_EQ(expected, start + gst_util_uint64_scale_int(frames, GST_SECOND, c.outRate));
        gst_buffer_unref(b);
    }
    return out;
}

TEST_P(GstAudioOutput, EqualsTheLibrarysAudioProcess) {
    const AudioCase& c = GetParam();
    GstHarness* h = gst_harness_new("qzaudioprocess");
    // Must be set, since the element's default is high while Reference defaults to the defined
    // quality.
    gst_util_set_object_arg(G_OBJECT(h->element), "quality", "defined");
    g_object_set(h->element, "volume", c.volume, nullptr);
    gst_harness_set_sink_caps_str(h, Caps(c.outRate, c.outCh).c_str());
    gst_harness_set_src_caps_str(h, Caps(c.inRate, c.inCh).c_str());
    std::vector<std::vector<int16_t>> blocks;
    uint32_t seed = 1;
    // Blocks of one and two frames show whether the converter's state carries over between
    // buffers. Each block has its own seed.
    for (size_t frames : {1024, 441, 1, 2, 4096, 777, 1024}) blocks.push_back(Noise(frames * c.inCh, seed++));
    // A start other than zero shows that the output stamps follow the first buffer.
    const std::vector<int16_t> out = PushAll(h, c, blocks, GST_SECOND);
    const std::vector<int16_t> ref = Reference(blocks, c.inRate, c.inCh, c.outRate, c.outCh, c.volume);
    EXPECT_EQ(out.size(), ref.size());
    EXPECT_TRUE(out == ref) << "samples differ from the library's";
    gst_harness_teardown(h);
}

// The names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(, GstAudioOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<AudioCase>& i) { return std::string(i.param.name); });

// A discontinuity starts a new process object and new timestamps from its buffer.
TEST(GstAudioStream, DiscontinuityStartsAfresh) {
    const AudioCase c{"", 44100, 1, 48000, 2, 100};
    GstHarness* h = gst_harness_new("qzaudioprocess");
    gst_util_set_object_arg(G_OBJECT(h->element), "quality", "defined");
    gst_harness_set_sink_caps_str(h, Caps(48000, 2).c_str());
    gst_harness_set_src_caps_str(h, Caps(44100, 1).c_str());
    const std::vector<std::vector<int16_t>> first = {Noise(1000, 1), Noise(1000, 2)};
    const std::vector<std::vector<int16_t>> second = {Noise(700, 3), Noise(900, 4)};
    // PushAll empties the harness queue, so the next buffer pulled belongs to the jump.
    EXPECT_EQ(PushAll(h, c, first, 0), Reference(first, 44100, 1, 48000, 2, 100));
    GstBuffer* jump = ToBuffer(second[0], 10 * GST_SECOND);
    GST_BUFFER_FLAG_SET(jump, GST_BUFFER_FLAG_DISCONT);
    ASSERT_EQ(gst_harness_push(h, jump), GST_FLOW_OK);
    GstBuffer* out = gst_harness_pull(h);
    EXPECT_EQ(GST_BUFFER_PTS(out), 10 * GST_SECOND);
    EXPECT_EQ(GST_BUFFER_OFFSET(out), 0u);
    gst_buffer_unref(out);
    // 700 frames at 44100 Hz last 15873015.87 ns, so this buffer follows on from the jump without
    // a gap.
    ASSERT_EQ(gst_harness_push(h, ToBuffer(second[1], 10 * GST_SECOND + 15873016)), GST_FLOW_OK);
    gst_buffer_unref(gst_harness_pull(h));
    gst_harness_teardown(h);
}

// The default, high quality: the library's high-quality converter, the same
// samples whatever the buffers, and at the end of the stream the filter's
// tail, so the output is the input's length times the ratio, rounded up.
TEST(GstAudioQuality, HighByDefaultEqualsTheLibraryToTheEnd) {
    struct Case {
        int inRate, inCh, outRate, outCh;
    } cases[] = {{44100, 2, 48000, 2}, {48000, 1, 44100, 2}, {44100, 2, 8000, 1}};
    for (const Case& q : cases) {
        const AudioCase c{"", q.inRate, q.inCh, q.outRate, q.outCh, 100};
        SCOPED_TRACE(::testing::Message() << c.inRate << " to " << c.outRate);
        GstHarness* h = gst_harness_new("qzaudioprocess");
        gint value = 0;
        // Read before anything sets it, so this is the default.
        g_object_get(h->element, "quality", &value, nullptr);
        EXPECT_EQ(value, QZX_AUDIO_QUALITY_HIGH);
        gst_harness_set_sink_caps_str(h, Caps(c.outRate, c.outCh).c_str());
        gst_harness_set_src_caps_str(h, Caps(c.inRate, c.inCh).c_str());
        std::vector<std::vector<int16_t>> blocks;
        uint32_t seed = 9;
        size_t frames = 0;
        for (size_t n : {1024, 441, 1, 2, 4096, 777}) blocks.push_back(Noise(n * c.inCh, seed++)), frames += n;
        GstClockTime pts = 0;
        for (const auto& block : blocks) {
            ASSERT_EQ(gst_harness_push(h, ToBuffer(block, pts)), GST_FLOW_OK);
            pts += gst_util_uint64_scale_int(block.size() / c.inCh, GST_SECOND, c.inRate);
            // An empty buffer on the way changes nothing (it does not end the filter's stream).
            if (block.size() == 2 * size_t(c.inCh)) {
                // Only the two-frame block matches, so the empty buffer falls between it and the
                // 4096-frame block.
                ASSERT_EQ(gst_harness_push(h, ToBuffer({}, pts)), GST_FLOW_OK);
            }
        }
        // The end of the stream brings out the filter's tail, so it has to come before the pulls.
        ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
        std::vector<int16_t> out;
        while (GstBuffer* b = gst_harness_try_pull(h)) {
            GstMapInfo map;
            gst_buffer_map(b, &map, GST_MAP_READ);
            const auto* s = reinterpret_cast<const int16_t*>(map.data);
            out.insert(out.end(), s, s + map.size / 2);
            gst_buffer_unmap(b, &map);
            gst_buffer_unref(b);
        }
        // Rounded up in frames before the channels are multiplied in: 6341 frames from 44100 to
        // 48000 Hz give 6901.77, so 6902 frames or 13804 stereo samples.
        EXPECT_EQ(out.size(), (frames * size_t(c.outRate) + size_t(c.inRate) - 1) / size_t(c.inRate) * size_t(c.outCh));
        // `ended` is true here to match the end-of-stream event; without it the reference would
        // lack the tail.
        EXPECT_TRUE(out == Reference(blocks, c.inRate, c.inCh, c.outRate, c.outCh, 100, QZX_AUDIO_QUALITY_HIGH, true))
            << "samples differ from the library's";
        gst_harness_teardown(h);
    }
}

}  // namespace
