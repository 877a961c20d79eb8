// SPDX-License-Identifier: BSD-2-Clause
// Reads of one sample through the converter. A stereo source downmixed to
// mono turns one sample into none, so a read loop that waits for output
// asked the decoder again and again (for ever with an endless decoder).
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_process.h"
#include "support/fake_audio_decoder.h"

namespace {

TEST(RegressionSingleSampleRead, StereoToMonoStopsAskingTheDecoder) {
    qztest::FakeAudioDecoder dec(44100, 2, 16);
    dec.SetSamples16(std::vector<int16_t>(4000, 1000));
    qz::AudioProcess process(&dec, 44100, 1, 16);
    int16_t sample = 0;
    const int32_t n = process.ReadSamples(&sample, 1);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 1);
    // The fault: one request per sample until the 4000 ran out.
    EXPECT_LE(dec.requests.size(), 2u);
}

// A read that only moves the rate position is progress: the loop goes on
// until the converter has the sample asked for.
TEST(RegressionSingleSampleRead, DownsamplingStillWaitsForItsSample) {
    qztest::FakeAudioDecoder dec(48000, 1, 16);
    dec.SetSamples16(std::vector<int16_t>(100, 500));
    qz::AudioProcess process(&dec, 8000, 1, 16);
    int16_t sample = 0;
    EXPECT_EQ(process.ReadSamples(&sample, 1), 1);
    EXPECT_EQ(dec.requests.size(), 3u);
}

}  // namespace
