// SPDX-License-Identifier: BSD-2-Clause
// A video decoder for any file FFmpeg reads: each decoded frame is served as
// a packed YV12 picture of the stream's own size (open slots: video_source.h),
// copied from FFmpeg's frame only when GetFrame asks for it; CurrentPlanes
// gives FFmpeg's own planes.
#pragma once

#include <memory>
#include <string>

#include "media/picture.h"
#include "media/video_source.h"

namespace qzproc {

class FfmpegVideoDecoder : public VideoSource {
public:
    // Opens path; on failure error() is set and every frame call returns null.
    explicit FfmpegVideoDecoder(const std::string& path);
    ~FfmpegVideoDecoder() override;
    FfmpegVideoDecoder(const FfmpegVideoDecoder&) = delete;
    FfmpegVideoDecoder& operator=(const FfmpegVideoDecoder&) = delete;

    bool ok() const { return impl_ != nullptr && error_.empty(); }
    // The turn the stream's display matrix (or its rotate tag) asks for, as
    // ffmpeg's autorotation reads it: a QZX_ORIENTATION_* value.
    int Direction() const { return direction_; }
    // The frame's colorspace and color_range (the stream's before the first
    // frame); unspecified ones as players guess them. Frames converted to
    // 4:2:0 on the way come out of swscale in limited range, and from RGB in BT.601.
    int Colorimetry() const override { return colorimetry_; }

    int32_t Slot1(void* arg) override;
    VideoFormat* GetFormat() override { return &format_; }
    int32_t Slot5(double seconds, int32_t flag) override;
    int32_t Slot6(int32_t a, int32_t b, int32_t c) override;
    YV12Picture* GetFrame() override;
    bool CurrentPlanes(QZXPlanes* planes) override;
    int32_t Slot8(void* arg) override;
    int32_t Slot9(void* arg) override;

private:
    struct Impl;
    bool Decode();
    bool SeekTo(double seconds);
    bool Prepare();
    void Store();
    void CheckStatedCount();

    std::unique_ptr<Impl> impl_;
    Picture frame_;
    bool haveFrame_ = false;
    bool stored_ = false;  // frame_ holds the current frame
    int64_t index_ = -1;
    double time_ = 0;
    int direction_ = QZX_ORIENTATION_IDENTITY;
    int colorimetry_ = qzhost::kColorimetryBt601;
};

}  // namespace qzproc
