// SPDX-License-Identifier: BSD-2-Clause
// QZXSetAudioQuality: its answers, and the converter it selects as a host sees it.
#include <gtest/gtest.h>

#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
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

}  // namespace
