// SPDX-License-Identifier: BSD-2-Clause
// Internal view of the shared records: plane positions, sizes and the owned
// picture buffer. Every pixel operation locates planes through these helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "QZ_DataProcess.h"

namespace qz {

constexpr int kHeaderSize = 40;

static_assert(offsetof(RECT, left) == 0 && offsetof(RECT, top) == 4 && offsetof(RECT, right) == 8 &&
                  offsetof(RECT, bottom) == 12,
              "RECT layout");
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4 && offsetof(BITMAPINFOHEADER, biHeight) == 8 &&
                  offsetof(BITMAPINFOHEADER, biPlanes) == 12 && offsetof(BITMAPINFOHEADER, biBitCount) == 14 &&
                  offsetof(BITMAPINFOHEADER, biCompression) == 16 &&
                  offsetof(BITMAPINFOHEADER, biSizeImage) == 20 && offsetof(BITMAPINFOHEADER, biClrUsed) == 32,
              "BITMAPINFOHEADER layout");
static_assert(sizeof(YV12Picture) == kHeaderSize, "YV12Picture header");
static_assert(offsetof(OutputTarget, scaleMode) == 8 && offsetof(OutputTarget, aspectMode) == 12,
              "OutputTarget layout");
static_assert(offsetof(VideoFormat, decoderDefined) == 8, "VideoFormat layout");
static_assert(offsetof(AudioFormat, bytesPerSecond) == 12 && offsetof(AudioFormat, reserved) == 28,
              "AudioFormat layout");

// Chroma plane dimensions of a w x h picture.
// In 64 bits: w + 1 overflows for INT_MAX; the result always fits.
inline int ChromaWidth(int w) { return int((int64_t(w) + 1) / 2); }
inline int ChromaHeight(int h) { return int((int64_t(h) + 1) / 2); }
// Sizes are computed in 64 bits so that no header value can overflow them.
inline int64_t ChromaSize(int64_t w, int64_t h) { return ((w + 1) / 2) * ((h + 1) / 2); }
inline int64_t ImageSize(int64_t w, int64_t h) { return w * h + 2 * ChromaSize(w, h); }

// Bytes of one bitmap row of width pixels of bitCount bits, padded to a
// multiple of 4. The division truncates, for the negative widths too that
// some pixel helpers report back unchanged.
inline int64_t BitmapRowStride(int64_t width, int64_t bitCount) { return ((width * bitCount + 31) / 8) & ~int64_t(3); }

inline uint8_t* Bytes(YV12Picture* p) { return reinterpret_cast<uint8_t*>(p); }
inline const uint8_t* Bytes(const YV12Picture* p) { return reinterpret_cast<const uint8_t*>(p); }

inline int Width(const YV12Picture* p) { return p->header.biWidth; }
inline int Height(const YV12Picture* p) { return p->header.biHeight; }

// Plane positions follow from biWidth and biHeight alone.
inline uint8_t* PlaneY(YV12Picture* p) { return Bytes(p) + kHeaderSize; }
inline uint8_t* PlaneV(YV12Picture* p) {
    return PlaneY(p) + int64_t(Width(p)) * Height(p);
}
inline uint8_t* PlaneU(YV12Picture* p) { return PlaneV(p) + ChromaSize(Width(p), Height(p)); }
inline uint8_t* PlaneAlpha(YV12Picture* p) { return PlaneU(p) + ChromaSize(Width(p), Height(p)); }
inline const uint8_t* PlaneY(const YV12Picture* p) { return PlaneY(const_cast<YV12Picture*>(p)); }
inline const uint8_t* PlaneV(const YV12Picture* p) { return PlaneV(const_cast<YV12Picture*>(p)); }
inline const uint8_t* PlaneU(const YV12Picture* p) { return PlaneU(const_cast<YV12Picture*>(p)); }
inline const uint8_t* PlaneAlpha(const YV12Picture* p) { return PlaneAlpha(const_cast<YV12Picture*>(p)); }

