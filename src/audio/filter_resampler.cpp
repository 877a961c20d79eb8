// SPDX-License-Identifier: BSD-2-Clause
// FilterResampler: filter design, the two stages, and the FIFO.
//
// Both stages run at or between the two rates and four times the lower
// Nyquist frequency B (twice the lower rate): upsampling, the sharp stage
// doubles the source rate and the polyphase stage goes on to the target;
// downsampling, the polyphase stage goes to twice the target rate and the
// sharp stage halves it. The sharp stage alone shapes the band edge (flat to
// 0.93 B, stopped from B); the polyphase stage is flat to B and stops only
// from 3 B, where the other stage's images or the aliases it must remove
// begin (or from its input rate less B, where its own images begin, if that
// is lower), so it is short. Output k sits at input position k x source / target
// (exact rational arithmetic): the first output is the first input's instant
// and the delay is zero.
#include "audio/filter_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

#include "audio/resample_kernels.h"

namespace qz {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The sharp stage, in fractions of B: flat up to kPassEdge, stopped from
// kStopEdge, Kaiser's estimates of length and shape for kAttenuation dB.
constexpr double kPassEdge = 0.93;
constexpr double kStopEdge = 1.0;
constexpr double kAttenuation = 150.0;
// Low lower rates: the sharp kernel's half width is at most this long (its
// transition widens below about 2.8 kHz), and a block's first output waits
// at most this long for its input, else the stage convolves directly (below
// about 7.4 kHz). Hosts hand on pieces of 0.1 s and expect output from each.
constexpr int64_t kMaxSharpSpanMs = 50;
constexpr int64_t kMaxBlockWaitMs = 50;
// The polyphase stage: flat up to B, stopped from 3 B.
constexpr double kPolyAttenuation = 150.0;
// Above this many taps (downsampling by more than about 100) the polyphase
// window is cut to it: memory and time stay bounded and its stopband starts later.
constexpr int64_t kMaxTaps = 16384;
// An exact phase table up to this many phases and floats; beyond, a table
// whose rows are interpolated linearly.
constexpr int64_t kMaxExactPhases = 1024;
constexpr int64_t kMaxTableFloats = int64_t(1) << 20;
constexpr int64_t kInterpolatedPhases = 1024;
constexpr int32_t kBatch = 256;
// A history is moved to the front once this much of it lies behind.
constexpr int64_t kCompactAfter = 1 << 15;

// sin(pi x) by range reduction and a series in IEEE operations only, so that
// the taps are the same bits whatever the C library's transcendental
// functions do on this CPU.
double SinPi(double x) {
    const double k = std::floor(x + 0.5);
    const double y = (x - k) * kPi;
    double term = y, sum = y;
    for (int n = 1; n <= 13; ++n) {
        term = term * (-(y * y)) / double((2 * n) * (2 * n + 1));
        sum = sum + term;
    }
    const bool odd = std::fmod(k, 2.0) != 0.0;
    return odd ? -sum : sum;
}

// Modified Bessel function of the first kind, order 0, by its series; the
// reciprocals of k^2 come from a table, since the taps need many of these.
class BesselI0 {
public:
    BesselI0() {
        for (int k = 1; k < kTerms; ++k) inverse_[k] = 1.0 / double(k * k);
    }
    double operator()(double x) const {
        const double q = (x / 2) * (x / 2);
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < kTerms && term > sum * 1e-18; ++k) {
            term = term * q * inverse_[k];
            sum = sum + term;
        }
        return sum;
    }

private:
    static constexpr int kTerms = 200;
    double inverse_[kTerms] = {};
};

double KaiserBeta(double attenuation) { return 0.1102 * (attenuation - 8.7); }

// A Kaiser-windowed sinc of cutoff `cutoff` (cycles per sample) at offset d
// from its centre, zero from `half` on.
struct WindowedSinc {
    double cutoff, half, beta, i0Beta;
    BesselI0 i0;
    WindowedSinc(double c, double h, double attenuation) : cutoff(c), half(h), beta(KaiserBeta(attenuation)) {
        i0Beta = i0(beta);
    }
    double operator()(double d) const {
        if (!(std::fabs(d) < half)) return 0.0;
        const double r = d / half;
        const double w = i0(beta * std::sqrt(1.0 - r * r)) / i0Beta;
        const double x = 2 * cutoff * d;
        const double sinc = x == 0.0 ? 1.0 : SinPi(x) / (kPi * x);
        return 2 * cutoff * sinc * w;
    }
};

