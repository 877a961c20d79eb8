// SPDX-License-Identifier: BSD-2-Clause
// QZXSetAudioQuality: its answers, and the converter it selects as a host sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio/audio_process.h"
#include "audio/filter_resampler.h"
#include "support/fake_audio_decoder.h"

namespace {

using qztest::FakeAudioDecoder;

// Hands the object back through the exported destroy call instead of a plain delete. unique_ptr
// skips the deleter when it holds null.
struct AudioDeleter {
    void operator()(AudioDecoder* p) const { PCDestroyAudioProcess(p); }
};
using Process = std::unique_ptr<AudioDecoder, AudioDeleter>;

TEST(AudioQuality, Answers) {
    // Declared ahead of both processes because locals are destroyed in reverse order, so the
    // decoder outlives the processes built on it.
    FakeAudioDecoder decoder(44100, 2, 16);
    Process converting(PCCreateAudioProcess(&decoder, 48000, 2, 16));
    Process forwarding(PCCreateAudioProcess(&decoder, 0, 0, 16));
    struct Case {
        AudioDecoder* process;
        int quality, result;
    } cases[] = {
        {nullptr, QZX_AUDIO_QUALITY_HIGH, 0},       {converting.get(), 2, 0},
        {converting.get(), -1, 0},                  {converting.get(), QZX_AUDIO_QUALITY_HIGH, 1},
        {converting.get(), QZX_AUDIO_QUALITY_DEFINED, 1},
        // Nothing to convert: the choice is kept and changes nothing.
        {forwarding.get(), QZX_AUDIO_QUALITY_HIGH, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(QZXSetAudioQuality(c.process, c.quality), c.result) << c.quality;
}

// The count returned by ReadSamples is used as a number of int16_t values, so a stereo read of
// 1000 covers 500 frames. Zero or a negative count ends the loop, and a short read appends only
// what was delivered.
std::vector<int16_t> ReadAll(AudioDecoder* process, int32_t read) {
    std::vector<int16_t> out, buffer(static_cast<size_t>(read));
    for (int32_t n; (n = process->ReadSamples(buffer.data(), read)) > 0;) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return out;
}

TEST(AudioQuality, SelectsTheConverterAndKeepsTheVolumeStep) {
    std::vector<int16_t> in;
    // One left and one right value per turn. The left one stays within -10000 to 9999 (i = 1 gives
    // 7919 - 10000 = -2081), and the right one climbs to 13227, so neither overflows int16_t.
    for (int i = 0; i < 4410; ++i) in.push_back(int16_t((i * 7919) % 20000 - 10000)), in.push_back(int16_t(i * 3));
    // The filter alone, then the volume step at 50 %.
    qz::FilterResampler filter(2, 2, 44100, 48000);
    filter.Push(in.data(), int32_t(in.size()));
    filter.Flush();
    std::vector<int16_t> expected(static_cast<size_t>(filter.Available()));
    filter.Pop(expected.data(), int32_t(expected.size()));
    // Integer division truncates toward zero, so -2081 becomes -1040. The exact comparison below
    // holds only if the process rounds the same way.
    for (int16_t& s : expected) s = int16_t(s * 50 / 100);

    FakeAudioDecoder decoder(44100, 2, 16);
    decoder.SetSamples16(in);
    Process high(PCCreateAudioProcess(&decoder, 48000, 2, 16));
    PCSetVolum(high.get(), 50);
    ASSERT_EQ(QZXSetAudioQuality(high.get(), QZX_AUDIO_QUALITY_HIGH), 1);
    // The filter above got its input in one push, while this side is drained in reads of 1000, so
    // equality also shows that the read size leaves no trace in the output.
    EXPECT_EQ(ReadAll(high.get(), 1000), expected);

    // The library's default stays the defined converter.
    FakeAudioDecoder again(44100, 2, 16);
    again.SetSamples16(in);
    Process byDefault(PCCreateAudioProcess(&again, 48000, 2, 16));
    PCSetVolum(byDefault.get(), 50);
    // Without this the test could pass even if the quality call did nothing, since the default
    // might already match the filter.
    EXPECT_NE(ReadAll(byDefault.get(), 1000), expected);
}

// Noise of frames x channels samples.
std::vector<int16_t> Noise(size_t frames, int32_t channels, uint32_t seed) {
    std::vector<int16_t> v(frames * size_t(channels));
    for (auto& s : v) s = int16_t((seed = seed * 1664525u + 1013904223u) >> 16);
    return v;
}

struct Format {
    int32_t inRate, inCh, outRate, outCh;
};

// The filter alone on the whole stream, then its end.
std::vector<int16_t> Filtered(const Format& f, const std::vector<int16_t>& in) {
    qz::FilterResampler filter(f.inCh, f.outCh, f.inRate, f.outRate);
    filter.Push(in.data(), int32_t(in.size()));
    filter.Flush();
    std::vector<int16_t> out(static_cast<size_t>(filter.Available()));
    filter.Pop(out.data(), int32_t(out.size()));
    return out;
}

// As the hosts read: on through results of 0 until the decoder has reached
// its end and a read after it gives nothing (the filter's tail has come out).
std::vector<int16_t> ReadToDecodersEnd(AudioDecoder* p, const FakeAudioDecoder& decoder, int32_t read) {
    std::vector<int16_t> out, buffer(static_cast<size_t>(read));
    for (;;) {
        const bool ended = decoder.pos == decoder.data.size();
        const int32_t n = p->ReadSamples(buffer.data(), read);
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        if (n == 0 && ended) return out;
    }
}

std::vector<int16_t> HighQuality(const Format& f, const std::vector<int16_t>& in, int32_t maxPerRead, int32_t read) {
    FakeAudioDecoder decoder(f.inRate, f.inCh, 16);
    decoder.SetSamples16(in);
    decoder.maxPerRead = maxPerRead;
    Process p(PCCreateAudioProcess(&decoder, f.outRate, f.outCh, 16));
    EXPECT_EQ(QZXSetAudioQuality(p.get(), QZX_AUDIO_QUALITY_HIGH), 1);
    return ReadToDecodersEnd(p.get(), decoder, read);
}

const Format kShortReadFormats[] = {{48000, 1, 8000, 1}, {48000, 2, 8000, 2}, {44100, 2, 48000, 2}, {44100, 2, 8000, 1}};

// A decoder that gives less than asked is no end of stream for a host that
// reads on to its decoder's end: every sample comes out, the same bytes as
// with a decoder that fills every read.
TEST(AudioQuality, HighLosesNothingOnShortDecoderReads) {
    for (const Format& f : kShortReadFormats) {
        const std::vector<int16_t> in = Noise(2000, f.inCh, 3);
        const std::vector<int16_t> expected = Filtered(f, in);
        for (int32_t perRead : {1, 7, 333}) {
            for (int32_t read : {1000, 4096}) {
                SCOPED_TRACE(::testing::Message() << f.inRate << "/" << f.inCh << " to " << f.outRate << "/"
                                                  << f.outCh << ", decoder " << perRead << ", reads of " << read);
                EXPECT_EQ(HighQuality(f, in, perRead, read), expected);
            }
        }
    }
}

// Streams shorter than the filter's look-ahead give their whole length, the
// input's times the ratio rounded up, at their end.
TEST(AudioQuality, HighGivesShortStreamsWhole) {
    const Format formats[] = {{44100, 2, 48000, 2}, {48000, 1, 8000, 1}, {48000, 2, 8000, 1}};
    for (const Format& f : formats) {
        for (size_t frames : {1, 2, 5, 80, 81, 472, 473}) {
            SCOPED_TRACE(::testing::Message() << f.inRate << " to " << f.outRate << ", " << frames << " frames");
            const std::vector<int16_t> in = Noise(frames, f.inCh, uint32_t(frames));
            const std::vector<int16_t> out = HighQuality(f, in, INT32_MAX, 1000);
            const size_t length = (frames * size_t(f.outRate) + size_t(f.inRate) - 1) / size_t(f.inRate);
            EXPECT_EQ(out.size(), length * size_t(f.outCh));
            EXPECT_EQ(out, Filtered(f, in));
        }
    }
}

// The defined converter stops at a short read and may give 0 before the
// end; a host that reads on until its decoder's end gets all but a rounding.
TEST(AudioQuality, DefinedFollowsShortReadsToTheDecodersEnd) {
    auto readToEnd = [](const Format& f, const std::vector<int16_t>& in, int32_t perRead) {
        FakeAudioDecoder decoder(f.inRate, f.inCh, 16);
        decoder.SetSamples16(in);
        decoder.maxPerRead = perRead;
        Process p(PCCreateAudioProcess(&decoder, f.outRate, f.outCh, 16));
        std::vector<int16_t> out, buffer(1000);
        for (;;) {
            const int32_t n = p->ReadSamples(buffer.data(), 1000);
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
            if (n == 0 && decoder.pos == decoder.data.size()) return out;
        }
    };
    for (const Format& f : kShortReadFormats) {
        const std::vector<int16_t> in = Noise(6000, f.inCh, 4);
        const double filling = double(readToEnd(f, in, INT32_MAX).size());
        ASSERT_GT(filling, 0.0);
        for (int32_t perRead : {1, 7, 333}) {
            SCOPED_TRACE(::testing::Message() << f.inRate << "/" << f.inCh << " to " << f.outRate << "/" << f.outCh
                                              << ", decoder " << perRead);
            EXPECT_NEAR(double(readToEnd(f, in, perRead).size()), filling, filling * 0.01);
        }
    }
}

// Rates outside the filter's range keep the defined converter (a ratio
// beyond 384 would make one read's work unbounded); the answer stays 1.
TEST(AudioQuality, HighOutsideTheServedRatesKeepsTheDefinedConverter) {
    const Format formats[] = {{1, 2, 2147483647, 2}, {2147483647, 1, 1, 1}, {999, 1, 48000, 1}, {44100, 2, 384001, 2}};
    for (const Format& f : formats) {
        SCOPED_TRACE(::testing::Message() << f.inRate << " to " << f.outRate);
        FakeAudioDecoder decoder(f.inRate, f.inCh, 16);
        qz::AudioProcess process(&decoder, f.outRate, f.outCh, 16);
        EXPECT_EQ(QZXSetAudioQuality(&process, QZX_AUDIO_QUALITY_HIGH), 1);
        EXPECT_EQ(process.filterResampler(), nullptr);
        EXPECT_NE(process.resampler(), nullptr);
    }
    // The ends of the range are served.
    for (const Format& f : {Format{1000, 1, 384000, 1}, Format{384000, 2, 1000, 2}}) {
        FakeAudioDecoder decoder(f.inRate, f.inCh, 16);
        qz::AudioProcess process(&decoder, f.outRate, f.outCh, 16);
        EXPECT_EQ(QZXSetAudioQuality(&process, QZX_AUDIO_QUALITY_HIGH), 1);
        EXPECT_NE(process.filterResampler(), nullptr) << f.inRate << " to " << f.outRate;
    }
}

}  // namespace
