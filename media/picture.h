// SPDX-License-Identifier: BSD-2-Clause
// Owned YV12 pictures with the library's packed layout: a 40-byte header,
// then Y, V and U without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QZ_DataProcess.h"

namespace qzproc {

inline int64_t ChromaSize(int64_t w, int64_t h) { return ((w + 1) / 2) * ((h + 1) / 2); }
inline int64_t ImageSize(int64_t w, int64_t h) { return w * h + 2 * ChromaSize(w, h); }

// A 40-byte BITMAPINFOHEADER, one plane; the fields not given stay zero.
BITMAPINFOHEADER BitmapHeader(int width, int height, uint16_t bitCount, uint32_t compression, uint32_t sizeImage);

// Plane pointers of any packed YV12 picture, from its width and height.
struct PlanePointers {
    uint8_t* y;
    uint8_t* v;
    uint8_t* u;
    int width, height, chromaWidth, chromaHeight;
};
PlanePointers Planes(YV12Picture* picture);
struct ConstPlanePointers {
    const uint8_t* y;
    const uint8_t* v;
    const uint8_t* u;
    int width, height, chromaWidth, chromaHeight;
};
ConstPlanePointers Planes(const YV12Picture* picture);

class Picture {
public:
    Picture() = default;
    // A black picture of width x height.
    Picture(int width, int height);
    YV12Picture* get() { return bytes_.empty() ? nullptr : reinterpret_cast<YV12Picture*>(bytes_.data()); }
    const YV12Picture* get() const {
        return bytes_.empty() ? nullptr : reinterpret_cast<const YV12Picture*>(bytes_.data());
    }
    int width() const { return width_; }
    int height() const { return height_; }
    PlanePointers planes() { return Planes(get()); }
    bool empty() const { return bytes_.empty(); }

private:
    std::vector<uint8_t> bytes_;
    int width_ = 0, height_ = 0;
};

}  // namespace qzproc
