// SPDX-License-Identifier: BSD-2-Clause
// The hosts' AudioHost against the library reading a decoder that fills
// every read until its end: whatever the blocks a host hands on, the
// high-quality converter gives the same samples, and the defined one about
// as many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio_host.h"
#include "support/fake_audio_decoder.h"

namespace {

std::vector<int16_t> Noise(size_t count, uint32_t seed) {
    std::vector<int16_t> v(count);
    for (auto& s : v) s = int16_t((seed = seed * 1664525u + 1013904223u) >> 16);
    return v;
}

std::vector<int16_t> Filling(const qzhost::AudioSettings& s, const std::vector<int16_t>& input) {
    // Fills every read as asked, until its end.
    qztest::FakeAudioDecoder decoder(s.inputRate, s.inputChannels, 16);
    decoder.SetSamples16(input);
    AudioDecoder* process = PCCreateAudioProcess(&decoder, s.outputRate, s.outputChannels, 16);
    QZXSetAudioQuality(process, s.quality);
    PCSetVolum(process, s.volume);
    std::vector<int16_t> out, buf(4096);
    for (int32_t n; (n = process->ReadSamples(buf.data(), int32_t(buf.size()))) > 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    PCDestroyAudioProcess(process);
    return out;
}

// The input in blocks of these sizes (in samples, cycling), through an AudioHost to its end.
std::vector<int16_t> Hosted(const qzhost::AudioSettings& s, const std::vector<int16_t>& input,
                            const std::vector<size_t>& blocks) {
    std::string error;
    auto host = qzhost::AudioHost::Create(s, &error);
    EXPECT_NE(host, nullptr) << error;
    if (host == nullptr) return {};
    std::vector<int16_t> out;
    for (size_t at = 0, i = 0; at < input.size(); ++i) {
        const size_t n = std::min(blocks[i % blocks.size()], input.size() - at);
        host->Convert(input.data() + at, int64_t(n), &out);
        at += n;
    }
    host->Finish(&out);
    return out;
}

struct Formats {
    int inRate, inCh, outRate, outCh;
};

const Formats kFormats[] = {
    {44100, 2, 48000, 2}, {48000, 1, 44100, 2}, {44100, 2, 8000, 1},
    {8000, 1, 96000, 1},  {384000, 2, 1000, 1}, {22050, 1, 22050, 2},
};

// Tiny blocks, blocks that split stereo frames, and blocks larger than a push.
const std::vector<std::vector<size_t>> kBlocks = {{1}, {3, 1, 2, 7}, {64, 1000, 5}, {40000, 3}};

TEST(AudioHost, HighQualityGivesTheSameSamplesWhateverTheBlocks) {
    for (const Formats& f : kFormats) {
        qzhost::AudioSettings s;
        s.inputRate = f.inRate, s.inputChannels = f.inCh, s.outputRate = f.outRate, s.outputChannels = f.outCh;
        s.quality = QZX_AUDIO_QUALITY_HIGH;
        s.volume = 90;
        const size_t frames = size_t(std::max(f.inRate / 10, 20000));
        const std::vector<int16_t> input = Noise(frames * size_t(f.inCh), uint32_t(f.inRate + f.outCh));
        const std::vector<int16_t> ref = Filling(s, input);
        for (const auto& blocks : kBlocks) {
            // One sample at a time through a large filter is slow and shows nothing more.
            if (blocks.front() == 1 && f.inRate == 384000) continue;
            SCOPED_TRACE(testing::Message() << f.inRate << "x" << f.inCh << " to " << f.outRate << "x" << f.outCh
                                            << ", blocks from " << blocks.front());
            const std::vector<int16_t> out = Hosted(s, input, blocks);
            EXPECT_EQ(out.size(), ref.size());
            EXPECT_TRUE(out == ref) << "samples differ from the filling decoder's";
        }
    }
}

TEST(AudioHost, DefinedQualityGivesAboutAsManySamples) {
    for (const Formats& f : kFormats) {
        qzhost::AudioSettings s;
        s.inputRate = f.inRate, s.inputChannels = f.inCh, s.outputRate = f.outRate, s.outputChannels = f.outCh;
        s.quality = QZX_AUDIO_QUALITY_DEFINED;
        const std::vector<int16_t> input = Noise(size_t(f.inRate / 2) * size_t(f.inCh), 7);
        const double ref = double(Filling(s, input).size());
        for (const auto& blocks : kBlocks) {
            SCOPED_TRACE(testing::Message() << f.inRate << " to " << f.outRate << ", blocks from " << blocks.front());
            EXPECT_NEAR(double(Hosted(s, input, blocks).size()), ref, ref / 100);
        }
    }
}

TEST(AudioHost, RefusesWhatTheTableRefuses) {
    struct Case {
        const char* setting;
        int value;
    } cases[] = {{"input-rate", 999}, {"input-rate", 0},   {"input-channels", 3}, {"output-rate", 384001},
                 {"output-channels", 3}, {"volume", 1001}, {"quality", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        qzhost::AudioSettings s;
        s.inputRate = 44100, s.inputChannels = 2;
        const qzhost::SettingRow* row = qzhost::FindSetting(c.setting);
        ASSERT_NE(row, nullptr);
        s.*(row->audio) = c.value;
        std::string error;
        EXPECT_EQ(qzhost::AudioHost::Create(s, &error), nullptr);
        EXPECT_EQ(error, qzhost::BadValueMessage(*row, std::to_string(c.value)));
    }
}

// Output rate and channels not set are the input's; the volume applies from the next block.
TEST(AudioHost, KeepsTheInputFormatAndScalesTheVolume) {
    qzhost::AudioSettings s;
    s.inputRate = 8000, s.inputChannels = 2;
    std::string error;
    auto host = qzhost::AudioHost::Create(s, &error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->settings().outputRate, 8000);
    EXPECT_EQ(host->settings().outputChannels, 2);
    const std::vector<int16_t> in = {1000, -1000, 20000, -20000};
    std::vector<int16_t> out;
    host->Convert(in.data(), 4, &out);
    EXPECT_EQ(out, in);
    EXPECT_FALSE(host->SetVolume(1001));
    EXPECT_TRUE(host->SetVolume(200));
    out.clear();
    host->Convert(in.data(), 4, &out);
    EXPECT_EQ(out, (std::vector<int16_t>{2000, -2000, 32767, -32767}));
    out.clear();
    host->Finish(&out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
