// SPDX-License-Identifier: BSD-2-Clause
// An in-memory device-independent bitmap: a header with room for a colour
// table, and bottom-up pixel rows padded to 4 bytes. Writes itself as BMP.
#pragma once

#include <cstdint>
#include <memory>

#include "QZ_DataProcess.h"

namespace qz {

class DibImage {
public:
    DibImage() = default;
    // Slot 0. 1 when the image holds a bitmap of that size; the same size as
    // the held one keeps it, pixels included.
    virtual int32_t Create(int32_t width, int32_t height, int32_t bitCount);
    // Slot 1.
    virtual ~DibImage();
    DibImage(const DibImage&) = delete;
    DibImage& operator=(const DibImage&) = delete;

    // As Create, but a new pixel buffer is not cleared: only the pad bytes
    // past the first ceil(width x bitCount / 8) bytes of each row and the 4
    // spare bytes are zeroed, so the bitmap is fully defined once the caller
    // has written every pixel byte of every row. For converters that do.
    int32_t CreateForOverwrite(int32_t width, int32_t height, int32_t bitCount);

    void Release();

    // Each 0 without a header.
    int32_t Width() const;
    int32_t Height() const;
    int32_t BitCount() const;
    uint32_t SizeImage() const;
    // Header plus colour table, as the BMP file holds it.
    uint32_t HeaderSize() const;

    int32_t stride() const { return stride_; }
    uint8_t* bits() const { return bits_.get(); }
    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(header_.get()); }

    // 1 after writing the whole file; 0 without pixels, for a path that does
    // not fit the narrow buffer, or when the file cannot be opened or written.
    int32_t WriteBmp(const wchar_t* path) const;

private:
    int32_t Allocate(int32_t width, int32_t height, int32_t bitCount, bool clear);

    int32_t stride_ = 0;
    std::unique_ptr<uint8_t[]> bits_;
    std::unique_ptr<uint8_t[]> header_;
};

}  // namespace qz
