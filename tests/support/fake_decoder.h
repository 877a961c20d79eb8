// SPDX-License-Identifier: BSD-2-Clause
// Test decoders that serve pictures made in the test and record every call.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"

namespace qztest {

// A YV12 picture of w x h, every plane filled by a function of position.
inline std::vector<uint8_t> MakePicture(int w, int h, uint8_t y = 16, uint8_t v = 128, uint8_t u = 128) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t image = size_t(w) * h + 2 * size_t(cw) * ch;
    std::vector<uint8_t> bytes(40 + image);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 12;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(image);
    std::memcpy(bytes.data(), &hdr, 40);
    std::memset(bytes.data() + 40, y, size_t(w) * h);
    std::memset(bytes.data() + 40 + size_t(w) * h, v, size_t(cw) * ch);
    std::memset(bytes.data() + 40 + size_t(w) * h + size_t(cw) * ch, u, size_t(cw) * ch);
    return bytes;
}

// A 32-bit bitmap (a watermark) of w x h: the header, then its pixels, every byte fill.
inline std::vector<uint8_t> MakeBitmap32(int w, int h, uint8_t fill = 0) {
    std::vector<uint8_t> bytes(40 + size_t(w) * h * 4, fill);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 32;
    std::memcpy(bytes.data(), &hdr, 40);
    return bytes;
}

// Fills every byte of the three planes with a repeatable pseudo-random value.
inline void FillRandom(std::vector<uint8_t>& picture, uint32_t seed) {
    for (size_t i = 40; i < picture.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        picture[i] = uint8_t(seed >> 24);
    }
}

inline YV12Picture* AsPicture(std::vector<uint8_t>& bytes) { return reinterpret_cast<YV12Picture*>(bytes.data()); }

// A picture's header and the bytes its header announces.
inline std::vector<uint8_t> PictureBytes(const YV12Picture* p) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + 40 + p->header.biSizeImage);
}

// The video decoder of the tests, the fuzz targets and the test hosts: it
// serves frame (null when noFrame is set or frame is empty), reports format
// (null when nullFormat is set) and records every call.
class FakeVideoDecoder : public VideoDecoder {
public:
    // No frame and an all-zero format, for callers that set both.
    FakeVideoDecoder() = default;
    // A w x h frame of studio black and its format.
    FakeVideoDecoder(int w, int h) : frame(MakePicture(w, h)) {
        format.width = w;
        format.height = h;
        for (int i = 0; i < 32; ++i) format.decoderDefined[i] = uint8_t(i + 1);
    }

    int32_t Slot1(void* arg) override {
        calls.push_back({1, arg, 0, 0, 0, 0});
        return 101;
    }
    int32_t Slot2(int32_t a, int32_t b, int32_t c) override {
        calls.push_back({2, nullptr, a, b, c, 0});
        return 102;
    }
    VideoFormat* GetFormat() override {
        ++formatCalls;
        return nullFormat ? nullptr : &format;
    }
    YV12Picture* GetPicture() override {
        calls.push_back({4, nullptr, 0, 0, 0, 0});
        return current();
    }
    int32_t Slot5(double value, int32_t flag) override {
        calls.push_back({5, nullptr, flag, 0, 0, value});
        return 105;
    }
    int32_t Slot6(int32_t a, int32_t b, int32_t c) override {
        calls.push_back({6, nullptr, a, b, c, 0});
        return 106;
    }
    YV12Picture* GetFrame() override {
        ++frameCalls;
        // Like a decoder with nothing new at every second call.
        if (nullEveryOtherFrame && (frameCalls & 1)) return nullptr;
        return current();
    }
    int32_t Slot8(void* arg) override {
        calls.push_back({8, arg, 0, 0, 0, 0});
        return 108;
    }
    int32_t Slot9(void* arg) override {
        calls.push_back({9, arg, 0, 0, 0, 0});
        return 109;
    }

    // The frame GetFrame serves when it serves one.
    YV12Picture* current() { return noFrame || frame.empty() ? nullptr : AsPicture(frame); }

    struct Call {
        int slot;
        void* ptr;
        int32_t a, b, c;
        double value;
    };
    std::vector<Call> calls;
    VideoFormat format{};
    std::vector<uint8_t> frame;
    bool noFrame = false;
    bool nullFormat = false;
    bool nullEveryOtherFrame = false;
    int formatCalls = 0;
    int frameCalls = 0;
};

}  // namespace qztest