// Three planes with their own strides: a packed YV12Picture is one such
// view, a host's frame another. Chroma planes are (w + 1) / 2 x (h + 1) / 2.
struct PictureView {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int w = 0, h = 0;
    int64_t yStride = 0, uStride = 0, vStride = 0;
    int cw() const { return ChromaWidth(w); }
    int ch() const { return ChromaHeight(h); }
    bool empty() const { return w <= 0 || h <= 0; }
    // Laid out as a packed picture's planes: every row follows the one before.
    bool packedRows() const { return yStride == w && uStride == cw() && vStride == cw(); }
    // True when the span of one of these planes, from its first byte to the
    // last of its last row, meets that of one of other's (row gaps count).
    // Both views must be non-empty with strides of at least their widths.
    bool Overlaps(const PictureView& other) const;
};

namespace detail {

// The bytes [begin, end) of a plane of rows x width with stride: rows - 1
// strides and one width. At most 2^62 bytes, so 64 bits hold it; the end
// saturates rather than wrap at the top of the address space.
struct ByteSpan {
    uint64_t begin, end;
};
inline ByteSpan SpanOf(const uint8_t* p, int64_t rows, int64_t stride, int64_t width) {
    const uint64_t begin = uint64_t(reinterpret_cast<uintptr_t>(p));
    const uint64_t extent = uint64_t(rows - 1) * uint64_t(stride) + uint64_t(width);
    const uint64_t end = extent > UINT64_MAX - begin ? UINT64_MAX : begin + extent;
    return {begin, end};
}

}  // namespace detail

inline bool PictureView::Overlaps(const PictureView& other) const {
    const auto spans = [](const PictureView& v, detail::ByteSpan* out) {
        out[0] = detail::SpanOf(v.y, v.h, v.yStride, v.w);
        out[1] = detail::SpanOf(v.u, v.ch(), v.uStride, v.cw());
        out[2] = detail::SpanOf(v.v, v.ch(), v.vStride, v.cw());
    };
    detail::ByteSpan a[3], b[3];
    spans(*this, a);
    spans(other, b);
    for (const detail::ByteSpan& x : a)
        for (const detail::ByteSpan& y : b)
            if (x.begin < y.end && y.begin < x.end) return true;
    return false;
}

inline PictureView ViewOf(YV12Picture* p) {
    PictureView v;
    v.y = PlaneY(p);
    v.u = PlaneU(p);
    v.v = PlaneV(p);
    v.w = Width(p);
    v.h = Height(p);
    v.yStride = v.w;
    v.uStride = v.vStride = ChromaWidth(v.w);
    return v;
}
inline PictureView ViewOf(const YV12Picture* p) { return ViewOf(const_cast<YV12Picture*>(p)); }

// A picture whose header can describe its planes: positive size and a
// biSizeImage that covers them. Anything else is treated as no picture.
inline bool PictureUsable(const YV12Picture* p) {
    return p != nullptr && Width(p) > 0 && Height(p) > 0 &&
           int64_t(p->header.biSizeImage) >= ImageSize(Width(p), Height(p));
}

// An owned, heap-allocated picture (or any byte block). Empty means null.
class PictureBuffer {
public:
    PictureBuffer() = default;
    // Allocates size bytes, zero-filled. A size the address space cannot hold
    // (a 32-bit build) fails like any allocation instead of wrapping.
    static PictureBuffer Allocate(uint64_t size) {
        if (size > uint64_t(PTRDIFF_MAX)) throw std::bad_alloc();
        PictureBuffer b;
        b.bytes_.reset(new uint8_t[size_t(size)]());
        b.size_ = size_t(size);
        return b;
    }
    YV12Picture* get() const { return reinterpret_cast<YV12Picture*>(bytes_.get()); }
    uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    explicit operator bool() const { return bytes_ != nullptr; }
    void reset() {
        bytes_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};

}  // namespace qz
