// SPDX-License-Identifier: BSD-2-Clause
// DibImage: allocation by size and bit count, and the BMP writer.
#include "snapshot/dib_image.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "interface/records.h"
#include "platform/platform.h"

namespace qz {
namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 14;

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// Header plus colour table room for a bit count of 0 to 65535.
uint32_t AllocatedHeaderSize(int32_t bitCount) {
    return bitCount > 8 ? kInfoHeaderSize : kInfoHeaderSize + 4u * (1u << bitCount);
}

}  // namespace

DibImage::~DibImage() { Release(); }

int32_t DibImage::Create(int32_t width, int32_t height, int32_t bitCount) {
    return Allocate(width, height, bitCount, true);
}

int32_t DibImage::CreateForOverwrite(int32_t width, int32_t height, int32_t bitCount) {
    return Allocate(width, height, bitCount, false);
}

int32_t DibImage::Allocate(int32_t width, int32_t height, int32_t bitCount, bool clear) {
    if (width == Width() && height == Height() && bitCount == BitCount()) return 1;
    Release();
    // Negative sizes, a bit count biBitCount cannot hold, or a bitmap whose BMP
    // file size would not fit 32 bits make no bitmap: 0, the image stays empty.
    if (width < 0 || height < 0 || bitCount < 0 || bitCount > 0xFFFF) return 0;
    const int64_t stride = BitmapRowStride(width, bitCount);
    if (stride > INT32_MAX) return 0;
    const int64_t image = stride * height;
    const uint32_t headerSize = AllocatedHeaderSize(bitCount);
    if (image > int64_t(UINT32_MAX) - kFileHeaderSize - headerSize - 4) return 0;

    std::unique_ptr<uint8_t[]> header(new uint8_t[headerSize]());
    BITMAPINFOHEADER info{};
    info.biSize = kInfoHeaderSize;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = uint16_t(bitCount);
    info.biSizeImage = uint32_t(image);
    std::memcpy(header.get(), &info, sizeof info);
    if (clear) {
        bits_.reset(new uint8_t[size_t(image) + 4]());
    } else {
        // Clearing a whole frame costs as much as converting it; only the
        // bytes no pixel covers are cleared.
        bits_.reset(new uint8_t[size_t(image) + 4]);
        const int64_t used = (int64_t(width) * bitCount + 7) >> 3;
        if (used < stride)
            for (int64_t r = 0; r < height; ++r) std::memset(bits_.get() + r * stride + used, 0, size_t(stride - used));
        std::memset(bits_.get() + image, 0, 4);
    }
    header_ = std::move(header);
    stride_ = int32_t(stride);
    return 1;
}

void DibImage::Release() {
    bits_.reset();
    header_.reset();
    stride_ = 0;
}

int32_t DibImage::Width() const { return header_ ? header()->biWidth : 0; }
int32_t DibImage::Height() const { return header_ ? header()->biHeight : 0; }
int32_t DibImage::BitCount() const { return header_ ? header()->biBitCount : 0; }
uint32_t DibImage::SizeImage() const { return header_ ? header()->biSizeImage : 0; }

uint32_t DibImage::HeaderSize() const {
    if (!header_) return 0;
    const BITMAPINFOHEADER* h = header();
    if (h->biBitCount > 8) return kInfoHeaderSize;
    const uint32_t colours = h->biClrUsed != 0 ? h->biClrUsed : 1u << h->biBitCount;
    return kInfoHeaderSize + 4 * colours;
}

int32_t DibImage::WriteBmp(const wchar_t* path) const {
    if (!bits_) return 0;
    // UTF-8 may need up to 4 bytes per character, so the whole buffer is offered.
    std::vector<char> narrow(platform::NarrowPathCapacity());
    if (!platform::WideToMultiByte(path, narrow.data(), narrow.size())) return 0;
    std::FILE* file = std::fopen(narrow.data(), "wb");
    if (file == nullptr) return 0;

    const uint32_t headerSize = HeaderSize();
    const uint32_t imageSize = SizeImage();
    uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
    PutU32(fileHeader + 2, kFileHeaderSize + headerSize + imageSize);
    PutU32(fileHeader + 10, kFileHeaderSize + headerSize);
    // A short write or a failed close is reported: the file is not complete.
    bool ok = std::fwrite(fileHeader, 1, sizeof fileHeader, file) == sizeof fileHeader;
    ok = ok && std::fwrite(header_.get(), 1, headerSize, file) == headerSize;
    ok = ok && std::fwrite(bits_.get(), 1, imageSize, file) == imageSize;
    ok = std::fclose(file) == 0 && ok;
    return ok ? 1 : 0;
}

}  // namespace qz
