// SPDX-License-Identifier: BSD-2-Clause
// The high-quality rate converter, beside the defined linear interpolation:
// two stages, a sharp Kaiser-windowed low-pass at twice the lower rate (a fast
// convolution by blocks) and a short polyphase filter to or from the other
// rate, with their delays compensated. Same channel step as the defined
// converter; the output does not depend on how the input is split into pushes.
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

    // The polyphase stage: taps per output (a multiple of the row block) and phases in the table.
    int32_t length() const { return length_; }
    int32_t phases() const { return tablePhases_; }
    bool interpolated() const { return interpolated_; }

private:
    // A polyphase filter between two rates, on float channels: output k is
    // the filter centred on input position k x down / up.
    struct Polyphase {
        bool identity = false;  // equal rates: the samples pass as they are
        int64_t up = 1, down = 1, stepWhole = 1, stepPhase = 0;
        int32_t centre = 0, length = 0, tablePhases = 0;
        bool interpolated = false;
        std::vector<float> tapStore;
        float* taps = nullptr;  // in tapStore, 64-byte aligned: tablePhases (+1 when interpolated) rows of length
        std::vector<float> history[2];  // starting with `centre` samples of silence
        int64_t start = 0, phase = 0, made = 0;
        std::vector<int32_t> starts;
        std::vector<const float*> rows;
        std::vector<float> sums, fractions;

        // cutoff in cycles per input sample, transition in radians per input sample.
        void Design(int64_t inRate, int64_t outRate, double cutoff, double transition);
        void Restart(int32_t channels);
        // Appends to out[c] every output whose window is held, up to `limit` outputs in all.
        void Produce(int32_t channels, int64_t limit, std::vector<float>* out);
        void Compact(int32_t channels);
    };
    // The sharp low-pass at four times the lower Nyquist frequency, by blocks
    // of a fast convolution on a fixed grid from the stream's start: doubling
    // the rate (one input, two phases out) or halving it (the even and odd
    // samples in, one output).
    struct Sharp {
        bool doubling = true;
        // The kernel at four times B: cutoff in cycles per sample, transition
        // in radians per sample, taps.
        double cutoff = 0, transition = 0;
        int32_t taps = 0;
        int32_t size = 0, half = 0, step = 0;  // transform size, kernel half width, outputs per block
        std::vector<float> kernelRe[2], kernelIm[2], twiddleRe, twiddleIm;
        std::vector<float> history[2];  // input per channel (doubling) or per phase and channel; `half` of silence first
        std::vector<float> re[2], im[2];
        int64_t consumed = 0;  // history samples (per phase) behind the next block
        int64_t made = 0;

        // The kernel for a lower rate; false where no transform size makes a
        // block's first output wait short enough (the stage is then a polyphase filter).
        bool Design(bool doubling, int64_t lower);
        void Restart(int32_t channels);
        // Appends to out[c] the outputs of every whole block held, up to `limit` outputs in all.
        void Produce(int32_t channels, int64_t limit, std::vector<float>* out);
        int64_t Held() const { return int64_t(history[0].size()); }
    };

    void Restart();
    // Where the source frames go: the first stage's history per channel.
    std::vector<float>* FirstInput();
    void Append(const int16_t* samples, int64_t frames);
    // Runs the stages on what they hold; at the end the outputs stop at the stream's length.
    void Run(int64_t limit);
    void Emit(std::vector<float>* values);
    int64_t OutputFrames() const;

    int32_t sourceChannels_, targetChannels_;
    int32_t channels_;  // channels filtered: 1 when either side is mono
    int64_t sourceRate_, targetRate_;
    bool upsampling_;
    Polyphase poly_;
    Sharp sharp_;
    // At low rates a block would wait too long for its input: the sharp
    // kernel by direct convolution instead.
    bool direct_ = false;
    Polyphase sharpDirect_;
    int32_t length_ = 0, tablePhases_ = 0;
    bool interpolated_ = false;
    int64_t lookAhead_ = 0;  // input frames beyond an output's instant that its value waits for

    int64_t frames_ = 0;  // input frames of this stream
    int64_t emitted_ = 0;  // output frames of this stream
    int16_t held_ = 0;     // first sample of a split stereo frame
    bool holding_ = false;

    std::vector<int16_t> fifo_;
    size_t head_ = 0;
    std::vector<float> middle_[2], last_[2];  // between the stages, and the outputs
    std::vector<int16_t> rounded_;
};

}  // namespace qz
