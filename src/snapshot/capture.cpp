// The snapshot: the decoder's current frame, adjusted, filtered and flipped
// on a private copy, optionally with the resource watermark, written as BMP
// or JPEG at the decoder's own size.
#include <cstring>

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
    if (frame == nullptr) return 0;
    const int32_t w = Width(frame), h = Height(frame);
    const uint32_t imageSize = frame->header.biSizeImage;
    // A frame with no pixels, or too few bytes for its planes, cannot be converted.
    if (w <= 0 || h <= 0 || int64_t(imageSize) < ImageSize(w, h)) return 0;

    DibImage image;
    {
        // The 64 bytes past the planes are slack the copy has always carried.
        PictureBuffer copy = PictureBuffer::Allocate(size_t(imageSize) + 104);
        std::memcpy(copy.data(), frame, size_t(kHeaderSize) + imageSize);
        YV12Picture* picture = copy.get();
        AdjustColor(picture, brightness, contrast, saturation);
        ApplyFilterAndFlipFlags(picture, filterFlags, flipFlags);
        // Position code 0 centres a watermark without a rectangle; one larger
        // than the frame is clipped by BlendOverlay.
        if (drawWatermark != 0 && resourceWm_.picture)
            BlendOverlay(picture, resourceWm_.picture.get(), resourceWm_.rect.get(), resourceWm_.opacity, 0);

        if (!image.Create(w, h, 24)) return 0;
        const int32_t cw = ChromaWidth(w);
        ConvertYV12ToRGB24(image.header(), image.bits(), PlaneY(picture), PlaneU(picture), PlaneV(picture), w, cw,
                           cw);
    }

    if (jpeg == 0) return image.WriteBmp(path);
    if (GetJpegLibrary() == nullptr) return 0;
    return WriteJpeg(image, path, 0);
}

}  // namespace qz
