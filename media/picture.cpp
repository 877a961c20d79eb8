// SPDX-License-Identifier: BSD-2-Clause
#include "media/picture.h"

#include <cstring>

namespace qzproc {

// Finds the planes of a packed YV12 picture by arithmetic from the width and height in its header,
// and builds owned pictures that hold such a header and start out black. The const overload goes
// through the mutable one, so the layout is worked out in one place. A 5x3 picture has 15 luma
// bytes, then V and U of 3x2, 6 bytes apiece.
PlanePointers Planes(YV12Picture* picture) {
    uint8_t* base = reinterpret_cast<uint8_t*>(picture) + 40;
    const int w = picture->header.biWidth, h = picture->header.biHeight;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Widened before multiplying, so a large width times height does not overflow int.
    return {base, base + int64_t(w) * h, base + int64_t(w) * h + int64_t(cw) * ch, w, h, cw, ch};
}

ConstPlanePointers Planes(const YV12Picture* picture) {
    PlanePointers p = Planes(const_cast<YV12Picture*>(picture));
    return {p.y, p.v, p.u, p.width, p.height, p.chromaWidth, p.chromaHeight};
}

BITMAPINFOHEADER BitmapHeader(int width, int height, uint16_t bitCount, uint32_t compression, uint32_t sizeImage) {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = compression;
    header.biSizeImage = sizeImage;
    return header;
}

Picture::Picture(int width, int height)
    : bytes_(size_t(40 + ImageSize(width, height))), width_(width), height_(height) {
    const BITMAPINFOHEADER header = BitmapHeader(width, height, 12, QZ_FOURCC_YV12, uint32_t(ImageSize(width, height)));
    std::memcpy(bytes_.data(), &header, sizeof header);
    // Luma 16 with chroma 128 is limited-range black; the chroma fill below covers V and U in one
    // run.
    std::memset(bytes_.data() + 40, 16, size_t(width) * size_t(height));
    std::memset(bytes_.data() + 40 + size_t(width) * size_t(height), 128, size_t(2 * ChromaSize(width, height)));
}

}  // namespace qzproc
