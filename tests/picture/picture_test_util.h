// A YV12 picture (optionally with an alpha plane) inside guard bytes, with
// sample accessors by plane, column and row.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"

namespace qztest {

class GuardedPicture {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    GuardedPicture(int w, int h, bool alpha = false, uint8_t y = 16, uint8_t v = 128, uint8_t u = 128,
                   uint8_t a = 255)
        : w_(w), h_(h), cw_((w + 1) / 2), ch_((h + 1) / 2), alpha_(alpha) {
        bytes_.assign(kGuard + 40 + PlanesSize() + kGuard, kGuardByte);
        BITMAPINFOHEADER hdr{};
        hdr.biSize = 40;
        hdr.biWidth = w;
        hdr.biHeight = h;
        hdr.biBitCount = 12;
        hdr.biCompression = QZ_FOURCC_YV12;
        std::memcpy(bytes_.data() + kGuard, &hdr, 40);
        std::memset(PlaneY(), y, LumaSize());
        std::memset(PlaneV(), v, ChromaSize());
        std::memset(PlaneU(), u, ChromaSize());
        if (alpha_) std::memset(PlaneA(), a, LumaSize());
    }

    YV12Picture* get() { return reinterpret_cast<YV12Picture*>(bytes_.data() + kGuard); }
    int w() const { return w_; }
    int h() const { return h_; }
    int cw() const { return cw_; }
    int ch() const { return ch_; }

    size_t LumaSize() const { return size_t(w_) * h_; }
    size_t ChromaSize() const { return size_t(cw_) * ch_; }
    size_t PlanesSize() const { return LumaSize() * (alpha_ ? 2 : 1) + 2 * ChromaSize(); }

    uint8_t* PlaneY() { return bytes_.data() + kGuard + 40; }
    uint8_t* PlaneV() { return PlaneY() + LumaSize(); }
    uint8_t* PlaneU() { return PlaneV() + ChromaSize(); }
    uint8_t* PlaneA() { return PlaneU() + ChromaSize(); }

    uint8_t& Y(int x, int r) { return PlaneY()[size_t(r) * w_ + x]; }
    uint8_t& V(int x, int r) { return PlaneV()[size_t(r) * cw_ + x]; }
    uint8_t& U(int x, int r) { return PlaneU()[size_t(r) * cw_ + x]; }
    uint8_t& A(int x, int r) { return PlaneA()[size_t(r) * w_ + x]; }

    // Planes (and alpha) as one copy, for before/after comparisons.
    std::vector<uint8_t> Planes() { return std::vector<uint8_t>(PlaneY(), PlaneY() + PlanesSize()); }

    // Guards, header and planes.
    const std::vector<uint8_t>& raw() const { return bytes_; }

    // Every byte outside the header and planes still holds the guard value.
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kGuardByte || bytes_[bytes_.size() - 1 - i] != kGuardByte) return false;
        return true;
    }

    void FillRandom(uint32_t seed) {
        uint8_t* p = PlaneY();
        for (size_t i = 0; i < PlanesSize(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            p[i] = uint8_t(seed >> 24);
        }
    }

private:
    int w_, h_, cw_, ch_;
    bool alpha_;
    std::vector<uint8_t> bytes_;
};

}  // namespace qztest
