// SPDX-License-Identifier: BSD-2-Clause
// FilterResampler: filter design, the stream of output positions, and the FIFO.
//
// Output k of a stream sits at input position t = k x down / up (in input
// frames, exact rational arithmetic), and is the filter centred on t: so the
// first output is the first input's instant and the delay is zero. The
// history begins with `centre` samples of silence (the stream before its
// first sample), and output k needs the window starting at history index
// floor(t), `length` samples long.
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

// The design, in fractions of the lower of the two Nyquist frequencies: flat
// up to 0.91, stopped from 1.0, with Kaiser's estimates of length and shape
// for 108 dB (the padding of the rows then widens the window a little more).
constexpr double kPassEdge = 0.91;
constexpr double kStopEdge = 1.0;
constexpr double kAttenuation = 108.0;
// Above this many taps (downsampling by more than about 100) the window is
// cut to it: memory and time stay bounded and the stopband gets wider.
constexpr int64_t kMaxTaps = 16384;
// An exact phase table up to this many phases and floats; beyond, a table
// whose rows are interpolated linearly.
constexpr int64_t kMaxExactPhases = 1024;
constexpr int64_t kMaxTableFloats = int64_t(1) << 20;
constexpr int64_t kInterpolatedPhases = 1024;
constexpr int32_t kBatch = 256;
// The history is moved to the front once this much of it lies behind.
constexpr int64_t kCompactAfter = 1 << 15;

// sin(pi x) by range reduction and a series in IEEE operations only, so that
// the taps are the same bits whatever the C library's transcendental
// functions do on this CPU.
double SinPi(double x) {
    const double k = std::floor(x + 0.5);
    const double y = (x - k) * 3.14159265358979323846;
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

}  // namespace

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
    : sourceChannels_(sourceChannels), targetChannels_(targetChannels) {
    channels_ = sourceChannels == 1 || targetChannels == 1 ? 1 : 2;
    const int64_t g = std::gcd(int64_t(sourceRate), int64_t(targetRate));
    up_ = targetRate / g;
    down_ = sourceRate / g;
    stepWhole_ = down_ / up_;
    stepPhase_ = down_ % up_;

    // In input samples: the cutoff (cycles per sample) and the window's half width.
    const double lower = double(std::min(sourceRate, targetRate)) / double(sourceRate);
    const double cutoff = (kPassEdge + kStopEdge) / 2 * lower / 2;
    const double transition = (kStopEdge - kPassEdge) * 3.14159265358979323846 * lower;
    const double attenuation = kAttenuation;
    const double beta = 0.1102 * (attenuation - 8.7);
    const double taps = std::min(double(kMaxTaps), std::ceil((attenuation - 8.0) / (2.285 * transition)) + 1.0);
    // A window of half width `half` needs `centre` = ceil(half) taps before
    // the centre and as many after it, plus two for phases up to one whole
    // sample; the rows are padded to the block, and the window widened to
    // fill them (the padding is computed anyway: a narrower transition).
    const int32_t needed = 2 * int32_t(std::ceil(taps / 2)) + 2;
    length_ = (needed + kResampleTapBlock - 1) / kResampleTapBlock * kResampleTapBlock;
    const double half = double(length_ - 2) / 2;
    centre_ = int32_t(std::ceil(half));

    if (up_ <= kMaxExactPhases && up_ * length_ <= kMaxTableFloats) {
        tablePhases_ = int32_t(up_);
    } else {
        interpolated_ = true;
        int64_t p = kInterpolatedPhases;
        while (p > 16 && (p + 1) * length_ > kMaxTableFloats) p /= 2;
        tablePhases_ = int32_t(p);
    }
    const int32_t rows = tablePhases_ + (interpolated_ ? 1 : 0);
    tapStore_.assign(size_t(rows) * size_t(length_) + 16, 0.0f);
    const size_t misaligned = (reinterpret_cast<uintptr_t>(tapStore_.data()) / sizeof(float)) % 16;
    taps_ = tapStore_.data() + (16 - misaligned) % 16;
    const BesselI0 i0;
    const double i0Beta = i0(beta);
    std::vector<double> row(static_cast<size_t>(length_), 0.0);
    // Row p and row tablePhases_ - p are mirror images (the filter is even):
    // the second half is copied from the first.
    const int32_t computed = tablePhases_ / 2;
    for (int32_t p = 0; p <= computed; ++p) {
        const double phi = double(p) / double(tablePhases_);
        double sum = 0.0;
        for (int32_t i = 0; i < length_; ++i) {
            const double d = phi + double(centre_) - double(i);
            double h = 0.0;
            if (std::fabs(d) < half) {
                const double r = d / half;
                const double w = i0(beta * std::sqrt(1.0 - r * r)) / i0Beta;
                const double x = 2 * cutoff * d;
                const double sinc = x == 0.0 ? 1.0 : SinPi(x) / (3.14159265358979323846 * x);
                h = 2 * cutoff * sinc * w;
            }
            row[size_t(i)] = h;
            sum = sum + h;
        }
        // Every phase passes DC at exactly unity.
        for (int32_t i = 0; i < length_; ++i)
            taps_[size_t(p) * size_t(length_) + size_t(i)] = float(row[size_t(i)] / sum);
    }
    // Tap j of row P - p sits at offset -d of tap 2 centre + 1 - j of row p.
    for (int32_t p = computed + 1; p < rows; ++p) {
        const float* from = taps_ + size_t(tablePhases_ - p) * size_t(length_);
        float* to = taps_ + size_t(p) * size_t(length_);
        for (int32_t j = 0; j < length_; ++j) {
            const int32_t i = 2 * centre_ + 1 - j;
            to[j] = i >= 0 && i < length_ ? from[i] : 0.0f;
        }
    }
    Restart();
}

