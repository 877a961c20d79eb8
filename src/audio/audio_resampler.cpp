// SPDX-License-Identifier: BSD-2-Clause
// AudioResampler: channel step, linear-interpolation rate step and FIFO.
#include "audio/audio_resampler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qz {

namespace {

// Counts and capacities are 32-bit; a block whose output cannot be counted in
// 32 bits is treated like memory exhaustion.
constexpr int64_t kMaxSamples = std::numeric_limits<int32_t>::max();

inline int32_t Clip16(int32_t v) { return v < -32767 ? -32767 : (v > 32767 ? 32767 : v); }

}  // namespace

AudioResampler::AudioResampler(int32_t sourceChannels, int32_t targetChannels, int32_t sourceRate,
                               int32_t targetRate, int32_t capacity)
    // A capacity below 0 is taken as 0, the default.
    : capacity_(capacity > 0 ? capacity : kDefaultCapacity),
      sourceChannels_(sourceChannels),
      targetChannels_(targetChannels),
      sourceRate_(sourceRate),
      targetRate_(targetRate) {
    // A rate of 0 or below cannot form a ratio: the rate is left unchanged.
    const bool validRates = sourceRate_ > 0 && targetRate_ > 0;
    sameRate_ = !validRates || sourceRate_ == targetRate_;
    ratio_ = validRates ? double(sourceRate_) / double(targetRate_) : 1.0;
    fifo_.assign(size_t(capacity_), 0);
    work_.assign(size_t(capacity_), 0);
}

int32_t AudioResampler::Push(const int16_t* samples, int32_t n) {
    // A negative count pushes nothing.
    if (n <= 0) return fill_;
    const double inverse = sameRate_ ? 1.0 : double(targetRate_) / double(sourceRate_);
    const double needD = inverse * n * 2;
    if (!(needD < double(kMaxSamples) + 1.0)) throw std::bad_alloc();
    const int64_t need = int64_t(needD);
    if (capacity_ - fill_ < need) Grow(2 * need + 4096);
    if (sourceChannels_ == targetChannels_ && sameRate_) {
        EnsureRoom(n);
        std::memcpy(fifo_.data() + head_ + fill_, samples, size_t(n) * sizeof(int16_t));
        fill_ += n;
    } else {
        fill_ += int32_t(Convert(samples, n));
    }
    return fill_;
}

int32_t AudioResampler::Pop(int16_t* dest, int32_t n) {
    // A negative count moves nothing.
    if (n <= 0 || fill_ == 0) return 0;
    n = std::min(n, fill_);
    std::memcpy(dest, fifo_.data() + head_, size_t(n) * sizeof(int16_t));
    head_ += n;
    fill_ -= n;
    if (fill_ == 0) head_ = 0;
    return n;
}

void AudioResampler::Queue(const int16_t* samples, int32_t n) {
    if (n <= 0) return;
    EnsureRoom(n);
    std::memcpy(fifo_.data() + head_ + fill_, samples, size_t(n) * sizeof(int16_t));
    fill_ += n;
}

void AudioResampler::Grow(int64_t grow) {
    const int64_t newCapacity = std::min<int64_t>(int64_t(capacity_) + grow, kMaxSamples);
    if (newCapacity <= capacity_) return;
    std::vector<int16_t> bigger(size_t(newCapacity), 0);
    std::memcpy(bigger.data(), fifo_.data() + head_, size_t(fill_) * sizeof(int16_t));
    fifo_.swap(bigger);
    head_ = 0;
    capacity_ = int32_t(newCapacity);
    if (work_.size() < size_t(newCapacity)) work_.resize(size_t(newCapacity), 0);
}

void AudioResampler::EnsureRoom(int64_t required) {
    // The output of a block can exceed the need estimated from the input
    // (mono to stereo, the fractional position): grow for the real count.
    if (capacity_ - fill_ < required) Grow(2 * required + 4096);
    if (capacity_ - fill_ < required) throw std::bad_alloc();
    if (capacity_ - head_ - fill_ < required) {
        std::memmove(fifo_.data(), fifo_.data() + head_, size_t(fill_) * sizeof(int16_t));
        head_ = 0;
    }
}

int64_t AudioResampler::Convert(const int16_t* s, int64_t n) {
    int64_t nc;
    if (sourceChannels_ == targetChannels_)
        nc = n;
    else if (sourceChannels_ == 1)
        nc = 2 * n;
    else
        nc = n / 2;

    // The work buffer holds the carry, the block and the frame read past it,
    // whatever the block size.
    if (int64_t(work_.size()) < nc + 4) {
        if (nc + 4 > kMaxSamples) throw std::bad_alloc();
        work_.resize(size_t(nc + 4), 0);
    }
    int16_t* W = work_.data() + 2;

    if (sourceChannels_ == targetChannels_) {
        std::memcpy(W, s, size_t(n) * sizeof(int16_t));
    } else if (sourceChannels_ == 1) {
        for (int64_t i = 0; i < n; ++i) W[2 * i] = W[2 * i + 1] = s[i];
    } else {
        for (int64_t i = 0; i < nc; ++i) W[i] = int16_t(s[2 * i + 1] / 2 + s[2 * i] / 2);
    }
    // Only the frame past the block is ever read beyond it, with weight 0.
    W[nc] = 0;
    W[nc + 1] = 0;

    int64_t m = nc;
    if (!sameRate_) {
        const double mD = (position_ + double(nc)) / ratio_ + 0.5;
        if (!(mD < double(kMaxSamples) + 1.0)) throw std::bad_alloc();
        m = mD > 0.0 ? int64_t(mD) : 0;
        if (targetChannels_ != 1 && (m & 1)) m -= 1;
    }
    EnsureRoom(m);
    // Growing may have moved the work buffer.
    W = work_.data() + 2;
    int16_t* out = fifo_.data() + head_ + fill_;

    if (sameRate_) {
        std::memcpy(out, W, size_t(nc) * sizeof(int16_t));
    } else if (targetChannels_ == 1) {
        const double dm = double(m);
        for (int64_t i = 0; i < m; ++i) {
            const double x = double((i + 1) * nc) / dm - 1.0;
            const int64_t k = int64_t(x + 1.0);
            const double f = x - double(k - 1);
            const int32_t a = W[k - 1];
            const int32_t d = W[k] - a;
            out[i] = int16_t(Clip16(a + int32_t(d * f)));
        }
    } else {
        const double dm = double(m);
        const int64_t frames = m / 2;
        for (int64_t i = 0; i < frames; ++i) {
            const double x = double((i + 1) * nc) / dm - 1.0;
            const int64_t k = int64_t(x + 1.0);
            const double f = x - double(k - 1);
            const int32_t l = W[2 * k - 2];
            const int32_t r = W[2 * k - 1];
            out[2 * i] = int16_t(l + int32_t((W[2 * k] - l) * f));
            out[2 * i + 1] = int16_t(r + int32_t((W[2 * k + 1] - r) * f));
        }
        if (m > 1 && nc > 1) {
            out[m - 2] = W[nc - 2];
            out[m - 1] = W[nc - 1];
        }
    }

    if (!sameRate_) position_ = (double(nc) - ratio_ * double(m)) + position_;
    // With fewer than two samples in the block the carry shifts by nc.
    std::memmove(W - 2, W + nc - 2, 2 * sizeof(int16_t));
    return m;
}

}  // namespace qz