// Where frequency k of a transform of `size` sits in the sharp stage's
// spectrum order: bit reversed, then transposed in its group of 256.
int32_t SpectrumPosition(int32_t k, int32_t size) {
    int32_t r = 0;
    for (int32_t bit = 1, to = size / 2; bit < size; bit *= 2, to /= 2)
        if (k & bit) r |= to;
    return (r & ~255) | ((r & 15) << 4) | ((r >> 4) & 15);
}

}  // namespace

void FilterResampler::Polyphase::Design(int64_t inRate, int64_t outRate, double cutoff, double transition) {
    const int64_t g = std::gcd(inRate, outRate);
    up = outRate / g;
    down = inRate / g;
    identity = up == down;
    stepWhole = down / up;
    stepPhase = down % up;
    if (identity) return;
    const double estimate = std::min(double(kMaxTaps), std::ceil((kPolyAttenuation - 8.0) / (2.285 * transition)) + 1.0);
    // A window of half width `half` needs `centre` = ceil(half) taps before
    // the centre and as many after it, plus two for phases up to one whole
    // sample; the rows are padded to the block, and the window widened to
    // fill them (the padding is computed anyway: a narrower transition).
    const int32_t needed = 2 * int32_t(std::ceil(estimate / 2)) + 2;
    length = (needed + kResampleTapBlock - 1) / kResampleTapBlock * kResampleTapBlock;
    const double half = double(length - 2) / 2;
    centre = int32_t(std::ceil(half));
    if (up <= kMaxExactPhases && up * length <= kMaxTableFloats) {
        tablePhases = int32_t(up);
    } else {
        interpolated = true;
        int64_t p = kInterpolatedPhases;
        while (p > 16 && (p + 1) * length > kMaxTableFloats) p /= 2;
        tablePhases = int32_t(p);
    }
    const int32_t rowCount = tablePhases + (interpolated ? 1 : 0);
    tapStore.assign(size_t(rowCount) * size_t(length) + 16, 0.0f);
    const size_t misaligned = (reinterpret_cast<uintptr_t>(tapStore.data()) / sizeof(float)) % 16;
    taps = tapStore.data() + (16 - misaligned) % 16;
    const WindowedSinc h(cutoff, half, kPolyAttenuation);
    std::vector<double> row(static_cast<size_t>(length), 0.0);
    // Row p and row tablePhases - p are mirror images (the filter is even):
    // the second half is copied from the first.
    const int32_t computed = tablePhases / 2;
    for (int32_t p = 0; p <= computed; ++p) {
        const double phi = double(p) / double(tablePhases);
        double sum = 0.0;
        for (int32_t i = 0; i < length; ++i) {
            row[size_t(i)] = h(phi + double(centre) - double(i));
            sum = sum + row[size_t(i)];
        }
        // Every phase passes DC at exactly unity.
        for (int32_t i = 0; i < length; ++i)
            taps[size_t(p) * size_t(length) + size_t(i)] = float(row[size_t(i)] / sum);
    }
    // Tap j of row P - p sits at offset -d of tap 2 centre + 1 - j of row p.
    for (int32_t p = computed + 1; p < rowCount; ++p) {
        const float* from = taps + size_t(tablePhases - p) * size_t(length);
        float* to = taps + size_t(p) * size_t(length);
        for (int32_t j = 0; j < length; ++j) {
            const int32_t i = 2 * centre + 1 - j;
            to[j] = i >= 0 && i < length ? from[i] : 0.0f;
        }
    }
}

void FilterResampler::Polyphase::Restart(int32_t channels) {
    for (int c = 0; c < 2; ++c) history[c].assign(c < channels ? size_t(centre) : 0, 0.0f);
    start = 0;
    phase = 0;
    made = 0;
}

