// SPDX-License-Identifier: BSD-2-Clause
// The private state of a VideoProcess, for tests and fuzz targets that look
// at what the pipeline and the loaders keep, or make watermarks by hand.
#pragma once

#include "video/video_process.h"

namespace qz {

struct VideoProcessInspector {
    VideoProcess& vp;

    VideoDecoder* decoder() const { return vp.decoder_; }
    const YV12Picture* outputPicture() const { return vp.output_.get(); }
    const RECT* cropRect() const { return vp.crop_.get(); }
    const OutputTarget* outputTarget() const { return vp.target_.get(); }
    const PlaneView& sourceView() const { return vp.srcView_; }
    const PlaneView& targetView() const { return vp.dstView_; }
    VideoProcess::Watermark& resourceWatermark() const { return vp.resourceWm_; }
    VideoProcess::Watermark& imageWatermark() const { return vp.imageWm_; }
    int32_t watermarkPosition() const { return vp.wmPosition_; }
    void setWatermarkPosition(int32_t position) const { vp.wmPosition_ = position; }
};

}  // namespace qz

namespace qztest {

// A test that holds a const process only reads through the inspector.
inline qz::VideoProcessInspector Inspect(const qz::VideoProcess& vp) {
    return qz::VideoProcessInspector{const_cast<qz::VideoProcess&>(vp)};
}

}  // namespace qztest
