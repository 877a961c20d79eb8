// SPDX-License-Identifier: BSD-2-Clause
// The part the Y4M reader and the test pattern share: frames numbered from 0
// at a fixed rate, so times and stream info follow from the rate and count.
#pragma once

#include <cstdint>

#include "media/picture.h"
#include "media/video_source.h"

namespace qzproc {

class FixedRateSource : public VideoSource {
public:
    VideoFormat* GetFormat() override { return &format_; }
    int32_t Slot6(int32_t, int32_t, int32_t) override { return haveFrame_ ? int32_t(index_) : -1; }
    YV12Picture* GetFrame() override { return haveFrame_ ? frame_.get() : nullptr; }
    int32_t Slot9(void* arg) override {
        if (!haveFrame_ || arg == nullptr) return 0;
        *static_cast<double*>(arg) = index_ * double(rateDen_) / rateNum_;
        return 1;
    }

protected:
    void FillInfo(VideoStreamInfo* info, const char* codec, const char* container) const {
        info->frameRateNum = rateNum_;
        info->frameRateDen = rateDen_;
        info->frameCount = frameCount_;
        info->duration = frameCount_ * double(rateDen_) / rateNum_;
        info->codec = codec;
        info->container = container;
        info->pixelFormat = "yuv420p";
    }

    Picture frame_;
    int32_t rateNum_ = 25, rateDen_ = 1;
    int64_t frameCount_ = 0;
    int64_t index_ = -1;  // the current frame, -1 before the first
    bool haveFrame_ = false;
};

}  // namespace qzproc
