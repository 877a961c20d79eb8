// SPDX-License-Identifier: BSD-2-Clause
// An audio decoder for any file FFmpeg reads: interleaved 16-bit PCM at the
// stream's own rate and channel count (open slots: video_source.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/video_source.h"

namespace qzproc {

class FfmpegAudioDecoder : public AudioSource {
public:
    explicit FfmpegAudioDecoder(const std::string& path);
    ~FfmpegAudioDecoder() override;
    FfmpegAudioDecoder(const FfmpegAudioDecoder&) = delete;
    FfmpegAudioDecoder& operator=(const FfmpegAudioDecoder&) = delete;

    bool ok() const { return impl_ != nullptr && error_.empty(); }

    int32_t Slot1(void* arg) override;
    int32_t Slot3(double seconds) override;
    int32_t ReadSamples(void* buffer, int32_t count) override;
    int32_t Slot5(void* arg) override;
    AudioFormat* GetFormat() override { return &format_; }

private:
    struct Impl;
    bool DecodeMore();

    std::unique_ptr<Impl> impl_;
    AudioFormat format_{};
    std::vector<int16_t> pending_;  // converted samples not yet read
    size_t pendingPos_ = 0;
};

}  // namespace qzproc
