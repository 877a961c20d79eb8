// SPDX-License-Identifier: BSD-2-Clause
// Sample-rate and mono/stereo converter for interleaved 16-bit PCM, with a
// FIFO of converted samples.
#pragma once

#include <cstdint>
#include <vector>

namespace qz {

class AudioResampler {
public:
    static constexpr int32_t kDefaultCapacity = 0x40000;

    // capacity 0 (or below) means kDefaultCapacity samples.
    AudioResampler(int32_t sourceChannels, int32_t targetChannels, int32_t sourceRate, int32_t targetRate,
                   int32_t capacity = 0);

    // Converts n source samples into the FIFO; returns the new fill.
    int32_t Push(const int16_t* samples, int32_t n);
    // Moves min(n, fill) samples out, oldest first; returns how many.
    int32_t Pop(int16_t* dest, int32_t n);
    int32_t Available() const { return fill_; }
    // Appends already converted samples (those of a converter this one replaces).
    void Queue(const int16_t* samples, int32_t n);

    int32_t capacity() const { return capacity_; }
    double fractionalPosition() const { return position_; }

private:
    // Channel and rate step of one block into the FIFO's free end; returns m.
    int64_t Convert(const int16_t* samples, int64_t n);
    // Makes room for `required` samples after the live part of the FIFO.
    void EnsureRoom(int64_t required);
    void Grow(int64_t grow);

    // The FIFO's live samples are fifo_[head_ .. head_ + fill_ - 1]: a read
    // index makes Pop cost only what it copies out.
    std::vector<int16_t> fifo_;
    // Indices 0 and 1 hold the carry; the current block starts at index 2.
    std::vector<int16_t> work_;
    int32_t capacity_;
    int32_t head_ = 0;
    int32_t fill_ = 0;
    int32_t sourceChannels_;
    int32_t targetChannels_;
    int32_t sourceRate_;
    int32_t targetRate_;
    bool sameRate_;
    double ratio_;  // source rate / target rate
    double position_ = 0.0;
};

}  // namespace qz
