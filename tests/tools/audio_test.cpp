// SPDX-License-Identifier: BSD-2-Clause
// qzproc audio: WAV output checked for format, length and the library's samples.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "media/ffmpeg_audio.h"
#include "media/wav.h"
#include "tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

struct Wav {
    int32_t rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

uint32_t Get32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// Reads the 44-byte header that qzproc writes.
Wav ReadWav(const std::string& path) {
    const std::string bytes = qztest::ReadFile(path);
    Wav w;
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) return w;
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(bytes.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(bytes.compare(36, 4, "data"), 0);
    EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Get32(bytes, 40), bytes.size() - 44);
    w.rate = int32_t(Get32(bytes, 24));
    w.channels = uint8_t(bytes[22]);
    w.bits = uint8_t(bytes[34]);
    w.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
    return w;
}

struct AudioDeleter {
    void operator()(AudioDecoder* p) const { PCDestroyAudioProcess(p); }
};

TEST(QzprocAudio, ResampledWavHasTheRateLengthAndTheLibrarySamples) {
    QZ_REQUIRE_FFMPEG();
    ScratchDir dir;
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a pcm_s16le '" +
                                         dir / "tone.wav" + "'"));
    struct Case {
        const char* name;
        std::string args;
        int32_t rate, channels, volume, quality;
    } cases[] = {
        {"44100 to 48000 stereo at half volume, defined", "--rate 48000 --volume 50 --quality defined", 48000, 2, 50,
         QZX_AUDIO_QUALITY_DEFINED},
        {"to 22050 mono, defined", "--rate 22050 --channels 1 --quality defined", 22050, 1, 100,
         QZX_AUDIO_QUALITY_DEFINED},
        {"44100 to 48000 stereo at half volume, high", "--rate 48000 --volume 50 --quality high", 48000, 2, 50,
         QZX_AUDIO_QUALITY_HIGH},
        // High quality is the default.
        {"to 22050 mono, by default", "--rate 22050 --channels 1", 22050, 1, 100, QZX_AUDIO_QUALITY_HIGH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qztools::RunResult r =
            RunQzproc(dir, "audio '" + dir / "tone.wav" + "' -o '" + dir / "out.wav" + "' " + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Wav wav = ReadWav(dir / "out.wav");
        EXPECT_EQ(wav.rate, c.rate);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.bits, 16);
        // One second in: the output follows the rate ratio to within a frame or two.
        const int64_t frames = int64_t(wav.samples.size()) / c.channels;
        EXPECT_NEAR(double(frames), double(c.rate), 2.0);

        qzproc::FfmpegAudioDecoder decoder(dir / "tone.wav");
        ASSERT_TRUE(decoder.ok()) << decoder.error();
        std::unique_ptr<AudioDecoder, AudioDeleter> process(PCCreateAudioProcess(&decoder, c.rate, c.channels, 16));
        PCSetVolum(process.get(), c.volume);
        ASSERT_EQ(QZXSetAudioQuality(process.get(), c.quality), 1);
        std::vector<int16_t> expected, buffer(size_t(qzproc::kAudioReadFrames) * c.channels);
        for (int32_t n; (n = process->ReadSamples(buffer.data(), int32_t(buffer.size()))) > 0;)
            expected.insert(expected.end(), buffer.begin(), buffer.begin() + n);
        EXPECT_TRUE(wav.samples == expected);
    }
}

TEST(QzprocAudio, UnknownQualityIsAUsageError) {
    ScratchDir dir;
    const qztools::RunResult r = RunQzproc(dir, "audio in.wav -o out.wav --quality best");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("qzproc: --quality: bad value 'best': must be one of high or defined"), std::string::npos) << r.err;
}

TEST(QzprocAudio, WithoutConversionTheSamplesPassThrough) {
    QZ_REQUIRE_FFMPEG();
    ScratchDir dir;
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i sine=frequency=300:sample_rate=16000:duration=0.5 -c:a pcm_s16le '" +
                                         dir / "tone.wav" + "'"));
    ASSERT_EQ(RunQzproc(dir, "audio '" + dir / "tone.wav" + "' -o '" + dir / "out.wav" + "'").status, 0);
    const std::string in = qztest::ReadFile(dir / "tone.wav"), out = qztest::ReadFile(dir / "out.wav");
    const Wav wav = ReadWav(dir / "out.wav");
    EXPECT_EQ(wav.rate, 16000);
    EXPECT_EQ(wav.channels, 1);
    ASSERT_EQ(wav.samples.size(), 8000u);
    // ffmpeg's own WAV may carry extra chunks; its data chunk ends the file.
    EXPECT_EQ(in.substr(in.size() - 16000), out.substr(44));
}

}  // namespace