void FilterResampler::Polyphase::Produce(int32_t channels, int64_t limit, std::vector<float>* out) {
    if (identity) {
        const int64_t n = std::min<int64_t>(int64_t(history[0].size()) - start, limit - made);
        if (n <= 0) return;
        for (int c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), history[c].begin() + std::ptrdiff_t(start),
                          history[c].begin() + std::ptrdiff_t(start + n));
        start += n;
        made += n;
        Compact(channels);
        return;
    }
    const int64_t size = int64_t(history[0].size());
    const int32_t dotsPerOutput = interpolated ? 2 : 1;
    starts.resize(size_t(kBatch * dotsPerOutput));
    rows.resize(size_t(kBatch * dotsPerOutput));
    sums.resize(size_t(kBatch * dotsPerOutput * channels));
    fractions.resize(size_t(kBatch));
    const float* signals[2] = {history[0].data(), channels == 2 ? history[1].data() : nullptr};
    const FilterRowsFn filter = ResampleKernelFamily().Active().filterRows;
    // The position in locals: stores through the members would be reloaded
    // after every store to the batch's arrays.
    int64_t at = start, ph = phase, done = made;
    int32_t* startOf = starts.data();
    const float** rowOf = rows.data();
    float* fraction = fractions.data();
    const float* const table = taps;
    const int64_t whole = stepWhole, part = stepPhase, phasesUp = up, rowLength = length;
    const int64_t last = std::min(size - rowLength, int64_t(std::numeric_limits<int32_t>::max()));
    for (;;) {
        const int32_t batch = int32_t(std::min<int64_t>(kBatch, limit - done));
        int32_t count = 0;
        if (!interpolated) {
            for (; count < batch && at <= last; ++count) {
                startOf[count] = int32_t(at);
                rowOf[count] = table + ph * rowLength;
                at += whole;
                ph += part;
                if (ph >= phasesUp) ph -= phasesUp, ++at;
            }
        } else {
            for (; count < batch && at <= last; ++count) {
                const int64_t q = ph * tablePhases;
                const int64_t index = q / phasesUp;
                fraction[count] = float(double(q % phasesUp) / double(phasesUp));
                const float* row = table + index * rowLength;
                startOf[2 * count] = startOf[2 * count + 1] = int32_t(at);
                rowOf[2 * count] = row;
                rowOf[2 * count + 1] = row + rowLength;
                at += whole;
                ph += part;
                if (ph >= phasesUp) ph -= phasesUp, ++at;
            }
        }
        if (count == 0) break;
        filter(signals, channels, startOf, rowOf, count * dotsPerOutput, length, sums.data());
        const float* sum = sums.data();
        for (int c = 0; c < channels; ++c) {
            const size_t was = out[c].size();
            out[c].resize(was + size_t(count));
            float* o = out[c].data() + was;
            if (interpolated) {
                // Between the two neighbouring rows.
                for (int32_t i = 0; i < count; ++i) {
                    const float d0 = sum[2 * i * channels + c];
                    const float d1 = sum[(2 * i + 1) * channels + c];
                    const float step = d1 - d0;
                    const float share = fraction[i] * step;
                    o[i] = d0 + share;
                }
            } else if (channels == 1) {
                std::memcpy(o, sum, size_t(count) * sizeof(float));
            } else {
                for (int32_t i = 0; i < count; ++i) o[i] = sum[2 * i + c];
            }
        }
        done += count;
    }
    start = at;
    phase = ph;
    made = done;
    Compact(channels);
}

void FilterResampler::Polyphase::Compact(int32_t channels) {
    if (start < kCompactAfter) return;
    // A large step can leave the next window beyond all that is held.
    const int64_t drop = std::min<int64_t>(start, int64_t(history[0].size()));
    for (int c = 0; c < channels; ++c)
        history[c].erase(history[c].begin(), history[c].begin() + std::ptrdiff_t(drop));
    start -= drop;
}

