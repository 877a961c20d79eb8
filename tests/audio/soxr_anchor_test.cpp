// SPDX-License-Identifier: BSD-2-Clause
// The high-quality converter beside libsoxr's very high quality on the same
// signals, measured the same way: the gain at 0.95 of the lower Nyquist
// frequency, the alias of a tone at 1.05 times the new one, the images of an
// upsampled band; and a full-band music-like signal against the exact result
// in doubles. No music file ships with the tests: the signal is synthesised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/audio_process.h"
#include "audio/filter_resampler.h"
#include "support/fake_audio_decoder.h"
#include "tone_analysis.h"

#if QZ_HAVE_SOXR
#include <soxr.h>
#endif

namespace {

using qz::FilterResampler;
using qztest::kPi;

// Off the round figures: a tone of a period of a few samples rounds to 16
// bits with an error of its period, whose harmonics would count as the converter's.
constexpr double kDetune = 0.37;

struct Conversion {
    int32_t from, to;
};

// Interleaved 16-bit through one converter, the whole stream.
using Converter = std::vector<int16_t> (*)(const Conversion&, int32_t channels, const std::vector<int16_t>&);

std::vector<int16_t> Ours(const Conversion& c, int32_t channels, const std::vector<int16_t>& in) {
    FilterResampler r(channels, channels, c.from, c.to);
    std::vector<int16_t> out;
    auto drain = [&] {
        const size_t at = out.size();
        out.resize(at + size_t(r.Available()));
        r.Pop(out.data() + at, int32_t(out.size() - at));
    };
    for (size_t pos = 0; pos < in.size(); pos += 4096) {
        r.Push(in.data() + pos, int32_t(std::min<size_t>(4096, in.size() - pos)));
        drain();
    }
    r.Flush();
    drain();
    return out;
}

#define QZ_REQUIRE_SOXR() \
    if (!QZ_HAVE_SOXR) GTEST_SKIP() << "libsoxr is not installed (libsoxr-dev): no anchor to measure against"

#if QZ_HAVE_SOXR
const Conversion kConversions[] = {{44100, 48000}, {48000, 44100}, {44100, 22050}, {8000, 48000}, {48000, 8000}};
constexpr double kAmplitude = 29204.0;  // -1 dBFS

// Very high quality, 16-bit in and out, without dither (the converter adds none).
std::vector<int16_t> Soxr(const Conversion& c, int32_t channels, const std::vector<int16_t>& in) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const size_t frames = in.size() / size_t(channels);
    std::vector<int16_t> out((frames * size_t(c.to) / size_t(c.from) + 16) * size_t(channels));
    size_t done = 0;
    const soxr_error_t error = soxr_oneshot(c.from, c.to, unsigned(channels), in.data(), frames, nullptr, out.data(),
                                            out.size() / size_t(channels), &done, &io, &quality, nullptr);
    EXPECT_EQ(error, nullptr) << error;
    out.resize(done * size_t(channels));
    return out;
}

// Tones at -1 dBFS (channel c a little later in phase), rounded to 16 bits, interleaved.
std::vector<int16_t> Tones(const std::vector<double>& hz, int32_t rate, double seconds, int32_t channels) {
    std::vector<int16_t> s;
    const size_t n = size_t(seconds * rate);
    const double each = kAmplitude / double(hz.size());
    for (size_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < channels; ++c) {
            double v = 0;
            for (double f : hz) v += each * std::sin(2 * kPi * f * double(i) / rate + 0.5 * c);
            s.push_back(int16_t(std::lround(v)));
        }
    return s;
}

std::vector<double> Channel(const std::vector<int16_t>& s, int32_t channels, int32_t c) {
    std::vector<double> x;
    for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) x.push_back(s[i]);
    return x;
}

double FoldedHz(double hz, int32_t rate) {
    const double f = std::fmod(hz, double(rate));
    return f > rate / 2.0 ? rate - f : f;
}

// One converter's figures on one conversion: the worst over the channels.
struct Figures {
    double gain = 0;      // dB at 0.95 of the lower Nyquist frequency
    double alias = -300;  // dBFS, a tone at 1.05 of the new Nyquist frequency (downsampling; -300: silence)
    double image = -300;  // dBFS, the worst image of tones up to 0.95 of the old one (upsampling)
};

