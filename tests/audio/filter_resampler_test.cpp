// SPDX-License-Identifier: BSD-2-Clause
// The high-quality converter: tones, aliases, images and a sweep measured
// against its goals; push-size independence, length, delay and saturation;
// the audio process's choice between the converters.
#include "audio/filter_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "audio/audio_process.h"
#include "audio/audio_resampler.h"
#include "support/fake_audio_decoder.h"
#include "tone_analysis.h"

namespace {

using qz::FilterResampler;
using qztest::kPi;

constexpr double kAmplitude = 29204.0;  // -1 dBFS

struct Conversion {
    int32_t from, to;
};
const Conversion kConversions[] = {{44100, 48000}, {48000, 44100}, {44100, 22050}, {8000, 48000}, {44100, 8000}};

// One whole stream through a converter: pushes of the given sizes in turn
// (cycled), then the end of the stream.
std::vector<int16_t> Convert(FilterResampler& r, const std::vector<int16_t>& in, const std::vector<int32_t>& pushes) {
    std::vector<int16_t> out;
    auto drain = [&] {
        const size_t at = out.size();
        out.resize(at + size_t(r.Available()));
        r.Pop(out.data() + at, int32_t(out.size() - at));
    };
    size_t pos = 0;
    for (size_t i = 0; pos < in.size(); ++i) {
        const size_t n = std::min(in.size() - pos, size_t(pushes[i % pushes.size()]));
        r.Push(in.data() + pos, int32_t(n));
        pos += n;
        drain();
    }
    r.Flush();
    drain();
    return out;
}

std::vector<int16_t> Convert(const Conversion& c, int32_t inChannels, int32_t outChannels,
                             const std::vector<int16_t>& in, const std::vector<int32_t>& pushes = {4096}) {
    FilterResampler r(inChannels, outChannels, c.from, c.to);
    return Convert(r, in, pushes);
}

// Test tones sit 0.37 Hz off the round figures: a tone whose period is a few
// samples rounds to 16 bits with an error of the same period, whose harmonics
// would be measured as if the converter made them.
constexpr double kDetune = 0.37;

// A tone at -1 dBFS, rounded to 16 bits, interleaved.
std::vector<int16_t> Tone(double hz, int32_t rate, double seconds, int32_t channels, double phaseR = 0.5) {
    std::vector<int16_t> s;
    const size_t n = size_t(seconds * rate);
    for (size_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < channels; ++c)
            s.push_back(int16_t(std::lround(kAmplitude * std::sin(2 * kPi * hz * double(i) / rate + c * phaseR))));
    return s;
}

std::vector<double> Channel(const std::vector<int16_t>& s, int32_t channels, int32_t c) {
    std::vector<double> x;
    for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) x.push_back(s[i]);
    return x;
}

// Middle of an output: clear of the stream's edges.
struct Window {
    size_t from, to;
};
Window Middle(const std::vector<double>& x, int32_t rate) {
    const size_t edge = size_t(rate / 10);
    return {edge, x.size() - edge};
}

TEST(FilterResampler, TonesMeetTheGoals) {
    for (const Conversion& c : kConversions) {
        const double nyquist = std::min(c.from, c.to) / 2.0;
        struct Goal {
            double hz, minSnr;
        } tones[] = {{1000 + kDetune, 93}, {0.5 * nyquist + kDetune, 93}, {0.9 * nyquist + kDetune, 93},
                     {0.907 * nyquist + kDetune, 90}};
        for (int32_t channels : {1, 2}) {
            for (const Goal& t : tones) {
                SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << ", " << channels << " ch, "
                                                  << t.hz << " Hz");
                const std::vector<int16_t> out = Convert(c, channels, channels, Tone(t.hz, c.from, 1.5, channels));
                for (int32_t ch = 0; ch < channels; ++ch) {
                    const std::vector<double> x = Channel(out, channels, ch);
                    const Window w = Middle(x, c.to);
                    qztest::ToneFit fit;
                    const double snr = qztest::ToneSnr(x, w.from, w.to, t.hz / c.to, &fit);
                    EXPECT_GE(snr, t.minSnr) << "channel " << ch;
                    // Flat passband.
                    EXPECT_NEAR(20 * std::log10(fit.Amplitude() / kAmplitude), 0.0, 0.1) << "channel " << ch;
                    // No delay: the phase is the input's at each output's instant.
                    const double expected = ch * 0.5 - kPi / 2;
                    const double turn = std::remainder(fit.Phase() - expected, 2 * kPi);
                    EXPECT_LE(std::fabs(turn / (2 * kPi * t.hz / c.to)), 0.05) << "channel " << ch;
                }
            }
        }
    }
}