void FilterResampler::Restart() {
    for (int c = 0; c < channels_; ++c) history_[c].assign(size_t(centre_), 0.0f);
    start_ = 0;
    phase_ = 0;
    dropped_ = 0;
    frames_ = 0;
    holding_ = false;
}

void FilterResampler::Append(const int16_t* s, int64_t frames) {
    if (frames <= 0) return;
    const size_t old = history_[0].size();
    for (int c = 0; c < channels_; ++c) history_[c].resize(old + size_t(frames));
    float* a = history_[0].data() + old;
    if (sourceChannels_ == targetChannels_ && channels_ == 2) {
        float* b = history_[1].data() + old;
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
    Produce(false);
    return Available();
}

int32_t FilterResampler::Flush() {
    if (frames_ > 0) {
        // The last output lies before the last input frame; silence after the
        // end fills its window.
        const size_t silence = size_t(length_);
        for (int c = 0; c < channels_; ++c) history_[c].resize(history_[c].size() + silence, 0.0f);
        Produce(true);
    }
    // A lone sample of an unfinished frame is no frame: it ends with the stream.
    Restart();
    return Available();
}

void FilterResampler::Produce(bool ending) {
    const int64_t size = int64_t(history_[0].size());
    const int32_t dotsPerOutput = interpolated_ ? 2 : 1;
    const int32_t outChannels = targetChannels_;
    starts_.resize(size_t(kBatch * dotsPerOutput));
    rows_.resize(size_t(kBatch * dotsPerOutput));
    sums_.resize(size_t(kBatch * dotsPerOutput * channels_));
    fractions_.resize(size_t(kBatch));
    const float* signals[2] = {history_[0].data(), channels_ == 2 ? history_[1].data() : nullptr};
    const ResampleKernels& rows = ResampleKernelFamily().Active();
    const FilterRowsFn filter = rows.filterRows;
    const RoundRowFn round = rows.roundRow;
    for (;;) {
        int32_t count = 0;
        while (count < kBatch && start_ + length_ <= size && (!ending || start_ + dropped_ < frames_)) {
            const float* row;
            if (!interpolated_) {
                row = taps_ + size_t(phase_) * size_t(length_);
                starts_[size_t(count)] = int32_t(start_);
                rows_[size_t(count)] = row;
            } else {
                const int64_t q = phase_ * tablePhases_;
                const int64_t index = q / up_;
                fractions_[size_t(count)] = float(double(q % up_) / double(up_));
                row = taps_ + size_t(index) * size_t(length_);
                starts_[size_t(2 * count)] = starts_[size_t(2 * count + 1)] = int32_t(start_);
                rows_[size_t(2 * count)] = row;
                rows_[size_t(2 * count + 1)] = row + length_;
            }
            ++count;
            start_ += stepWhole_;
            phase_ += stepPhase_;
            if (phase_ >= up_) {
                phase_ -= up_;
                ++start_;
            }
        }
        if (count == 0) break;
        filter(signals, channels_, starts_.data(), rows_.data(), count * dotsPerOutput, length_, sums_.data());
        if (fifo_.size() - head_ + size_t(count * outChannels) > size_t(std::numeric_limits<int32_t>::max()))
            throw std::bad_alloc();
        const size_t at = fifo_.size();
        fifo_.resize(at + size_t(count * outChannels));
        int16_t* out = fifo_.data() + at;
        const int32_t values = count * channels_;
        if (interpolated_) {
            // Between the two neighbouring rows, in place: value i x channels + c.
            for (int32_t i = 0; i < count; ++i)
                for (int32_t c = 0; c < channels_; ++c) {
                    const float d0 = sums_[size_t(2 * i * channels_ + c)];
                    const float d1 = sums_[size_t((2 * i + 1) * channels_ + c)];
                    const float step = d1 - d0;
                    const float part = fractions_[size_t(i)] * step;
                    sums_[size_t(i * channels_ + c)] = d0 + part;
                }
        }
        round(sums_.data(), values, out);
        // Mono filtered for a stereo target: both channels are the same.
        if (outChannels == 2 && channels_ == 1)
            for (int32_t i = count; i-- > 0;) out[2 * i] = out[2 * i + 1] = out[i];
    }
    Compact();
}

void FilterResampler::Compact() {
    if (start_ < kCompactAfter) return;
    // A large step can leave the next window beyond all that is held.
    const int64_t drop = std::min<int64_t>(start_, int64_t(history_[0].size()));
    for (int c = 0; c < channels_; ++c)
        history_[c].erase(history_[c].begin(), history_[c].begin() + std::ptrdiff_t(drop));
    dropped_ += drop;
    start_ -= drop;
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
    const int64_t inFrames = (outFrames * down_ + up_ - 1) / up_ + length_;
    const int64_t samples = inFrames * sourceChannels_;
    return int32_t(std::min<int64_t>(samples, limit));
}

void FilterResampler::Queue(const int16_t* samples, int32_t n) {
    if (n > 0) fifo_.insert(fifo_.end(), samples, samples + n);
}

}  // namespace qz
