// SPDX-License-Identifier: BSD-2-Clause
// The VideoProcess watermark loaders: a "Y41A" resource or a 32/20-bit bitmap
// becomes a watermark picture scaled to the size at which it is drawn.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "interface/records.h"
#include "platform/resource.h"
#include "scale/plane_scaler.h"
#include "video/video_process.h"
#include "watermark/rgb32_to_yv12_alpha.h"

namespace qz {
namespace {

constexpr int kResourcePrefix = 54;    // 14 unread bytes, then a BITMAPINFOHEADER
constexpr int kResourceHeaderAt = 14;  // header size, then width and height
// Larger pictures are refused; no real watermark comes near this.
constexpr int64_t kMaxPictureBytes = int64_t(1) << 31;

// Y, V, U and alpha planes of a source picture of w x h, strides w and (w + 1) / 2.
struct SourcePlanes {
    const uint8_t* y;
    const uint8_t* v;
    const uint8_t* u;
    const uint8_t* alpha;
    int w;
    int h;
};

SourcePlanes PlanesAt(const uint8_t* base, int w, int h) {
    const int64_t luma = int64_t(w) * h;
    const int64_t chroma = ChromaSize(w, h);
    return SourcePlanes{base, base + luma, base + luma + chroma, base + luma + 2 * chroma, w, h};
}

// Bytes of the four planes of a w x h watermark picture.
int64_t PlaneBytes(int64_t w, int64_t h) { return 2 * w * h + 2 * ChromaSize(w, h); }

// True when a w x h picture is small enough to be counted, in 64 bits, and kept.
bool FitsPicture(int64_t w, int64_t h) { return w <= kMaxPictureBytes / h && PlaneBytes(w, h) <= kMaxPictureBytes; }

bool SourceSizeUsable(int64_t sw, int64_t sh) {
    // Zero or negative sizes leave nothing to scale and would divide by zero.
    return sw > 0 && sh > 0 && FitsPicture(sw, sh);
}

// The drawing size: the rectangle's, else 80 % of the output width with the
// source's shape, capped at the output height. False when no watermark of at
// least 2 x 2 (what the bilinear scaler needs) can be made.
bool WatermarkSize(const RECT* rect, int32_t outW, int32_t outH, int32_t sw, int32_t sh, int* ww, int* wh) {
    if (sw <= 0 || sh <= 0) return false;
    int64_t w, h;
    if (rect != nullptr) {
        w = int64_t(rect->right) - rect->left;
        h = int64_t(rect->bottom) - rect->top;
    } else {
        w = (4 * int64_t(outW)) / 5;
        h = (w * sh) / sw;
        if (outH < h) h = outH;
    }
    // Below 2 x 2 the scaler's step would divide by zero.
    if (w < 2 || h < 2 || w > INT32_MAX || h > INT32_MAX) return false;
    if (!FitsPicture(w, h) || kHeaderSize + PlaneBytes(w, h) + 88 > kMaxPictureBytes) return false;
    *ww = int(w);
    *wh = int(h);
    return true;
}

// A new watermark picture of ww x wh with the source planes scaled into it.
PictureBuffer MakeWatermark(const SourcePlanes& src, int ww, int wh) {
    const int64_t chroma = ChromaSize(ww, wh);
    // 88 bytes beyond the header and planes are allocated and left unused.
    PictureBuffer pic = PictureBuffer::Allocate(size_t(PlaneBytes(ww, wh) + 128));
    BITMAPINFOHEADER& hdr = pic.get()->header;
    hdr.biWidth = ww;
    hdr.biHeight = wh;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(int64_t(ww) * wh + 2 * chroma);

    YV12Picture* p = pic.get();
    const int dstChromaStride = ChromaWidth(ww);
    const int srcChromaStride = ChromaWidth(src.w);
    constexpr int mode = QZ_SCALE_BILINEAR_2;
    ScaleWholePlane(PlaneY(p), ww, wh, ww, src.y, src.w, src.h, src.w, mode);
    ScaleWholeChromaPlane(PlaneU(p), ww, wh, dstChromaStride, src.u, src.w, src.h, srcChromaStride, mode);
    ScaleWholeChromaPlane(PlaneV(p), ww, wh, dstChromaStride, src.v, src.w, src.h, srcChromaStride, mode);
    ScaleWholePlane(PlaneAlpha(p), ww, wh, ww, src.alpha, src.w, src.h, src.w, mode);
    return pic;
}

int32_t ReadInt32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void VideoProcess::SetWatermarkResource(HMODULE module, const wchar_t* name, const RECT* rect, int32_t opacity) {
    resourceWm_.rect.reset();
    resourceWm_.opacity = opacity;

    platform::Resource res;
    if (!platform::FindResource(module, L"Y41A", name, &res) || res.data == nullptr) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(res.data);
    if (res.size < size_t(kResourcePrefix) || ReadInt32(bytes + kResourceHeaderAt) != 40) return;
    const int32_t sw = ReadInt32(bytes + kResourceHeaderAt + 4);
    const int32_t sh = ReadInt32(bytes + kResourceHeaderAt + 8);
    // A resource shorter than its planes, or one without a usable size, is
    // refused like a missing one: the previous picture stays.
    if (!SourceSizeUsable(sw, sh) || res.size - kResourcePrefix < uint64_t(PlaneBytes(sw, sh))) return;
    const VideoFormat* format = GetFormat();
    int ww = 0, wh = 0;
    // A watermark too small to scale is refused the same way.
    if (!WatermarkSize(rect, format->width, format->height, sw, sh, &ww, &wh)) return;

    resourceWm_.picture.reset();
    if (rect != nullptr) resourceWm_.rect = std::make_unique<RECT>(*rect);
    resourceWm_.picture = MakeWatermark(PlanesAt(bytes + kResourcePrefix, sw, sh), ww, wh);
}

void VideoProcess::SetWatermarkResource(HMODULE module, const wchar_t* name, int32_t position, int32_t opacity) {
    // The rectangle form with no rectangle places by the position code, set first.
    wmPosition_ = position;
    SetWatermarkResource(module, name, static_cast<const RECT*>(nullptr), opacity);
}

namespace {

// Common part of both image loaders once the old image watermark is gone.
// Returns the new picture, or an empty one when the bitmap is refused.
PictureBuffer LoadImageWatermark(const VideoProcess& vp, const BITMAPINFOHEADER* lpbi, const void* bits,
                                 const RECT* rect, int32_t outW, int32_t outH) {
    if (lpbi == nullptr) {
        vp.Diagnostic("Watermark format error. lpbi = 0\r\n");
        return {};
    }
    if (lpbi->biBitCount != 32 && lpbi->biBitCount != 20) {
        vp.Diagnostic("Watermark format error BitCount = %d.\r\n", int(lpbi->biBitCount));
        return {};
    }
    if (bits == nullptr) bits = reinterpret_cast<const uint8_t*>(lpbi) + kHeaderSize;

    const int32_t sw = lpbi->biWidth;
    int64_t sh = lpbi->biHeight;
    // A 32-bit bitmap may be top-down (negative height); the converter keeps it upright.
    if (lpbi->biBitCount == 32 && sh < 0) sh = -sh;
    // Unusable sizes are refused; the old image watermark is already gone.
    if (!SourceSizeUsable(sw, sh) || int64_t(sw) * sh * 4 > kMaxPictureBytes) return {};
    int ww = 0, wh = 0;
    if (!WatermarkSize(rect, outW, outH, sw, int32_t(sh), &ww, &wh)) return {};

    if (lpbi->biBitCount == 20)
        return MakeWatermark(PlanesAt(static_cast<const uint8_t*>(bits), sw, int(sh)), ww, wh);

    PictureBuffer temp = PictureBuffer::Allocate(size_t(PlaneBytes(sw, sh)));
    const SourcePlanes planes = PlanesAt(temp.data(), sw, int(sh));
    uint8_t* base = temp.data();
    const int chromaStride = ChromaWidth(sw);
    ConvertRGB32ToYV12Alpha(base, base + (planes.u - planes.y), base + (planes.v - planes.y),
                            base + (planes.alpha - planes.y), sw, chromaStride, chromaStride, lpbi, bits,
                            RgbToYuvFor(vp.colorimetry()));
    return MakeWatermark(planes, ww, wh);
}

}  // namespace

void VideoProcess::SetWatermarkImage(const BITMAPINFOHEADER* lpbi, const void* bits, const RECT* rect,
                                     int32_t opacity) {
    Diagnostic("VideoProcess::SetWatermarkImage pRect = 0x%" PRIx64 " nOpacity = %d ...\r\n",
               uint64_t(reinterpret_cast<uintptr_t>(rect)), int(opacity));
    if (rect != nullptr)
        Diagnostic("\t\t (%d, %d, %d, %d)\r\n", int(rect->left), int(rect->top), int(rect->right),
                   int(rect->bottom));
    imageWm_.picture.reset();
    imageWm_.rect.reset();
    imageWm_.opacity = opacity;
    const VideoFormat* format = GetFormat();
    PictureBuffer pic = LoadImageWatermark(*this, lpbi, bits, rect, format->width, format->height);
    if (!pic) return;
    if (rect != nullptr) imageWm_.rect = std::make_unique<RECT>(*rect);
    imageWm_.picture = std::move(pic);
}

void VideoProcess::SetWatermarkImage(const BITMAPINFOHEADER* lpbi, const void* bits, int32_t position,
                                     int32_t opacity) {
    Diagnostic("VideoProcess::SetWatermarkImage nPos = %d nOpacity = %d ...\r\n", int(position), int(opacity));
    imageWm_.picture.reset();
    imageWm_.rect.reset();
    imageWm_.opacity = opacity;
    wmPosition_ = position;
    const VideoFormat* format = GetFormat();
    PictureBuffer pic = LoadImageWatermark(*this, lpbi, bits, nullptr, format->width, format->height);
    if (pic) imageWm_.picture = std::move(pic);
}

}  // namespace qz
