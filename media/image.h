// SPDX-License-Identifier: BSD-2-Clause
// Image files: PNG through libpng, 32-bit BMP watermarks, and YV12 to RGB
// through libyuv for PNG output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "media/file_read.h"
#include "watermark_image.h"

namespace qzproc {

// Top-down rows of red, green, blue bytes.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    RgbImage() = default;
    RgbImage(int w, int h, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0);
    uint8_t* at(int x, int y) { return pixels.data() + (size_t(y) * width + x) * 3; }
    void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
};

// Top-down rows of red, green, blue, alpha bytes.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

using qzhost::WatermarkBitmap;
WatermarkBitmap MakeWatermarkBitmap(const RgbaImage& image);

// Converts a whole YV12 picture (V plane first) to RGB with the picture's
// matrix and range (QZX_MATRIX_*, QZX_RANGE_*; BT.601 studio range by default).
RgbImage Yv12ToRgb(const YV12Picture* picture, int matrix = QZX_MATRIX_BT601, int range = QZX_RANGE_LIMITED);

bool WritePng(FILE* file, const RgbImage& image, std::string* error);
bool WritePngRgba(FILE* file, const RgbaImage& image, std::string* error);
bool ReadPng(const std::string& path, RgbaImage* image, std::string* error);
// A PNG or a 32-bit BMP (bottom-up or top-down, BI_RGB or BI_BITFIELDS), read
// once and bounded by the image its header announces; running out of memory
// is an error like an unreadable file.
bool LoadWatermarkFile(const std::string& path, WatermarkBitmap* bitmap, std::string* error,
                       FileKind kind = FileKind::kAny);

}  // namespace qzproc