// The band edge: at most 3 dB down at 0.95 of the lower Nyquist frequency.
TEST(FilterResampler, BandEdgeIsSharp) {
    for (const Conversion& c : kConversions) {
        const double hz = 0.95 * std::min(c.from, c.to) / 2.0 + kDetune;
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        const std::vector<double> x = Channel(Convert(c, 1, 1, Tone(hz, c.from, 1.5, 1)), 1, 0);
        const Window w = Middle(x, c.to);
        EXPECT_GE(20 * std::log10(qztest::FitTone(x, w.from, w.to, hz / c.to).Amplitude() / kAmplitude), -3.0);
    }
}

// Every component that lands at `hz` in the output: aliases of a tone above
// the new Nyquist frequency, images of an upsampled tone.
double FoldedHz(double hz, int32_t rate) {
    const double f = std::fmod(hz, double(rate));
    return f > rate / 2.0 ? rate - f : f;
}

TEST(FilterResampler, AliasesVanish) {
    for (const Conversion& c : kConversions) {
        if (c.to > c.from) continue;
        const double nyquist = c.to / 2.0;
        for (double factor : {1.05, 1.2, 1.5, 2.5, 3.3}) {
            const double hz = factor * nyquist + kDetune;
            if (hz > 0.98 * c.from / 2.0) continue;
            SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << ", tone " << hz << " Hz");
            const std::vector<double> x = Channel(Convert(c, 1, 1, Tone(hz, c.from, 1.5, 1)), 1, 0);
            const Window w = Middle(x, c.to);
            const double alias = qztest::Dbfs(qztest::FitTone(x, w.from, w.to, FoldedHz(hz, c.to) / c.to).Amplitude());
            EXPECT_LE(alias, factor < 1.2 ? -135.0 : -140.0);
        }
    }
}

TEST(FilterResampler, ImagesVanish) {
    for (const Conversion& c : kConversions) {
        if (c.to < c.from) continue;
        const double nyquist = c.from / 2.0;
        const double limit = -130.0;
        for (double hz : {1000 + kDetune, 0.5 * nyquist + kDetune, 0.907 * nyquist + kDetune, 0.97 * nyquist + kDetune}) {
            const std::vector<double> x = Channel(Convert(c, 1, 1, Tone(hz, c.from, 1.5, 1)), 1, 0);
            const Window w = Middle(x, c.to);
            for (int m = 1; m * c.from - hz < c.to / 2.0 + c.from; ++m)
                for (double image : {m * c.from - hz, m * c.from + hz}) {
                    const double at = FoldedHz(image, c.to);
                    if (std::fabs(at - hz) < 5) continue;
                    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << ", tone " << hz
                                                      << " Hz, image at " << at);
                    const double level = qztest::FitAmplitudes(x, w.from, w.to, {hz / c.to, at / c.to})[1];
                    EXPECT_LE(qztest::Dbfs(level), limit);
                }
        }
    }
}