Figures Measure(Converter convert, const Conversion& c, int32_t channels) {
    Figures f;
    f.gain = 300;
    const double seconds = 1.5;
    const auto middle = [&](const std::vector<double>& x) {
        const size_t edge = size_t(c.to / 10);
        return std::make_pair(edge, x.size() - edge);
    };
    const double edgeHz = 0.95 * std::min(c.from, c.to) / 2.0 + kDetune;
    {
        const std::vector<int16_t> out = convert(c, channels, Tones({edgeHz}, c.from, seconds, channels));
        for (int32_t ch = 0; ch < channels; ++ch) {
            const std::vector<double> x = Channel(out, channels, ch);
            const auto [from, to] = middle(x);
            f.gain = std::min(f.gain, 20 * std::log10(qztest::FitTone(x, from, to, edgeHz / c.to).Amplitude() / kAmplitude));
        }
    }
    if (c.to < c.from) {
        const double hz = 1.05 * c.to / 2.0 + kDetune;
        const std::vector<int16_t> out = convert(c, channels, Tones({hz}, c.from, seconds, channels));
        for (int32_t ch = 0; ch < channels; ++ch) {
            const std::vector<double> x = Channel(out, channels, ch);
            const auto [from, to] = middle(x);
            f.alias = std::max(f.alias, qztest::Dbfs(qztest::FitTone(x, from, to, FoldedHz(hz, c.to) / c.to).Amplitude()));
        }
    } else {
        const double nyquist = c.from / 2.0;
        for (double hz : {1000 + kDetune, 0.5 * nyquist + kDetune, 0.9 * nyquist + kDetune, 0.95 * nyquist + kDetune}) {
            const std::vector<int16_t> out = convert(c, channels, Tones({hz}, c.from, seconds, channels));
            for (int32_t ch = 0; ch < channels; ++ch) {
                const std::vector<double> x = Channel(out, channels, ch);
                const auto [from, to] = middle(x);
                for (int m = 1; m * c.from - hz < c.to / 2.0 + c.from; ++m)
                    for (double image : {m * c.from - hz, m * c.from + hz}) {
                        const double at = FoldedHz(image, c.to);
                        if (std::fabs(at - hz) < 5) continue;
                        const double level = qztest::FitAmplitudes(x, from, to, {hz / c.to, at / c.to})[1];
                        f.image = std::max(f.image, qztest::Dbfs(level));
                    }
            }
        }
    }
    return f;
}

// The goals: the band edge kept to within half a decibel where libsoxr's
// very high quality is 3 dB down; aliases and images far below the 16-bit
// floor (-98 dBFS), where the fits of 1.5 s of 16-bit output see about
// -146 dBFS at best and the float taps' rounding shows at -133 dBFS (images
// of a tone at 0.95 of the old Nyquist frequency, 44.1 to 48 kHz; soxr gives
// -134 to -139 dBFS on the same tones).
constexpr double kGainGoal = -0.5;
constexpr double kAliasGoal = -140.0;
constexpr double kImageGoal = -130.0;
#endif

TEST(SoxrAnchor, ResponseMeetsTheGoals) {
    QZ_REQUIRE_SOXR();
#if QZ_HAVE_SOXR
    for (const Conversion& c : kConversions)
        for (int32_t channels : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << ", " << channels << " ch");
            const Figures ours = Measure(Ours, c, channels), soxr = Measure(Soxr, c, channels);
            std::printf("%d to %d Hz, %d ch: gain at 0.95 %.2f dB (soxr %.2f), alias at 1.05 %.1f dBFS (soxr %.1f), "
                        "images %.1f dBFS (soxr %.1f)\n",
                        c.from, c.to, channels, ours.gain, soxr.gain, ours.alias, soxr.alias, ours.image, soxr.image);
            EXPECT_GE(ours.gain, kGainGoal);
            EXPECT_GE(ours.gain, soxr.gain);
            EXPECT_LE(ours.alias, kAliasGoal);
            EXPECT_LE(ours.image, kImageGoal);
        }
#endif
}