bool FilterResampler::Sharp::Design(bool doublingRate, int64_t lower) {
    doubling = doublingRate;
    // At four times B, in cycles per sample: the band edge is at 1/4.
    cutoff = (kPassEdge + kStopEdge) / 8;
    transition = (kStopEdge - kPassEdge) * kPi / 2;
    taps = int32_t(std::ceil((kAttenuation - 8.0) / (2.285 * transition))) + 1;
    // The kernel at the high rate spans -width .. width (in samples at twice
    // the lower rate); each of its two phases at the low rate spans -half .. half.
    // (a few taps at the least: the constructor takes rates below those served)
    const int64_t widest = std::max<int64_t>(16, lower * 2 * kMaxSharpSpanMs / 1000);
    if (taps / 2 + 1 > widest) {
        // Shorter, with the stop edge kept at B: the transition widens.
        taps = int32_t(2 * (widest - 1));
        transition = (kAttenuation - 8.0) / (2.285 * double(taps - 1));
        cutoff = 0.25 - transition / (4 * kPi);
    }
    const int32_t width = taps / 2 + 1;
    half = (width + 1) / 2 + 1;
    size = 256;
    while (size < 8 * half) size *= 2;
    // A block's first output waits for the rest of the block.
    const int64_t wait = lower * kMaxBlockWaitMs / 1000;
    while (size > 256 && size - half > wait) size /= 2;
    step = size - 2 * half;
    if (step <= 0 || size - half > wait) return false;
    const WindowedSinc g(cutoff, double(width), kAttenuation);
    // Time kernels of the two phases: kernel r, tap i (i = j + half) is
    // g(2 j + r) doubling (each phase passing DC at unity), g(2 j - r)
    // halving (the two together passing DC at unity).
    std::vector<double> kernel[2];
    double total = 0.0;
    for (int r = 0; r < 2; ++r) {
        kernel[r].assign(size_t(2 * half + 1), 0.0);
        double sum = 0.0;
        for (int32_t i = 0; i <= 2 * half; ++i) {
            const int32_t j = i - half;
            kernel[r][size_t(i)] = g(double(doubling ? 2 * j + r : 2 * j - r));
            sum = sum + kernel[r][size_t(i)];
        }
        if (doubling)
            for (double& k : kernel[r]) k = k / sum;
        total = total + sum;
    }
    if (!doubling)
        for (auto& kr : kernel)
            for (double& k : kr) k = k / total;
    // Their spectra, 1 / size included, by the exact transform in doubles.
    std::vector<double> cosine(static_cast<size_t>(size)), sine(static_cast<size_t>(size));
    for (int32_t k = 0; k < size; ++k) {
        const double x = 2.0 * double(k) / double(size);
        sine[size_t(k)] = SinPi(x);
        cosine[size_t(k)] = SinPi(x + 0.5);
    }
    for (int r = 0; r < 2; ++r) {
        kernelRe[r].assign(size_t(size), 0.0f);
        kernelIm[r].assign(size_t(size), 0.0f);
        for (int32_t k = 0; k < size; ++k) {
            double sr = 0.0, si = 0.0;
            for (int32_t i = 0; i <= 2 * half; ++i) {
                const size_t at = size_t((int64_t(k) * i) % size);
                sr = sr + kernel[r][size_t(i)] * cosine[at];
                si = si - kernel[r][size_t(i)] * sine[at];
            }
            const size_t pos = size_t(SpectrumPosition(k, size));
            kernelRe[r][pos] = float(sr / double(size));
            kernelIm[r][pos] = float(si / double(size));
        }
    }
    twiddleRe.assign(size_t(size), 0.0f);
    twiddleIm.assign(size_t(size), 0.0f);
    for (int32_t h = 1; h < size; h *= 2)
        for (int32_t j = 0; j < h; ++j) {
            const double x = double(j) / double(h);
            twiddleRe[size_t(h + j)] = float(SinPi(x + 0.5));
            twiddleIm[size_t(h + j)] = float(-SinPi(x));
        }
    for (int s = 0; s < 2; ++s) {
        re[s].assign(size_t(size), 0.0f);
        im[s].assign(size_t(size), 0.0f);
    }
    return true;
}

void FilterResampler::Sharp::Restart(int32_t channels) {
    // Doubling: history[c] holds channel c. Halving: history[p] holds phase p
    // (even, odd samples) with the channels interleaved.
    for (auto& h : history) h.assign(size_t(doubling ? half : channels * half), 0.0f);
    consumed = 0;
    made = 0;
}

