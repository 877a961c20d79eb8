// Guarded buffers and small bitmaps for the pixel helper tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QZ_Pixel.h"

namespace pixeltest {

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

// size bytes with guard bytes on both sides; Intact() tells whether anything
// wrote outside.
class Guarded {
public:
    explicit Guarded(size_t size, uint8_t fill = 0) : size_(size) {
        bytes_.insert(bytes_.end(), kGuard, kGuardByte);
        bytes_.insert(bytes_.end(), size, fill);
        bytes_.insert(bytes_.end(), kGuard, kGuardByte);
    }
    uint8_t* data() { return bytes_.data() + kGuard; }
    const uint8_t* data() const { return bytes_.data() + kGuard; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }
    bool Intact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kGuardByte || bytes_[kGuard + size_ + i] != kGuardByte) return false;
        return true;
    }
    std::vector<uint8_t> Contents() const { return std::vector<uint8_t>(data(), data() + size_); }

private:
    std::vector<uint8_t> bytes_;
    size_t size_;
};

inline uint32_t NextRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
}

// A bitmap of w x h pixels of bpp bytes, stored bottom-up or top-down, with
// rows padded by pad bytes; px(x, y) addresses it in picture coordinates
// (y counted from the top).
struct Bitmap {
    int w, h, bpp, stride;
    bool bottomUp;
    Guarded buf;

    Bitmap(int width, int height, int bytesPerPixel, bool isBottomUp, int pad = 3, uint8_t fill = 0)
        : w(width),
          h(height),
          bpp(bytesPerPixel),
          stride(width * bytesPerPixel + pad),
          bottomUp(isBottomUp),
          buf(size_t(std::max(0, stride)) * size_t(std::max(0, height)), fill) {}

    uint8_t* px(int x, int y) { return buf.data() + size_t(bottomUp ? h - 1 - y : y) * stride + size_t(x) * bpp; }

    qz::PlaneView View(int x, int y, int rw, int rh) {
        qz::PlaneView v;
        v.pixels = buf.data();
        v.planeWidth = w;
        v.planeHeight = h;
        v.stride = stride;
        v.bitsPerPixel = bpp * 8;
        v.x = x;
        v.y = y;
        v.width = rw;
        v.height = rh;
        return v;
    }
    qz::PlaneView View() { return View(0, 0, w, h); }

    void FillRandom(uint32_t seed) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < bpp; ++k) px(x, y)[k] = uint8_t(NextRandom(seed));
    }
    void Fill(const std::vector<uint8_t>& pixel) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) std::memcpy(px(x, y), pixel.data(), size_t(bpp));
    }
};

}  // namespace pixeltest