// Music-like: partials of a few notes from 30 Hz up with falling levels,
// noise-like partials up to 20 kHz, none between 0.9 and 1.05 of 11025 Hz
// (the band where the exact result is a matter of the filter's shape, not of
// its accuracy); about -6 dBFS at its peaks.
struct Partial {
    double hz, amplitude, phase;
};

std::vector<Partial> MusicPartials() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Partial> p;
    for (double root : {55.0 + kDetune, 146.83 + kDetune, 220.0 + kDetune, 329.63 + kDetune})
        for (int h = 1; h * root < 20000; ++h) p.push_back({h * root, 1.0 / h, 2 * kPi * unit(rng)});
    for (int i = 0; i < 60; ++i) p.push_back({30 + 19970 * unit(rng), 0.02, 2 * kPi * unit(rng)});
    p.erase(std::remove_if(p.begin(), p.end(), [](const Partial& q) { return q.hz > 0.9 * 11025 && q.hz < 1.05 * 11025; }),
            p.end());
    double sum = 0;
    for (const Partial& q : p) sum += q.amplitude;
    for (Partial& q : p) q.amplitude *= 2.5 * 16384 / sum;  // the sum of amplitudes a little past full scale
    return p;
}

double At(const std::vector<Partial>& p, double t, double below) {
    double v = 0;
    for (const Partial& q : p)
        if (q.hz < below) v += q.amplitude * std::sin(2 * kPi * q.hz * t + q.phase);
    return v;
}

std::vector<int16_t> Music(const std::vector<Partial>& p, int32_t rate, double seconds) {
    std::vector<int16_t> s;
    for (size_t i = 0; i < size_t(seconds * rate); ++i) {
        const double v = At(p, double(i) / rate, 1e9);
        s.push_back(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
    }
    return s;
}

#if QZ_HAVE_SOXR
// RMS of out less the exact result (the partials below 11025 Hz at the
// output's instants), in dB against the exact result's RMS.
double Distance(const std::vector<int16_t>& out, const std::vector<Partial>& p, int32_t rate) {
    double error = 0, signal = 0;
    for (size_t k = size_t(rate / 10); k + size_t(rate / 10) < out.size(); ++k) {
        const double exact = At(p, double(k) / rate, rate / 2.0);
        error += (out[k] - exact) * (out[k] - exact);
        signal += exact * exact;
    }
    return 10 * std::log10(error / signal);
}
#endif

TEST(SoxrAnchor, MusicLikeSignalAsCloseAsSoxr) {
    QZ_REQUIRE_SOXR();
#if QZ_HAVE_SOXR
    const Conversion c{44100, 22050};
    const std::vector<Partial> partials = MusicPartials();
    const std::vector<int16_t> in = Music(partials, c.from, 2.0);
    const double ours = Distance(Ours(c, 1, in), partials, c.to), soxr = Distance(Soxr(c, 1, in), partials, c.to);
    std::printf("music-like 44100 to 22050 Hz: distance from the exact result %.2f dB (soxr %.2f dB)\n", ours, soxr);
    EXPECT_LE(ours, soxr + 1.0);
#endif
}

// Through the audio process, reads of 4096 and of 1001 samples give the converter's bytes.
TEST(SoxrAnchor, MusicLikeSignalTheSameWhateverTheReads) {
    const Conversion c{44100, 22050};
    const std::vector<int16_t> mono = Music(MusicPartials(), c.from, 1.0);
    std::vector<int16_t> in;
    for (int16_t s : mono) in.insert(in.end(), {s, int16_t(-s / 2)});
    const std::vector<int16_t> reference = Ours(c, 2, in);
    for (int32_t read : {4096, 1001}) {
        SCOPED_TRACE(read);
        qztest::FakeAudioDecoder decoder(c.from, 2, 16);
        decoder.SetSamples16(in);
        qz::AudioProcess process(&decoder, c.to, 2, 16);
        process.SetQuality(qz::AudioQuality::kHigh);
        std::vector<int16_t> out, buffer(static_cast<size_t>(read));
        for (int32_t n; (n = process.ReadSamples(buffer.data(), read)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        EXPECT_TRUE(out == reference);
    }
}

}  // namespace
