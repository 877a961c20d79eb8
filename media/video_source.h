// SPDX-License-Identifier: BSD-2-Clause
// The decoders behind qzproc: file readers that a VideoProcess or an
// AudioProcess can wrap, with the meaning of the interfaces' open slots.
//
// Video decoders (FFmpeg, Y4M and the demo pattern) answer the open slots so:
//   Slot1(arg)       arg is a VideoStreamInfo*, filled in; returns 1 (0 for null).
//   Slot2(a, b, c)   returns 1 and does nothing.
//   Slot5(t, flag)   seeks so that the next Slot8 gives the first frame at or
//                    after t seconds; returns 1, or 0 when the input cannot
//                    seek. flag is ignored.
//   Slot6(a, b, c)   returns the number of the current frame (0 is the
//                    first), -1 before the first Slot8. Arguments ignored.
//   Slot8(arg)       decodes the next frame, which becomes the current frame;
//                    returns 1, or 0 at the end of the input or on an error
//                    (error() then says what went wrong). arg is ignored.
//   Slot9(arg)       arg is a double*, set to the current frame's time in
//                    seconds; returns 1, or 0 when there is no current frame.
// GetFrame and GetPicture return the current frame (null before the first
// Slot8 and after the end); GetFormat describes every frame delivered.
// VideoFormat's decoder-defined bytes hold the frame rate numerator and
// denominator and the expected frame count (0 when unknown), as three i32.
//
// Audio decoders deliver interleaved 16-bit PCM at the source's own rate and
// channel count; their open slots:
//   Slot1(arg)       arg is an AudioStreamInfo*, filled in; returns 1 (0 for null).
//   Slot2(a, b, c)   returns 1 and does nothing.
//   Slot3(t)         seeks to t seconds; returns 1, or 0 when it cannot.
//   Slot5(arg)       returns 1 once the input is exhausted, else 0.
// AudioFormat's decoder-defined double holds the duration in seconds (0 when
// unknown) and its i32 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "setting_names.h"

namespace qzproc {

struct VideoStreamInfo {
    int32_t frameRateNum = 25;
    int32_t frameRateDen = 1;
    int64_t frameCount = 0;  // 0 when unknown
    double duration = 0;     // seconds, 0 when unknown
    std::string codec;
    std::string container;
    std::string pixelFormat;
    int32_t sampleAspectNum = 1;  // the stream's pixel aspect (1:1 when unknown)
    int32_t sampleAspectDen = 1;
};

struct AudioStreamInfo {
    double duration = 0;       // seconds, 0 when unknown
    int64_t sampleFrames = 0;  // per channel, 0 when unknown
    std::string codec;
    std::string container;
    std::string sampleFormat;
};

// A video decoder that reports its own errors.
class VideoSource : public VideoDecoder {
public:
    // Empty while all is well.
    const std::string& error() const { return error_; }
    // What the decoder passed over and the run should mention, once; "" when nothing.
    std::string TakeWarning() {
        std::string w;
        w.swap(warning_);
        return w;
    }
    bool Next() { return Slot8(nullptr) == 1; }
    VideoStreamInfo Info() {
        VideoStreamInfo info;
        Slot1(&info);
        return info;
    }

    int32_t Slot2(int32_t, int32_t, int32_t) override { return 1; }
    YV12Picture* GetPicture() override { return GetFrame(); }
    // The current frame's planes as they are held, for the library's strided
    // entry; false without a current frame. By default those of GetFrame.
    // The colorimetry of the current frame's planes (of the stream before the
    // first frame), as qzhost::ColorimetryCode gives it. By default BT.601
    // limited, the library's own.
    virtual int Colorimetry() const { return qzhost::kColorimetryBt601; }
    virtual bool CurrentPlanes(QZXPlanes* planes) {
        YV12Picture* p = GetFrame();
        if (p == nullptr) return false;
        const int w = p->header.biWidth, h = p->header.biHeight, cw = (w + 1) / 2, ch = (h + 1) / 2;
        uint8_t* y = reinterpret_cast<uint8_t*>(p) + 40;
        *planes = QZXPlanes{w, h, y, y + size_t(w) * h + size_t(cw) * ch, y + size_t(w) * h, w, cw, cw};
        return true;
    }

protected:
    void SetFormat(int32_t width, int32_t height, int32_t rateNum, int32_t rateDen, int64_t frameCount) {
        format_ = VideoFormat{};
        format_.width = width;
        format_.height = height;
        const int32_t count = frameCount > INT32_MAX ? INT32_MAX : int32_t(frameCount);
        std::memcpy(format_.decoderDefined + 0, &rateNum, 4);
        std::memcpy(format_.decoderDefined + 4, &rateDen, 4);
        std::memcpy(format_.decoderDefined + 8, &count, 4);
    }
    VideoFormat format_{};
    std::string error_;
    std::string warning_;
};

// An audio decoder that reports its own errors.
class AudioSource : public AudioDecoder {
public:
    const std::string& error() const { return error_; }
    AudioStreamInfo Info() {
        AudioStreamInfo info;
        Slot1(&info);
        return info;
    }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 1; }

protected:
    std::string error_;
};

}  // namespace qzproc
