// SPDX-License-Identifier: BSD-2-Clause
#include "sample_feeder.h"

#include <algorithm>
#include <cstring>

namespace qzgst {

SampleFeeder::SampleFeeder(int rate, int channels) {
    format_.sampleRate = rate;
    format_.channels = channels;
    format_.bitsPerSample = 16;
    format_.bytesPerSecond = int32_t(int64_t(rate) * channels * 2);
}

int32_t SampleFeeder::ReadSamples(void* buffer, int32_t count) {
    const int32_t n = std::max(0, std::min(count, left_));
    if (n > 0) std::memcpy(buffer, next_, size_t(n) * sizeof(int16_t));
    next_ += n;
    left_ -= n;
    return n;
}

int64_t OutputBound(int64_t frames, int inRate, int inChannels, int outRate, int outChannels) {
    // Output frames follow the exact rate ratio within two frames; eight more is slack.
    const int64_t outFrames = (frames * outRate + inRate - 1) / inRate + 8;
    (void)inChannels;
    return outFrames * outChannels;
}

int64_t PieceFrames(int inRate, int outRate) {
    // 16384 frames in and at most about 16384 frames out per push: the converter's
    // work buffer (262144 samples) then always holds the block and its carry.
    constexpr int64_t kFrames = 16384;
    return std::max<int64_t>(1, std::min<int64_t>(kFrames, kFrames * inRate / outRate));
}

}  // namespace qzgst