void FilterResampler::Sharp::Produce(int32_t channels, int64_t limit, std::vector<float>* out) {
    const SharpBlockFn block = ResampleKernelFamily().Active().sharpBlock;
    const int64_t perSample = doubling ? 1 : channels;  // floats per sample in a history
    for (;;) {
        if (made >= limit) break;
        if (doubling ? (consumed + size > int64_t(history[0].size()))
                     : (consumed + size) * perSample > int64_t(std::min(history[0].size(), history[1].size())))
            break;
        SharpBlock b{};
        b.size = size;
        b.inputs = doubling ? 1 : 2;
        for (int s = 0; s < 2; ++s) {
            b.re[s] = re[s].data();
            b.im[s] = im[s].data();
            b.kernelRe[s] = kernelRe[s].data();
            b.kernelIm[s] = kernelIm[s].data();
        }
        b.twiddleRe = twiddleRe.data();
        b.twiddleIm = twiddleIm.data();
        // The channels as the real and imaginary parts: the kernels are real.
        if (doubling) {
            std::memcpy(re[0].data(), history[0].data() + consumed, size_t(size) * sizeof(float));
            if (channels == 2)
                std::memcpy(im[0].data(), history[1].data() + consumed, size_t(size) * sizeof(float));
            else
                std::fill(im[0].begin(), im[0].end(), 0.0f);
        } else {
            for (int p = 0; p < 2; ++p) {
                const float* h = history[p].data() + consumed * perSample;
                for (int32_t i = 0; i < size; ++i) {
                    re[p][size_t(i)] = h[perSample * i];
                    im[p][size_t(i)] = channels == 2 ? h[2 * i + 1] : 0.0f;
                }
            }
        }
        block(b);
        const int64_t outputs = doubling ? 2 * int64_t(step) : int64_t(step);
        const int64_t n = std::min(outputs, limit - made);
        for (int c = 0; c < channels; ++c) {
            const size_t at = out[c].size();
            out[c].resize(at + size_t(n));
            float* o = out[c].data() + at;
            const float* p0 = (c == 0 ? re[0] : im[0]).data() + 2 * half;
            if (doubling) {
                // Output 2 i + r is phase r's value i.
                const float* p1 = (c == 0 ? re[1] : im[1]).data() + 2 * half;
                for (int64_t k = 0; k + 1 < n; k += 2) o[k] = p0[k / 2], o[k + 1] = p1[k / 2];
                if (n % 2) o[n - 1] = p0[(n - 1) / 2];
            } else {
                std::memcpy(o, p0, size_t(n) * sizeof(float));
            }
        }
        made += n;
        consumed += step;
    }
    if (consumed >= kCompactAfter) {
        for (int s = 0; s < (doubling ? channels : 2); ++s)
            history[s].erase(history[s].begin(), history[s].begin() + std::ptrdiff_t(consumed * perSample));
        consumed = 0;
    }
}

bool FilterResampler::Handles(int32_t sourceChannels, int32_t targetChannels, int32_t sourceRate,
                              int32_t targetRate) {
    const auto known = [](int32_t c) { return c == 1 || c == 2; };
    // The work and memory of a read grow with the ratio (an upsampler makes
    // that many outputs per input, a downsampler holds that many inputs per
    // output): within these rates a ratio of at most 384 keeps them bounded.
    const auto served = [](int32_t r) { return r >= kMinServedRate && r <= kMaxServedRate; };
    return known(sourceChannels) && known(targetChannels) && served(sourceRate) && served(targetRate) &&
           sourceRate != targetRate;
}

