// SPDX-License-Identifier: BSD-2-Clause
// 16-bit PCM WAV files.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qzproc {

// Samples per channel that qzproc asks for in each ReadSamples call; the
// resampler's output depends on the block sizes it is given.
constexpr int32_t kAudioReadFrames = 4096;

class WavWriter {
public:
    // Writes a header with placeholder sizes; the file stays the caller's.
    WavWriter(FILE* file, int32_t sampleRate, int32_t channels);
    bool Write(const int16_t* samples, size_t count);
    // Fills in the sizes when the file is seekable.
    bool Finish();
    uint64_t samples() const { return samples_; }

private:
    FILE* file_;
    int32_t rate_, channels_;
    uint64_t samples_ = 0;
    bool ok_;
};

}  // namespace qzproc