// A 20 Hz to 20 kHz linear sweep: what is left beside the ideal sweep at
// the output's instants, in frames of 8192, is spurs and noise.
TEST(FilterResampler, SweepHasNoSpur) {
    for (const Conversion& c : {Conversion{44100, 48000}, Conversion{48000, 44100}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        const double seconds = 3.0, f0 = 20, f1 = 20000;
        auto sweep = [&](double t) { return kAmplitude * std::sin(2 * kPi * (f0 * t + (f1 - f0) * t * t / (2 * seconds))); };
        std::vector<int16_t> in;
        for (int32_t i = 0; i < int32_t(seconds * c.from); ++i) in.push_back(int16_t(std::lround(sweep(double(i) / c.from))));
        const std::vector<int16_t> out = Convert(c, 1, 1, in);
        std::vector<double> residual(out.size());
        for (size_t k = 0; k < out.size(); ++k) residual[k] = out[k] - sweep(double(k) / c.to);
        double worst = -300;
        for (size_t at = size_t(c.to / 10); at + 8192 < out.size() - size_t(c.to / 10); at += 4096)
            worst = std::max(worst, qztest::PeakDbfs(residual, at, 8192));
        EXPECT_LE(worst, -100.0);
    }
}

// The quality checks above reject the defined converter.
TEST(FilterResampler, DefinedConverterMissesTheGoals) {
    qz::AudioResampler defined(1, 1, 44100, 48000);
    const std::vector<int16_t> in = Tone(1000, 44100, 1.5, 1);
    std::vector<int16_t> out;
    for (size_t pos = 0; pos < in.size(); pos += 4096) {
        defined.Push(in.data() + pos, int32_t(std::min<size_t>(4096, in.size() - pos)));
        const size_t at = out.size();
        out.resize(at + size_t(defined.Available()));
        defined.Pop(out.data() + at, defined.Available());
    }
    const std::vector<double> x = Channel(out, 1, 0);
    const Window w = Middle(x, 48000);
    EXPECT_LT(qztest::ToneSnr(x, w.from, w.to, 1000.0 / 48000), 93.0);
}

TEST(FilterResampler, SameBytesWhateverThePushSizes) {
    struct Case {
        int32_t from, to, inChannels, outChannels;
    } cases[] = {
        {44100, 48000, 2, 2}, {48000, 44100, 1, 2}, {44100, 8000, 2, 1}, {8000, 48000, 1, 1},
        // Rates whose exact phase table would be too large: interpolated rows.
        {44100, 48001, 2, 2}, {96000, 44101, 1, 1},
        // Low rates: the sharp kernel convolved directly.
        {4000, 11025, 2, 2}, {48000, 2000, 2, 1},
    };
    std::mt19937 rng(5);
    std::vector<int32_t> mixed;
    for (int i = 0; i < 64; ++i) mixed.push_back(int32_t(1 + rng() % 700));
    const std::vector<std::vector<int32_t>> pushes = {{1}, {2}, {3}, {7}, {147}, {160}, {4096}, mixed};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << ", " << c.inChannels << " to "
                                          << c.outChannels << " ch");
        std::vector<int16_t> in;
        for (int i = 0; i < 9001 * c.inChannels; ++i) in.push_back(int16_t(rng()));
        FilterResampler whole(c.inChannels, c.outChannels, c.from, c.to);
        const std::vector<int16_t> reference = Convert(whole, in, {int32_t(in.size())});
        // The length is the input's times the ratio, rounded up.
        const int64_t frames = int64_t(in.size()) / c.inChannels;
        EXPECT_EQ(int64_t(reference.size()), (frames * c.to + c.from - 1) / c.from * c.outChannels);
        for (const std::vector<int32_t>& p : pushes) {
            FilterResampler r(c.inChannels, c.outChannels, c.from, c.to);
            EXPECT_EQ(Convert(r, in, p), reference) << "pushes of " << p[0];
        }
        // After the end a new stream starts afresh.
        EXPECT_EQ(Convert(whole, in, {333}), reference);
    }
}

// Hosts hand on a tenth of a second at a time and expect output from it:
// the first output may not wait for more, whatever the rates.
TEST(FilterResampler, FirstOutputWithinATenthOfASecond) {
    const Conversion cases[] = {{384000, 1000}, {1000, 384000}, {8000, 16000}, {8000, 11025}, {7999, 8000},
                                {44100, 48000}, {48000, 44100}, {48000, 8000}, {22050, 4000}};
    for (const Conversion& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        FilterResampler r(2, 2, c.from, c.to);
        const std::vector<int16_t> in(size_t(c.from / 12) * 2, 1000);
        EXPECT_GT(r.Push(in.data(), int32_t(in.size())), 0);
    }
}

TEST(FilterResampler, SaturatesAtFullScale) {
    // A square wave overshoots at every edge (Gibbs). At full scale the
    // overshoot is clipped, never wrapped: the result is twice that of the
    // same wave at half scale, clamped to 16 bits.
    std::vector<int16_t> half, full;
    for (int i = 0; i < 44100; ++i) {
        half.push_back((i / 22) % 2 ? int16_t(-16384) : int16_t(16383));
        full.push_back(int16_t(2 * half.back()));
    }
    const std::vector<int16_t> h = Convert(Conversion{44100, 48000}, 1, 1, half);
    const std::vector<int16_t> f = Convert(Conversion{44100, 48000}, 1, 1, full);
    ASSERT_EQ(h.size(), f.size());
    int clipped = 0;
    for (size_t k = 0; k < f.size(); ++k) {
        const int expected = std::clamp(2 * int(h[k]), -32768, 32767);
        clipped += expected != 2 * int(h[k]);
        ASSERT_NEAR(f[k], expected, 2) << "at " << k;
    }
    EXPECT_GT(clipped, 0);
}

