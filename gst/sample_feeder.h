// SPDX-License-Identifier: BSD-2-Clause
// The audio element's decoder: it hands the library the samples of the
// current input piece, once, and reports the input's format.
#pragma once

#include <cstdint>

#include "QZ_DataProcess.h"

namespace qzgst {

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

}  // namespace qzgst
