// SPDX-License-Identifier: BSD-2-Clause
// The high-quality rate converter: a Kaiser-windowed sinc, polyphase, with
// its delay compensated, beside the defined linear interpolation. Same
// channel step as the defined converter; the output does not depend on how
// the input is split into pushes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

class FilterResampler {
public:
    // The rates the audio process converts with this filter.
    static constexpr int32_t kMinServedRate = 1000;
    static constexpr int32_t kMaxServedRate = 384000;
    // True where the audio process uses this converter: both rates served
    // and different, both channel counts 1 or 2. Elsewhere the defined
    // converter is exact (equal rates pass through), the channel layout is
    // not one this one knows, or the ratio would make a read unbounded.
    static bool Handles(int32_t sourceChannels, int32_t targetChannels, int32_t sourceRate, int32_t targetRate);

    // Channel counts 1 or 2, rates positive and different; the work of a
    // push grows with the ratio, which Handles() bounds.
    FilterResampler(int32_t sourceChannels, int32_t targetChannels, int32_t sourceRate, int32_t targetRate);

    // Converts n interleaved source samples (a split frame waits for the next
    // push); returns the number of samples ready.
    int32_t Push(const int16_t* samples, int32_t n);
    // Ends the stream: the outputs still held back by the filter's look-ahead
    // come out (the input continued by silence), and the next push starts a
    // new stream. Returns the number of samples ready.
    int32_t Flush();
    // Moves min(n, ready) samples out, oldest first; returns how many.
    int32_t Pop(int16_t* dest, int32_t n);
    int32_t Available() const { return int32_t(fifo_.size() - head_); }
    // Source samples (whole frames) worth reading to make `wanted` more
    // output samples, the look-ahead included; at most limit.
    int32_t SourceSamplesFor(int32_t wanted, int32_t limit) const;
    // Appends already converted samples (those of a converter this one replaces).
    void Queue(const int16_t* samples, int32_t n);

    // The filter: taps per output (a multiple of the row block) and phases in the table.
    int32_t length() const { return length_; }
    int32_t phases() const { return tablePhases_; }
    bool interpolated() const { return interpolated_; }

private:
    void Restart();
    void Append(const int16_t* samples, int64_t frames);
    // Produces every output whose window the history holds.
    void Produce(bool ending);
    void Compact();

    int32_t sourceChannels_, targetChannels_;
    int32_t channels_;  // channels filtered: 1 when either side is mono
    int64_t up_, down_;  // output / input rate, reduced: output k sits at input k x down_ / up_
    int64_t stepWhole_, stepPhase_;  // down_ / up_ and down_ % up_: one output's advance
    int32_t centre_ = 0;  // window centre, in taps from the first
    int32_t length_ = 0;
    int32_t tablePhases_ = 0;
    bool interpolated_ = false;
    std::vector<float> tapStore_;
    float* taps_ = nullptr;  // in tapStore_, 64-byte aligned: tablePhases_ (+1 when interpolated) rows of length_

    std::vector<float> history_[2];  // filtered channels, starting with the look-behind silence
    int64_t start_ = 0;              // history index of the next output's first tap
    int64_t phase_ = 0;              // its fraction: phase_ / up_ of an input sample
    int64_t dropped_ = 0;            // history samples already discarded from the front
    int64_t frames_ = 0;             // input frames of this stream
    int16_t held_ = 0;               // first sample of a split stereo frame
    bool holding_ = false;

    std::vector<int16_t> fifo_;
    size_t head_ = 0;

    // Scratch of one batch.
    std::vector<int32_t> starts_;
    std::vector<const float*> rows_;
    std::vector<float> sums_;
    std::vector<float> fractions_;
};

}  // namespace qz
