// SPDX-License-Identifier: BSD-2-Clause
// YUV4MPEG2 files, 4:2:0 only: a reader that serves frames as a video
// decoder (open slots: video_source.h) and a writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/fixed_rate_source.h"

namespace qzproc {

// True when the file starts with the YUV4MPEG2 signature.
bool IsY4mFile(const std::string& path);

class Y4mVideoDecoder : public FixedRateSource {
public:
    // path "-" reads standard input.
    explicit Y4mVideoDecoder(const std::string& path);
    ~Y4mVideoDecoder() override;
    Y4mVideoDecoder(const Y4mVideoDecoder&) = delete;
    Y4mVideoDecoder& operator=(const Y4mVideoDecoder&) = delete;

    bool ok() const { return file_ != nullptr && error_.empty(); }

    int32_t Slot1(void* arg) override;
    int32_t Slot5(double seconds, int32_t flag) override;
    int32_t Slot8(void* arg) override;
    // The header's XCOLORRANGE; the format names no matrix, so it is guessed by size as players do.
    int Colorimetry() const override;

private:
    bool ParseHeader(const std::string& line);

    std::string path_;
    FILE* file_ = nullptr;
    bool ownsFile_ = false;
    int64_t dataStart_ = -1;  // offset of the first frame, -1 when not seekable
    int width_ = 0, height_ = 0;  // the frame is allocated when the first one is read
    int32_t sarNum_ = 1, sarDen_ = 1;  // the header's pixel aspect ("A"), 1:1 when absent
    bool fullRange_ = false;           // XCOLORRANGE=FULL
    bool ended_ = false;
};

class Y4mWriter {
public:
    // Writes the stream header to file, which stays the caller's. raw: no
    // header and no frame lines, the planes alone (FFmpeg's rawvideo yuv420p).
    // fullRange: the XCOLORRANGE tag says FULL instead of LIMITED.
    Y4mWriter(FILE* file, int width, int height, int32_t rateNum, int32_t rateDen, bool raw = false,
              bool fullRange = false);
    // Writes one frame, U before V as the format wants; false when the write failed.
    bool WriteFrame(const YV12Picture* picture);
    bool ok() const { return ok_; }

private:
    FILE* file_;
    int width_, height_;
    bool raw_;
    bool ok_;
};

}  // namespace qzproc