FilterResampler::FilterResampler(int32_t sourceChannels, int32_t targetChannels, int32_t sourceRate,
                                 int32_t targetRate)
    : sourceChannels_(sourceChannels), targetChannels_(targetChannels), sourceRate_(sourceRate),
      targetRate_(targetRate), upsampling_(targetRate > sourceRate) {
    channels_ = sourceChannels == 1 || targetChannels == 1 ? 1 : 2;
    const int64_t lower = std::min(sourceRate_, targetRate_);
    direct_ = !sharp_.Design(upsampling_, lower);
    if (direct_) {
        // The same kernel, in cycles and radians per sample of its input.
        const double scale = upsampling_ ? 2.0 : 1.0;
        sharpDirect_.Design(upsampling_ ? lower : 2 * lower, upsampling_ ? 2 * lower : lower,
                            sharp_.cutoff * scale, sharp_.transition * scale);
    }
    // The polyphase stage, in cycles per sample of its input: flat to B,
    // stopped from 3 B (what lands within B of twice the lower rate), or from
    // the input rate less B where that is lower (the images of the band).
    const int64_t polyIn = upsampling_ ? 2 * sourceRate_ : sourceRate_;
    const int64_t polyOut = upsampling_ ? targetRate_ : 2 * targetRate_;
    const double b = double(lower) / 2 / double(polyIn);
    const double stop = std::min(3 * b, 1.0 - b);
    poly_.Design(polyIn, polyOut, (b + stop) / 2, 2 * kPi * (stop - b));
    length_ = poly_.length;
    tablePhases_ = poly_.tablePhases;
    interpolated_ = poly_.interpolated;
    // What an output waits for beyond its instant, in source frames: both
    // stages' windows and one whole block of the sharp one.
    const double polyFrames = double(poly_.length + 2) * double(sourceRate_) / double(polyIn);
    // (source frames per sample at the sharp stage's input; a halving block counts pairs)
    const double perInput = upsampling_ ? 1.0 : double(sourceRate_) / double(2 * targetRate_);
    const double sharpFrames = direct_ ? double(sharpDirect_.length + 2) * perInput
                                       : double(sharp_.size + sharp_.step) * (upsampling_ ? 1.0 : 2.0) * perInput;
    lookAhead_ = int64_t(std::ceil(polyFrames + sharpFrames)) + 2;
    Restart();
}

void FilterResampler::Restart() {
    poly_.Restart(channels_);
    if (direct_)
        sharpDirect_.Restart(channels_);
    else
        sharp_.Restart(channels_);
    for (int c = 0; c < 2; ++c) middle_[c].clear(), last_[c].clear();
    frames_ = 0;
    emitted_ = 0;
    holding_ = false;
}

void FilterResampler::Append(const int16_t* s, int64_t frames) {
    if (frames <= 0) return;
    // The first stage's input: the polyphase history, or the sharp stage's
    // channels (doubling).
    std::vector<float>* to = FirstInput();
    const size_t old = to[0].size();
    for (int c = 0; c < channels_; ++c) to[c].resize(old + size_t(frames));
    float* a = to[0].data() + old;
    if (sourceChannels_ == targetChannels_ && channels_ == 2) {
        float* b = to[1].data() + old;
        for (int64_t i = 0; i < frames; ++i) a[i] = s[2 * i], b[i] = s[2 * i + 1];
    } else if (sourceChannels_ == 2) {
        // Stereo to mono as the defined converter does it: halves truncated, summed.
        for (int64_t i = 0; i < frames; ++i) a[i] = int16_t(s[2 * i + 1] / 2 + s[2 * i] / 2);
    } else {
        for (int64_t i = 0; i < frames; ++i) a[i] = s[i];
    }
    frames_ += frames;
}

int32_t FilterResampler::Push(const int16_t* s, int32_t n) {
    if (n <= 0) return Available();
    if (sourceChannels_ == 2) {
        int32_t i = 0;
        if (holding_) {
            const int16_t pair[2] = {held_, s[0]};
            holding_ = false;
            Append(pair, 1);
            i = 1;
        }
        const int32_t whole = (n - i) / 2;
        Append(s + i, whole);
        i += 2 * whole;
        if (i < n) held_ = s[i], holding_ = true;
    } else {
        Append(s, n);
    }
    Run(std::numeric_limits<int64_t>::max());
    return Available();
}

int64_t FilterResampler::OutputFrames() const { return (frames_ * targetRate_ + sourceRate_ - 1) / sourceRate_; }

std::vector<float>* FilterResampler::FirstInput() {
    if (!upsampling_) return poly_.history;
    return direct_ ? sharpDirect_.history : sharp_.history;
}

