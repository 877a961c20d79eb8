// SPDX-License-Identifier: BSD-2-Clause
// Reads that would split a stereo frame: the converter must only ever see
// whole frames, whatever the host asks for and whatever the decoder returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "audio/audio_process.h"
#include "audio/audio_resampler.h"
#include "support/case_names.h"
#include "support/fake_audio_decoder.h"

namespace {

using qz::AudioProcess;
using qztest::FakeAudioDecoder;

constexpr int kFrames = 20000;  // of 44100 Hz stereo, left +1000 and right -1000

std::vector<int16_t> ConstantStereo() {
    std::vector<int16_t> s(2 * kFrames);
    for (size_t i = 0; i < s.size(); ++i) s[i] = i % 2 == 0 ? 1000 : -1000;
    return s;
}

// Reads with the given count until the process has nothing more.
std::vector<int16_t> ReadAll(AudioProcess& p, int32_t count) {
    std::vector<int16_t> out, buffer(static_cast<size_t>(count));
    for (;;) {
        const int32_t n = p.ReadSamples(buffer.data(), count);
        if (n <= 0) return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
}

struct SplitCase {
    int32_t rate;
    int32_t count;       // asked by the host at every call
    int32_t maxPerRead;  // the decoder returns at most this many
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.rate << " Hz, reads of " << c.count << ", decoder at most " << c.maxPerRead;
}

class SplitFrameTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFrameTest, EverySampleOnItsChannel) {
    const SplitCase& c = GetParam();
    FakeAudioDecoder dec(44100, 2, 16);
    dec.SetSamples16(ConstantStereo());
    dec.maxPerRead = c.maxPerRead;
    AudioProcess p(&dec, c.rate, 2, 16);
    const std::vector<int16_t> out = ReadAll(p, c.count);

    // The first frame starts from the converter's silent carry.
    ASSERT_GE(out.size(), 2u);
    EXPECT_GE(out[0], 0);
    EXPECT_LE(out[1], 0);
    size_t wrong = 0;
    for (size_t i = 2; i < out.size(); ++i) wrong += out[i] != (i % 2 == 0 ? 1000 : -1000);
    EXPECT_EQ(wrong, 0u);

    // As many samples as whole even reads give, within one frame.
    FakeAudioDecoder evenDec(44100, 2, 16);
    evenDec.SetSamples16(ConstantStereo());
    AudioProcess even(&evenDec, c.rate, 2, 16);
    const long expected = long(ReadAll(even, 1000).size());
    EXPECT_LE(std::labs(long(out.size()) - expected), 2);
    EXPECT_EQ(out.size() % 2, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , SplitFrameTest,
    ::testing::Values(SplitCase{48000, 1001, INT32_MAX}, SplitCase{22050, 1001, INT32_MAX},
                      SplitCase{44100, 1001, INT32_MAX}, SplitCase{48000, 3, INT32_MAX},
                      SplitCase{22050, 3, INT32_MAX}, SplitCase{48000, 1, INT32_MAX}, SplitCase{22050, 1, INT32_MAX},
                      SplitCase{44100, 1, INT32_MAX},
                      // A decoder that itself returns odd counts.
                      SplitCase{48000, 1000, 333}, SplitCase{22050, 1000, 333}, SplitCase{48000, 1001, 7},
                      SplitCase{22050, 4096, 4095}),
    qztest::NameBy([](const SplitCase& c) {
        return std::to_string(c.rate) + "Hz_reads_of_" + std::to_string(c.count) + "_decoder_at_most_" +
               qztest::NamePart(c.maxPerRead);
    }));

// Reads that split nothing (even counts, mono sources) go through the
// converter exactly as before: one push of what the decoder returned for
// each read of the host's count, while the converter holds less than that.
struct UnsplitCase {
    int32_t channels, rate, targetChannels, count;
};

void PrintTo(const UnsplitCase& c, std::ostream* os) {
    *os << c.channels << " ch to " << c.rate << " Hz " << c.targetChannels << " ch, reads of " << c.count;
}

class UnsplitReadTest : public ::testing::TestWithParam<UnsplitCase> {};

TEST_P(UnsplitReadTest, SameBytesAsPushingEachRead) {
    const UnsplitCase& c = GetParam();
    std::vector<int16_t> in(40000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t((i * 7919) % 60001 - 30000);
    FakeAudioDecoder dec(44100, c.channels, 16);
    dec.SetSamples16(in);
    AudioProcess p(&dec, c.rate, c.targetChannels, 16);
    const std::vector<int16_t> out = ReadAll(p, c.count);

    qz::AudioResampler r(c.channels, c.targetChannels, 44100, c.rate);
    std::vector<int16_t> expected, buffer(static_cast<size_t>(c.count));
    size_t pos = 0;
    for (;;) {
        while (r.Available() < c.count) {
            const size_t got = std::min(in.size() - pos, size_t(c.count));
            r.Push(in.data() + pos, int32_t(got));
            pos += got;
            if (got < size_t(c.count)) break;
        }
        const int32_t n = r.Pop(buffer.data(), c.count);
        if (n <= 0) break;
        expected.insert(expected.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(, UnsplitReadTest,
                         ::testing::Values(UnsplitCase{2, 48000, 2, 1000}, UnsplitCase{2, 22050, 2, 4096},
                                           UnsplitCase{2, 48000, 1, 1000}, UnsplitCase{1, 48000, 2, 1001},
                                           UnsplitCase{1, 22050, 1, 3}, UnsplitCase{2, 44100, 2, 1001}),
                         qztest::NameBy([](const UnsplitCase& c) {
                             return std::to_string(c.channels) + "ch_to_" + std::to_string(c.rate) + "Hz_" +
                                    std::to_string(c.targetChannels) + "ch_reads_of_" + std::to_string(c.count);
                         }));

// A stereo source read one sample at a time downmixed to mono: each pair
// becomes one sample, none lost.
TEST(SplitFrameRead, SingleSampleReadsDownmixWholeFrames) {
    FakeAudioDecoder dec(44100, 2, 16);
    dec.SetSamples16({100, 300, -50, -150, 7, 9});
    AudioProcess p(&dec, 44100, 1, 16);
    EXPECT_EQ(ReadAll(p, 1), (std::vector<int16_t>{300 / 2 + 100 / 2, -150 / 2 + -50 / 2, 9 / 2 + 7 / 2}));
}

}  // namespace
