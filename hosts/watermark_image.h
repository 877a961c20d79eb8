// SPDX-License-Identifier: BSD-2-Clause
// A watermark as decoded pixels, the form the hosts hand the library: the
// media library reads files into it, a host may fill it from memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"

namespace qzhost {

// A 40-byte BITMAPINFOHEADER for 32 bits per pixel followed by bottom-up
// rows of blue, green, red, alpha: the form PCSetWatermarkImage takes.
struct WatermarkBitmap {
    std::vector<uint8_t> bytes;
    const BITMAPINFOHEADER* header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data()); }
    int width() const { return header()->biWidth; }
    int height() const { return header()->biHeight; }
};

// A watermark as read when its setting was made: the plugins read it on the
// thread that sets the property, never on the streaming thread.
struct WatermarkFile {
    std::string path;
    std::string error;              // empty when read
    WatermarkBitmap image;          // an image watermark
    std::vector<uint8_t> resource;  // a "Y41A" resource
};

enum class WatermarkKind { kImage, kResource };
// Reads the watermark a path names; the media library gives one
// (qzhost::ReadWatermarkFile), a host without files none.
using WatermarkReader = std::shared_ptr<const WatermarkFile> (*)(const std::string& path, WatermarkKind kind);

}  // namespace qzhost
