// SPDX-License-Identifier: BSD-2-Clause
// The piece every plugin host shares: a host's strided 4:2:0 pictures in,
// the library's packed picture through a decoder of its own, strided out.
#pragma once

#include <cstdint>
#include <vector>

#include "QZ_DataProcess.h"

namespace qzhost {

// One plane of a host picture: its first visible sample and its row pitch in bytes.
struct Plane {
    uint8_t* data = nullptr;
    int stride = 0;
    int step = 1;  // bytes from one sample to the next: 2 for the interleaved chroma of NV12 and NV21
};

// A host's 4:2:0 picture. u is Cb and v is Cr whatever their order in memory
// (I420 stores U first, YV12 V first; the library's packed picture is Y, V, U).
struct StridedFrame {
    int width = 0, height = 0;
    Plane y, u, v;
};

// A VideoDecoder whose current frame is a copy of the last frame fed to it,
// in the library's packed picture. GetFormat reports the fed size; the open
// slots have no meaning here and return 0.
class FrameFeeder : public VideoDecoder {
public:
    // Copies the visible area; false (keeping nothing) for sizes <= 0 or
    // pictures beyond 32-bit sizes.
    bool Feed(const StridedFrame& frame);
    // Reports width x height from now on without copying a frame: for a host
    // that hands its planes to the library directly. A kept frame of another
    // size is dropped, so GetFrame never disagrees with GetFormat.
    void Announce(int width, int height);
    int width() const { return format_.width; }
    int height() const { return format_.height; }
    // Null before the first Feed.
    YV12Picture* picture() { return bytes_.empty() ? nullptr : reinterpret_cast<YV12Picture*>(bytes_.data()); }

    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    VideoFormat* GetFormat() override { return &format_; }
    YV12Picture* GetPicture() override { return picture(); }
    int32_t Slot5(double, int32_t) override { return 0; }
    int32_t Slot6(int32_t, int32_t, int32_t) override { return 0; }
    YV12Picture* GetFrame() override { return picture(); }
    int32_t Slot8(void*) override { return 0; }
    int32_t Slot9(void*) override { return 0; }

private:
    VideoFormat format_{};
    std::vector<uint8_t> bytes_;
};

// Writes a packed YV12 picture into a host frame of the same size; false when
// the picture is null or its size differs from out's.
bool WriteFrame(const YV12Picture* picture, const StridedFrame& out);

}  // namespace qzhost
