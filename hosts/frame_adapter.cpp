// SPDX-License-Identifier: BSD-2-Clause
#include "frame_adapter.h"

#include <cstring>

namespace qzhost {
namespace {

// Moves 4:2:0 pictures between a host's strided planes and one packed buffer: a 40-byte header,
// then Y, V and U rows without padding. Feed packs a frame into bytes_ and notes its size in
// format_, which the decoder getters hand out; WriteFrame takes the same layout apart into a
// host's planes. The two directions must agree on plane order and on rounding chroma sizes up.
constexpr size_t kHeaderSize = 40;

// Odd sides round up: a 5x3 picture has 3x2 = 6 bytes per chroma plane, 15 + 12 = 27 in all.
int64_t ChromaSize(int64_t w, int64_t h) { return ((w + 1) / 2) * ((h + 1) / 2); }

void CopyPlane(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int64_t w, int64_t h) {
    for (int64_t y = 0; y < h; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, size_t(w));
}

// One chroma plane out of, or back into, samples `step` bytes apart (NV12's UV pairs).
void Gather(const Plane& src, uint8_t* dst, int64_t w, int64_t h) {
    if (src.step <= 1) return CopyPlane(src.data, src.stride, dst, w, w, h);
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = src.data + y * src.stride;
        for (int64_t x = 0; x < w; ++x) dst[y * w + x] = row[x * src.step];
    }
}

void Scatter(const uint8_t* src, const Plane& dst, int64_t w, int64_t h) {
    if (dst.step <= 1) return CopyPlane(src, w, dst.data, dst.stride, w, h);
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = dst.data + y * dst.stride;
        for (int64_t x = 0; x < w; ++x) row[x * dst.step] = src[y * w + x];
    }
}

}  // namespace

bool FrameFeeder::Feed(const StridedFrame& f) {
    const int64_t w = f.width, h = f.height;
    const int64_t image = w * h + 2 * ChromaSize(w, h);
    if (w <= 0 || h <= 0 || image > INT32_MAX || f.y.data == nullptr || f.u.data == nullptr || f.v.data == nullptr) {
        // A refused frame also drops the one before it, so picture() turns null and the size 0x0.
        bytes_.clear();
        format_ = VideoFormat{};
        return false;
    }
    // Resizing may move the buffer, so pointers from an earlier picture() end here.
    bytes_.resize(kHeaderSize + size_t(image));
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = int32_t(w);
    header.biHeight = int32_t(h);
    header.biPlanes = 1;
    header.biBitCount = 12;
    header.biCompression = QZ_FOURCC_YV12;
    header.biSizeImage = uint32_t(image);
    std::memcpy(bytes_.data(), &header, sizeof header);
    const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* y = bytes_.data() + kHeaderSize;
    uint8_t* v = y + w * h;
    uint8_t* u = v + cw * ch;
    CopyPlane(f.y.data, f.y.stride, y, w, w, h);
    Gather(f.v, v, cw, ch);
    Gather(f.u, u, cw, ch);
    format_.width = int32_t(w);
    format_.height = int32_t(h);
    return true;
}

void FrameFeeder::Announce(int width, int height) {
    if (width != format_.width || height != format_.height) bytes_.clear();
    format_.width = width;
    format_.height = height;
}

bool WriteFrame(const YV12Picture* picture, const StridedFrame& out) {
    if (picture == nullptr || out.y.data == nullptr || out.u.data == nullptr || out.v.data == nullptr) return false;
    const int64_t w = picture->header.biWidth, h = picture->header.biHeight;
    // The packed rows are w bytes apart and the copies fill w x h of out, so the sizes must match
    // before a byte moves.
    if (w != out.width || h != out.height || w <= 0 || h <= 0) return false;
    const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t* y = reinterpret_cast<const uint8_t*>(picture) + kHeaderSize;
    const uint8_t* v = y + w * h;
    const uint8_t* u = v + cw * ch;
    CopyPlane(y, w, out.y.data, out.y.stride, w, h);
    Scatter(v, out.v, cw, ch);
    Scatter(u, out.u, cw, ch);
    return true;
}

}  // namespace qzhost