void FilterResampler::Run(int64_t limit) {
    if (direct_) {
        Polyphase& first = upsampling_ ? sharpDirect_ : poly_;
        Polyphase& second = upsampling_ ? poly_ : sharpDirect_;
        first.Produce(channels_, std::numeric_limits<int64_t>::max(), second.history);
        second.Produce(channels_, limit, last_);
    } else if (upsampling_) {
        sharp_.Produce(channels_, std::numeric_limits<int64_t>::max(), poly_.history);
        poly_.Produce(channels_, limit, last_);
    } else {
        poly_.Produce(channels_, std::numeric_limits<int64_t>::max(), middle_);
        // The halving stage takes the even and odd samples, channels interleaved.
        const size_t pairs = middle_[0].size() / 2;
        for (size_t i = 0; i < pairs; ++i)
            for (int p = 0; p < 2; ++p) {
                sharp_.history[p].push_back(middle_[0][2 * i + size_t(p)]);
                if (channels_ == 2) sharp_.history[p].push_back(middle_[1][2 * i + size_t(p)]);
            }
        for (int c = 0; c < channels_; ++c)
            middle_[c].erase(middle_[c].begin(), middle_[c].begin() + std::ptrdiff_t(2 * pairs));
        sharp_.Produce(channels_, limit, last_);
    }
    Emit(last_);
}

int32_t FilterResampler::Flush() {
    if (frames_ > 0) {
        // The input continued by silence until the last output (the one
        // before the last input frame's end) is made.
        const int64_t total = OutputFrames();
        const size_t chunk =
            size_t(std::max<int32_t>(direct_ ? sharpDirect_.length + 16 : sharp_.size, poly_.length + 16));
        while (emitted_ < total) {
            std::vector<float>* to = FirstInput();
            for (int c = 0; c < channels_; ++c) to[c].resize(to[c].size() + chunk, 0.0f);
            Run(total);
        }
    }
    // A lone sample of an unfinished frame is no frame: it ends with the stream.
    Restart();
    return Available();
}

void FilterResampler::Emit(std::vector<float>* values) {
    const size_t count = values[0].size();
    if (count == 0) return;
    const int32_t outChannels = targetChannels_;
    if (fifo_.size() - head_ + count * size_t(outChannels) > size_t(std::numeric_limits<int32_t>::max()))
        throw std::bad_alloc();
    // Interleaved, then rounded in one row.
    std::vector<float> mixed;
    const float* row = values[0].data();
    if (channels_ == 2) {
        mixed.resize(2 * count);
        for (size_t i = 0; i < count; ++i) mixed[2 * i] = values[0][i], mixed[2 * i + 1] = values[1][i];
        row = mixed.data();
    }
    const size_t at = fifo_.size();
    fifo_.resize(at + count * size_t(outChannels));
    int16_t* out = fifo_.data() + at;
    ResampleKernelFamily().Active().roundRow(row, int32_t(count * size_t(channels_)), out);
    // Mono filtered for a stereo target: both channels are the same.
    if (outChannels == 2 && channels_ == 1)
        for (size_t i = count; i-- > 0;) out[2 * i] = out[2 * i + 1] = out[i];
    emitted_ += int64_t(count);
    for (int c = 0; c < channels_; ++c) values[c].clear();
}

int32_t FilterResampler::Pop(int16_t* dest, int32_t n) {
    if (n <= 0) return 0;
    n = std::min(n, Available());
    if (n == 0) return 0;
    std::memcpy(dest, fifo_.data() + head_, size_t(n) * sizeof(int16_t));
    head_ += size_t(n);
    if (head_ == fifo_.size()) {
        fifo_.clear();
        head_ = 0;
    } else if (head_ >= fifo_.size() / 2) {
        fifo_.erase(fifo_.begin(), fifo_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
    }
    return n;
}

int32_t FilterResampler::SourceSamplesFor(int32_t wanted, int32_t limit) const {
    const int64_t outFrames = (int64_t(std::max(wanted, 0)) + targetChannels_ - 1) / targetChannels_;
    const int64_t inFrames = (outFrames * sourceRate_ + targetRate_ - 1) / targetRate_ + lookAhead_;
    const int64_t samples = inFrames * sourceChannels_;
    return int32_t(std::min<int64_t>(samples, limit));
}

void FilterResampler::Queue(const int16_t* samples, int32_t n) {
    if (n > 0) fifo_.insert(fifo_.end(), samples, samples + n);
}

}  // namespace qz
