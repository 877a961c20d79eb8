// SPDX-License-Identifier: BSD-2-Clause
// Watermark inputs made in the tests: "Y41A" resources and 20- and 32-bit
// bitmaps with uniform planes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"

namespace wmtest {

struct PlaneValues {
    uint8_t y, v, u, a;
};

inline size_t PlaneBytes(int w, int h) {
    const size_t c = size_t((w + 1) / 2) * size_t((h + 1) / 2);
    return 2 * size_t(w) * size_t(h) + 2 * c;
}

// The four planes of a w x h watermark picture, each filled with one value.
inline std::vector<uint8_t> Planes(int w, int h, PlaneValues p) {
    const size_t luma = size_t(w) * size_t(h);
    const size_t c = size_t((w + 1) / 2) * size_t((h + 1) / 2);
    std::vector<uint8_t> out;
    out.insert(out.end(), luma, p.y);
    out.insert(out.end(), c, p.v);
    out.insert(out.end(), c, p.u);
    out.insert(out.end(), luma, p.a);
    return out;
}

inline BITMAPINFOHEADER Header(int w, int h, int bitCount) {
    BITMAPINFOHEADER bi{};
    bi.biSize = 40;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = uint16_t(bitCount);
    return bi;
}

// A "Y41A" resource: 14 unread bytes, a 40-byte header, the four planes.
inline std::vector<uint8_t> Y41A(int w, int h, PlaneValues p, int headerSize = 40) {
    std::vector<uint8_t> out(14 + 40, 0xAB);
    BITMAPINFOHEADER bi = Header(w, h, 20);
    bi.biSize = uint32_t(headerSize);
    std::memcpy(out.data() + 14, &bi, 40);
    if (w > 0 && h > 0) {
        const std::vector<uint8_t> planes = Planes(w, h, p);
        out.insert(out.end(), planes.begin(), planes.end());
    }
    return out;
}

// A 20-bit bitmap: the header directly followed by the planes.
inline std::vector<uint8_t> Bitmap20(int w, int h, PlaneValues p) {
    BITMAPINFOHEADER bi = Header(w, h, 20);
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&bi), reinterpret_cast<const uint8_t*>(&bi) + 40);
    const std::vector<uint8_t> planes = Planes(w, h, p);
    out.insert(out.end(), planes.begin(), planes.end());
    return out;
}

// A 32-bit bitmap of one colour: the header directly followed by the pixels.
inline std::vector<uint8_t> Bitmap32(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    BITMAPINFOHEADER bi = Header(w, h, 32);
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&bi), reinterpret_cast<const uint8_t*>(&bi) + 40);
    const size_t pixels = size_t(w) * size_t(h < 0 ? -h : h);
    for (size_t i = 0; i < pixels; ++i) out.insert(out.end(), {b, g, r, a});
    return out;
}

inline const BITMAPINFOHEADER* Info(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data());
}

}  // namespace wmtest