TEST(FilterResampler, ChannelStepAsDefined) {
    // Stereo to mono averages the halves as the defined converter does; mono
    // to stereo gives two equal channels.
    const std::vector<int16_t> stereo = Tone(1000, 44100, 0.2, 2, 1.0);
    std::vector<int16_t> mono;
    for (size_t i = 0; i < stereo.size(); i += 2) mono.push_back(int16_t(stereo[i + 1] / 2 + stereo[i] / 2));
    const Conversion c{44100, 48000};
    EXPECT_EQ(Convert(c, 2, 1, stereo), Convert(c, 1, 1, mono));
    const std::vector<int16_t> dup = Convert(c, 1, 2, mono), single = Convert(c, 1, 1, mono);
    ASSERT_EQ(dup.size(), 2 * single.size());
    for (size_t i = 0; i < single.size(); ++i) ASSERT_TRUE(dup[2 * i] == single[i] && dup[2 * i + 1] == single[i]);
}

TEST(FilterResampler, ExtremeRatesStayBounded) {
    // From 1 Hz to 384 kHz and back: bounded filters, the exact length.
    for (const Conversion& c : {Conversion{1, 384000}, Conversion{384000, 1}, Conversion{384000, 8000}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        FilterResampler r(1, 1, c.from, c.to);
        EXPECT_LE(int64_t(r.length()) * (r.phases() + 1), int64_t(1) << 21);
        const std::vector<int16_t> in = c.from == 1 ? std::vector<int16_t>(3, 1000) : Tone(100, c.from, 0.5, 1);
        const int64_t frames = int64_t(in.size());
        EXPECT_EQ(int64_t(Convert(r, in, {1000}).size()), (frames * c.to + c.from - 1) / c.from);
    }
}

// The audio process: the same bytes as the converter alone, whatever the
// host's read sizes; the end of the decoder's samples brings the tail out.
TEST(FilterResampler, AudioProcessAtHighQuality) {
    const std::vector<int16_t> in = Tone(3000, 44100, 0.3, 2);
    const std::vector<int16_t> reference = Convert(Conversion{44100, 48000}, 2, 2, in);
    for (int32_t read : {1, 2, 5, 480, 4096, 100000}) {
        SCOPED_TRACE(read);
        qztest::FakeAudioDecoder decoder(44100, 2, 16);
        decoder.SetSamples16(in);
        qz::AudioProcess process(&decoder, 48000, 2, 16);
        process.SetQuality(qz::AudioQuality::kHigh);
        ASSERT_NE(process.filterResampler(), nullptr);
        std::vector<int16_t> out, buffer(static_cast<size_t>(read));
        for (int32_t n; (n = process.ReadSamples(buffer.data(), read)) > 0;) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        EXPECT_EQ(out, reference);
    }
}

TEST(FilterResampler, AudioProcessSwitchKeepsWaitingSamples) {
    const std::vector<int16_t> in = Tone(1000, 48000, 0.1, 1);
    qztest::FakeAudioDecoder decoder(48000, 1, 16);
    decoder.SetSamples16(in);
    qz::AudioProcess process(&decoder, 44100, 1, 16);
    std::vector<int16_t> buffer(100);
    // The defined converter holds a whole block; the switch keeps it for the reads.
    ASSERT_EQ(process.ReadSamples(buffer.data(), 100), 100);
    const int32_t waiting = process.resampler()->Available();
    ASSERT_GT(waiting, 0);
    process.SetQuality(qz::AudioQuality::kHigh);
    EXPECT_EQ(process.resampler()->Available(), 0);
    EXPECT_EQ(process.filterResampler()->Available(), waiting);
    // And back: what the filter held back comes out too.
    process.SetQuality(qz::AudioQuality::kDefined);
    EXPECT_EQ(process.filterResampler(), nullptr);
    EXPECT_EQ(process.resampler()->Available(), waiting);
    // Formats the filter does not take keep the defined converter.
    qztest::FakeAudioDecoder same(48000, 2, 16);
    qz::AudioProcess equalRates(&same, 48000, 1, 16);
    equalRates.SetQuality(qz::AudioQuality::kHigh);
    EXPECT_EQ(equalRates.filterResampler(), nullptr);
}

}  // namespace
