// SPDX-License-Identifier: BSD-2-Clause
// The snapshot: the decoder's current frame, adjusted, filtered and flipped
// on a private copy, optionally with the resource watermark, written as BMP
// or JPEG at the decoder's own size.
#include <cstdint>
#include <cstring>
#include <new>
#include <memory>

#include "interface/records.h"
#include "picture/adjust.h"
#include "picture/blend.h"
#include "picture/filters.h"
#include "snapshot/dib_image.h"
#include "snapshot/jpeg_library.h"
#include "snapshot/yv12_to_rgb.h"
#include "video/video_process.h"

namespace qz {

int32_t VideoProcess::CapturePicture(const wchar_t* path, int32_t jpeg, int32_t drawWatermark) {
    if (path == nullptr || decoder_ == nullptr) return 0;
    const YV12Picture* frame = decoder_->GetFrame();
    // A frame with no pixels, or too few bytes for its planes, cannot be converted.
    if (!PictureUsable(frame)) return 0;
    const int32_t w = Width(frame), h = Height(frame);
    const uint32_t imageSize = frame->header.biSizeImage;

    DibImage image;
    // The converter writes every pixel byte; only the row pads need clearing.
    if (!image.CreateForOverwrite(w, h, 24)) return 0;
    const int32_t cw = ChromaWidth(w);
    const bool watermark = drawWatermark != 0 && resourceWm_.picture;
    const YuvToRgbCoefs& toRgb = YuvToRgbFor(colorimetry_);
    const SampleRange range = colorimetry_.range;
    if (LeavesPicture(false, watermark)) {
        // Nothing would change the copy, so the frame itself is converted.
        ConvertYV12ToRGB24(image.header(), image.bits(), PlaneY(frame), PlaneU(frame), PlaneV(frame), w, cw, cw,
                           toRgb);
    } else {
        // Every byte of the copy is written: the header and planes from the
        // frame, then 64 bytes of zero slack after the planes.
        // A copy the address space cannot hold (a 32-bit build) fails like any allocation.
        if (uint64_t(imageSize) + 104 > uint64_t(PTRDIFF_MAX)) throw std::bad_alloc();
        const size_t planes = size_t(imageSize);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[planes + 104]);
        std::memcpy(copy.get(), frame, size_t(kHeaderSize));
        std::memset(copy.get() + kHeaderSize + planes, 0, 64);
        YV12Picture* picture = reinterpret_cast<YV12Picture*>(copy.get());
        // The planes past those of w x h are copied as they are.
        const size_t used = size_t(ImageSize(w, h));
        AdjustColorCopy(picture, frame, brightness, contrast, saturation, range);
        std::memcpy(copy.get() + kHeaderSize + used, reinterpret_cast<const uint8_t*>(frame) + kHeaderSize + used,
                    planes - used);
        ApplyFilterAndFlipFlags(picture, filterFlags, flipFlags, range);
        // Position code 0 centres a watermark without a rectangle; one larger
        // than the frame is clipped by BlendOverlay.
        if (watermark) BlendOverlay(picture, resourceWm_.picture.get(), resourceWm_.rect.get(), resourceWm_.opacity, 0);
        ConvertYV12ToRGB24(image.header(), image.bits(), PlaneY(picture), PlaneU(picture), PlaneV(picture), w, cw,
                           cw, toRgb);
    }

    if (jpeg == 0) return image.WriteBmp(path);
    if (GetJpegLibrary() == nullptr) return 0;
    return WriteJpeg(image, path, 0);
}

}  // namespace qz
