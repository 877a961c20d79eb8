// SPDX-License-Identifier: BSD-2-Clause
// The audio hosts' common part: a process object wrapping a decoder that
// hands on the host's own buffers, and the read loop around it. The host
// knows where its stream ends, so a read that gives nothing mid-stream is
// not taken as the end: the library's high-quality converter takes a decoder
// read of nothing as the end of the stream, so this host never lets the
// decoder run dry before Finish.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "settings_table.h"

namespace qzhost {

// A decoder of the host's buffers: the reads deliver the samples last fed,
// once, and then nothing.
class SampleFeeder : public AudioDecoder {
public:
    SampleFeeder(int rate, int channels);
    // The samples the next reads deliver; they must stay valid until read.
    void Feed(const int16_t* samples, int32_t count) {
        next_ = samples;
        left_ = count;
    }
    int32_t left() const { return left_; }

    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Slot3(double) override { return 0; }
    int32_t ReadSamples(void* buffer, int32_t count) override;
    int32_t Slot5(void*) override { return 0; }
    AudioFormat* GetFormat() override { return &format_; }

private:
    AudioFormat format_{};
    const int16_t* next_ = nullptr;
    int32_t left_ = 0;
};

// The most samples one read of a piece of `frames` input frames can give
// (the rate step may round up, and the converter may carry a sample).
int64_t OutputBound(int64_t frames, int inRate, int inChannels, int outRate, int outChannels);
// The input frames handed to the library in one push: whole buffers up to a
// size that keeps the converter's blocks and output well inside its buffers.
int64_t PieceFrames(int inRate, int outRate);

// One audio stream through the library: interleaved 16-bit samples in, the
// converted and scaled samples out. One object serves one stream on one
// thread at a time.
class AudioHost {
public:
    // The process for s: input rate and channels set (rates 1000..384000 Hz,
    // 1 or 2 channels), an output rate or channel count of 0 takes the
    // input's; volume and quality as the table's rows take them. Null, with
    // the table's message for the first refused setting in *error, when s
    // cannot be served.
    static std::unique_ptr<AudioHost> Create(const AudioSettings& s, std::string* error);
    ~AudioHost();
    AudioHost(const AudioHost&) = delete;
    AudioHost& operator=(const AudioHost&) = delete;

    // The settings served, the output rate and channels filled in.
    const AudioSettings& settings() const { return settings_; }
    // Applies from the next read; false (nothing changed) outside 0..1000.
    bool SetVolume(int volume);

    // Takes count interleaved input samples and appends the output they give
    // now to out. Input the converter cannot turn into output yet (a split
    // frame, or a block too short for the high-quality filter's look-ahead)
    // waits for the next call or Finish, so the output never depends on how
    // the input is cut into blocks.
    void Convert(const int16_t* samples, int64_t count, std::vector<int16_t>* out);
    // The same into out, which holds at least ConvertRoom(count) samples
    // (the library reads the input through it); returns the samples written.
    int64_t Convert(const int16_t* samples, int64_t count, int16_t* out, int64_t capacity);
    int64_t ConvertRoom(int64_t count) const;
    // The end of the stream: what input waits and the converter's tail are
    // appended to out. A lone sample of an unfinished frame is dropped. The
    // next Convert starts a new stream.
    void Finish(std::vector<int16_t>* out);
    // Input samples taken but not yet handed to the library.
    int64_t heldSamples() const { return int64_t(held_.size()); }

    // The process object, for what this class does not cover.
    AudioDecoder* process() { return process_; }

private:
    AudioHost(const AudioSettings& s);
    // The samples of one read of up to `samples` input samples.
    int64_t RoomFor(int64_t samples) const;
    // Hands src[0, count) to the library in pieces while at least minFeed_
    // (all of it when ending) is left; returns the samples taken.
    int64_t Feed(const int16_t* src, int64_t count, bool ending, int16_t* out, int64_t capacity, int64_t* written);

    AudioSettings settings_;
    SampleFeeder feeder_;
    AudioDecoder* process_ = nullptr;
    int64_t piece_ = 0;    // samples per push
    int64_t minFeed_ = 0;  // the fewest samples a push mid-stream may have
    std::vector<int16_t> held_;
};

}  // namespace qzhost
