// SPDX-License-Identifier: BSD-2-Clause
// The audio process object: wraps an audio decoder, optionally converts rate
// and channels, and scales the volume of what it delivers.
#pragma once

#include <cstdint>
#include <memory>

#include "QZ_DataProcess.h"

namespace qz {

class AudioResampler;
class FilterResampler;

// The converters an audio process can use.
enum class AudioQuality : int32_t { kDefined = 0, kHigh = 1 };

// Volume steps in place over count samples; 100 leaves them untouched.
void ScaleVolume16(int16_t* samples, int32_t count, int32_t volume);
void ScaleVolume8(int8_t* samples, int32_t count, int32_t volume);

class AudioProcess : public AudioDecoder {
public:
    // rate 0: forward and scale only; otherwise report and convert to
    // rate / channels (bits is reported, never converted).
    AudioProcess(AudioDecoder* decoder, int32_t rate, int32_t channels, int32_t bits);
    ~AudioProcess() override;
    AudioProcess(const AudioProcess&) = delete;
    AudioProcess& operator=(const AudioProcess&) = delete;

    int32_t Slot1(void* arg) override;
    int32_t Slot2(int32_t a, int32_t b, int32_t c) override;
    int32_t Slot3(double value) override;
    int32_t ReadSamples(void* buffer, int32_t count) override;
    int32_t Slot5(void* arg) override;
    AudioFormat* GetFormat() override;

    int32_t volume = 100;  // percent, stored unchanged by PCSetVolum

    const AudioResampler* resampler() const { return resampler_.get(); }
    const FilterResampler* filterResampler() const { return filter_.get(); }

    // Selects the converter; samples converted and not yet read are kept.
    // High quality applies where FilterResampler::Handles the formats; the
    // defined converter serves the others (equal rates pass through exactly).
    void SetQuality(AudioQuality quality);
    AudioQuality quality() const { return quality_; }

private:
    // Reads from the decoder into the converter until it holds `room` samples.
    void FillConverter(int16_t* scratch, int32_t room);
    void FillFilter(int16_t* scratch, int32_t room);

    AudioDecoder* decoder_;
    std::unique_ptr<AudioFormat> format_;
    std::unique_ptr<AudioResampler> resampler_;
    std::unique_ptr<FilterResampler> filter_;  // in place of resampler_ at high quality
    AudioQuality quality_ = AudioQuality::kDefined;
    int32_t sourceChannels_ = 0, sourceRate_ = 0, targetChannels_ = 0, targetRate_ = 0;
    int32_t frame_ = 1;      // source samples the converter must get together (2: it reads them in pairs)
    int32_t held_ = 0;       // 0 or 1: a sample of a split frame, kept for the next push
    int16_t heldSample_ = 0;
};

}  // namespace qz
