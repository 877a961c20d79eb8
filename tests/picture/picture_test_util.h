// SPDX-License-Identifier: BSD-2-Clause
// A YV12 picture (optionally with an alpha plane) inside guard bytes, with
// sample accessors by plane, column and row.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"
#include "checkasm/checkasm.h"

namespace qztest {

// Header, Y, V, U and the optional alpha lie one after another in a single buffer with no row
// padding, so get() can pass it on as a YV12Picture. A 3x3 picture has 2x2 chroma: 40 + 9 + 4 + 4
// = 57 bytes, or 66 with alpha.
class GuardedPicture {
public:
    // The fill values come in plane order, v before u. Chroma sides round up, so an odd last
    // column or row still has its sample.
    GuardedPicture(int w, int h, bool alpha = false, uint8_t y = 16, uint8_t v = 128, uint8_t u = 128, uint8_t a = 255)
        : w_(w), h_(h), cw_((w + 1) / 2), ch_((h + 1) / 2), alpha_(alpha), buffer_(40 + PlanesSize()) {
        BITMAPINFOHEADER hdr{};
        hdr.biSize = 40;
        hdr.biWidth = w;
        hdr.biHeight = h;
        hdr.biBitCount = 12;
        hdr.biCompression = QZ_FOURCC_YV12;
        std::memcpy(buffer_.data(), &hdr, 40);
        std::memset(PlaneY(), y, LumaSize());
        std::memset(PlaneV(), v, ChromaSize());
        std::memset(PlaneU(), u, ChromaSize());
        if (alpha_) std::memset(PlaneA(), a, LumaSize());
    }

    // Points into this object's buffer, so it is valid only as long as the picture lives.
    YV12Picture* get() { return reinterpret_cast<YV12Picture*>(buffer_.data()); }
    int w() const { return w_; }
    int h() const { return h_; }
    int cw() const { return cw_; }
    int ch() const { return ch_; }

    size_t LumaSize() const { return size_t(w_) * h_; }
    size_t ChromaSize() const { return size_t(cw_) * ch_; }
    size_t PlanesSize() const { return LumaSize() * (alpha_ ? 2 : 1) + 2 * ChromaSize(); }

    uint8_t* PlaneY() { return buffer_.data() + 40; }
    uint8_t* PlaneV() { return PlaneY() + LumaSize(); }
    uint8_t* PlaneU() { return PlaneV() + ChromaSize(); }
    // Without alpha this is the end of the planes and must not be written through.
    uint8_t* PlaneA() { return PlaneU() + ChromaSize(); }

    // Coordinates are not checked. V and U count in chroma samples: luma (5, 3) belongs to U(2,
    // 1).
    uint8_t& Y(int x, int r) { return PlaneY()[size_t(r) * w_ + x]; }
    uint8_t& V(int x, int r) { return PlaneV()[size_t(r) * cw_ + x]; }
    uint8_t& U(int x, int r) { return PlaneU()[size_t(r) * cw_ + x]; }
    uint8_t& A(int x, int r) { return PlaneA()[size_t(r) * w_ + x]; }

    // Planes (and alpha) as one copy, for before/after comparisons.
    std::vector<uint8_t> Planes() { return std::vector<uint8_t>(PlaneY(), PlaneY() + PlanesSize()); }

    // Guards, header and planes.
    const std::vector<uint8_t>& raw() const { return buffer_.raw(); }
    const checkasm::GuardedBuffer& buffer() const { return buffer_; }

    // Header and planes, for naming the first differing byte.
    checkasm::Layout Layout() const {
        // Offsets count from the start of the header, not from the guards before it.
        checkasm::Layout l = {
            checkasm::PlaneAt("header", 0, 40, 1, 40), checkasm::PlaneAt("Y", 40, size_t(w_), size_t(h_), size_t(w_)),
            checkasm::PlaneAt("V", 40 + LumaSize(), size_t(cw_), size_t(ch_), size_t(cw_)),
            checkasm::PlaneAt("U", 40 + LumaSize() + ChromaSize(), size_t(cw_), size_t(ch_), size_t(cw_))};
        if (alpha_)
            l.push_back(
                checkasm::PlaneAt("alpha", 40 + LumaSize() + 2 * ChromaSize(), size_t(w_), size_t(h_), size_t(w_)));
        return l;
    }

    // Every byte outside the header and planes still holds the guard value.
    bool GuardsIntact() const { return buffer_.Intact(); }

    void FillRandom(uint32_t seed) {
        uint8_t* p = PlaneY();
        for (size_t i = 0; i < PlanesSize(); ++i) {
            // Unsigned overflow wraps by definition, so a seed gives the same picture everywhere.
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            seed = seed * 1664525u + 1013904223u;
            p[i] = uint8_t(seed >> 24);
        }
    }

private:
    // buffer_ has to stay last: members are initialized in this order, and its size comes from
    // PlanesSize(), which reads the others.
    int w_, h_, cw_, ch_;
    bool alpha_;
    checkasm::GuardedBuffer buffer_;
};

}  // namespace qztest
