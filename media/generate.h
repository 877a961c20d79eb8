// SPDX-License-Identifier: BSD-2-Clause
// Generated inputs for the demo and the tests: a moving test pattern served
// as a video decoder, a tone served as an audio decoder, a watermark image
// with alpha, and "Y41A" watermark resources.
#pragma once

#include <cstdint>
#include <vector>

#include "media/fixed_rate_source.h"
#include "media/image.h"
#include "media/picture.h"
#include "media/video_source.h"

namespace qzproc {

// Colour bars, gradients, fine detail, a moving box and a frame counter.
RgbImage RenderPattern(int width, int height, int64_t frame);

// RGB (top-down, 3 bytes per pixel) into a YV12 picture of the same size.
void RgbToYv12(const RgbImage& image, YV12Picture* picture);

// Serves frameCount pattern frames (open slots: video_source.h).
class PatternDecoder : public FixedRateSource {
public:
    PatternDecoder(int width, int height, int64_t frameCount, int32_t rateNum = 25, int32_t rateDen = 1);

    int32_t Slot1(void* arg) override;
    int32_t Slot5(double seconds, int32_t flag) override;
    int32_t Slot8(void* arg) override;
};

// A sine tone of frequency hz, gliding to twice that over the duration,
// faded in and out (open slots: video_source.h).
class ToneDecoder : public AudioSource {
public:
    ToneDecoder(int32_t sampleRate, int32_t channels, double seconds, double hz);

    int32_t Slot1(void* arg) override;
    int32_t Slot3(double seconds) override;
    int32_t ReadSamples(void* buffer, int32_t count) override;
    int32_t Slot5(void*) override { return position_ >= total_ ? 1 : 0; }
    AudioFormat* GetFormat() override { return &format_; }

private:
    AudioFormat format_{};
    int64_t total_;     // sample frames
    int64_t position_ = 0;
    double hz_;
    double phase_ = 0;
};

// A label plate with a transparent surround and soft edges.
RgbaImage MakeDemoWatermark(int width, int height);

// The bytes of a "Y41A" resource holding image: a 54-byte prefix whose
// header part at offset 14 is a BITMAPINFOHEADER, then Y, V, U and alpha.
std::vector<uint8_t> MakeY41A(const RgbaImage& image);

}  // namespace qzproc
