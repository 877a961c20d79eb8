#include "io/image.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include <libyuv/convert_argb.h>
#include <png.h>
#include <sys/stat.h>

#include "io/picture.h"

namespace qzproc {

namespace {

// Larger images are refused before any allocation.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Position of the lowest set bit and the width of the mask, for BI_BITFIELDS.
void MaskShift(uint32_t mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    if (mask == 0) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

uint8_t Channel(uint32_t pixel, uint32_t mask, int shift, int bits) {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return uint8_t((uint64_t(v) * 255 + max / 2) / max);
}

bool LoadBmp(const std::string& path, const std::vector<uint8_t>& data, RgbaImage* image, std::string* error) {
    if (data.size() < 54) {
        *error = "'" + path + "' is too short for a BMP file";
        return false;
    }
    const uint32_t offset = Get32(&data[10]);
    const uint32_t headerSize = Get32(&data[14]);
    if (headerSize < 40 || 14 + size_t(headerSize) > data.size()) {
        *error = "'" + path + "' has a BMP header this program does not read";
        return false;
    }
    const int32_t w = int32_t(Get32(&data[18]));
    const int32_t rawH = int32_t(Get32(&data[22]));
    const uint16_t bitCount = Get16(&data[28]);
    const uint32_t compression = Get32(&data[30]);
    if (bitCount != 32) {
        *error = "'" + path + "' is a " + std::to_string(bitCount) +
                 "-bit BMP; a watermark needs a 32-bit BMP with alpha, or a PNG";
        return false;
    }
    if (compression != 0 && compression != 3 && compression != 6) {
        *error = "'" + path + "' is a compressed BMP, which this program does not read";
        return false;
    }
    const bool topDown = rawH < 0;
    const int64_t h = topDown ? -int64_t(rawH) : rawH;
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) {
        *error = "'" + path + "' has an invalid BMP size";
        return false;
    }
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    if (compression != 0) {
        // The masks follow a 40-byte header, or sit inside a V4/V5 header.
        const bool hasAlphaMask = headerSize >= 56 || compression == 6;
        if (data.size() < size_t(hasAlphaMask ? 70 : 66)) {
            *error = "'" + path + "' has no BMP colour masks";
            return false;
        }
        for (int i = 0; i < 3; ++i) masks[i] = Get32(&data[54 + 4 * i]);
        masks[3] = hasAlphaMask ? Get32(&data[66]) : 0;
    }
    const size_t rowBytes = size_t(w) * 4;
    if (offset > data.size() || (data.size() - offset) / rowBytes < size_t(h)) {
        *error = "'" + path + "' is shorter than its BMP header says";
        return false;
    }
    int shift[4], bits[4];
    for (int i = 0; i < 4; ++i) MaskShift(masks[i], &shift[i], &bits[i]);
    image->width = w;
    image->height = int(h);
    image->pixels.resize(size_t(w) * size_t(h) * 4);
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* src = &data[offset + size_t(topDown ? y : h - 1 - y) * rowBytes];
        uint8_t* dst = &image->pixels[size_t(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const uint32_t px = Get32(src + 4 * x);
            for (int c = 0; c < 3; ++c) dst[4 * x + c] = Channel(px, masks[c], shift[c], bits[c]);
            dst[4 * x + 3] = masks[3] ? Channel(px, masks[3], shift[3], bits[3]) : 255;
        }
    }
    return true;
}

}  // namespace

RgbImage::RgbImage(int w, int h, uint8_t r, uint8_t g, uint8_t b)
    : width(w), height(h), pixels(size_t(w) * size_t(h) * 3) {
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
}

WatermarkBitmap MakeWatermarkBitmap(const RgbaImage& image) {
    WatermarkBitmap bitmap;
    const size_t rowBytes = size_t(image.width) * 4;
    bitmap.bytes.resize(40 + rowBytes * image.height);
    const BITMAPINFOHEADER header = BitmapHeader(image.width, image.height, 32, 0, uint32_t(rowBytes * image.height));
    std::memcpy(bitmap.bytes.data(), &header, 40);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = &image.pixels[size_t(y) * rowBytes];
        uint8_t* dst = &bitmap.bytes[40 + size_t(image.height - 1 - y) * rowBytes];
        for (int x = 0; x < image.width; ++x) {
            dst[4 * x + 0] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x + 0];
            dst[4 * x + 3] = src[4 * x + 3];
        }
    }
    return bitmap;
}

RgbImage Yv12ToRgb(const YV12Picture* picture) {
    ConstPlanePointers p = Planes(picture);
    RgbImage image(p.width, p.height);
    // libyuv's RAW is red, green, blue in memory.
    libyuv::I420ToRAW(p.y, p.width, p.u, p.chromaWidth, p.v, p.chromaWidth, image.pixels.data(), p.width * 3,
                      p.width, p.height);
    return image;
}

bool WritePng(FILE* file, const RgbImage& image, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "PNG encoding failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::ferror(file)) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePngRgba(FILE* file, const RgbaImage& image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr)) {
        *error = png.message;
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, RgbaImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = "cannot read '" + path + "' as PNG: " + png.message;
        return false;
    }
    if (int64_t(png.width) * png.height > kMaxPixels) {
        png_image_free(&png);
        *error = "'" + path + "' is too large";
        return false;
    }
    // Deflate packs at most 1032 bytes into one, and every row holds at least a
    // filter byte and one bit a pixel: a file too short for its claimed size
    // is refused before the image is allocated.
    struct stat st {};
    const uint64_t leastRaw = uint64_t(png.height) * (1 + (uint64_t(png.width) + 7) / 8);
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) * 1032 < leastRaw) {
        png_image_free(&png);
        *error = "'" + path + "' is too short for the " + std::to_string(png.width) + "x" +
                 std::to_string(png.height) + " image its PNG header claims";
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image->width = int(png.width);
    image->height = int(png.height);
    image->pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = "cannot read '" + path + "' as PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool LoadWatermarkFile(const std::string& path, WatermarkBitmap* bitmap, std::string* error) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        data.insert(data.end(), chunk, chunk + n);
        if (data.size() > size_t(kMaxPixels) * 4 + 4096) {
            *error = "'" + path + "' is too large";
            return false;
        }
    }
    if (std::ferror(file.get())) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    RgbaImage image;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
        if (!ReadPng(path, &image, error)) return false;
    } else if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        if (!LoadBmp(path, data, &image, error)) return false;
    } else {
        *error = "'" + path + "' is neither a PNG nor a BMP file";
        return false;
    }
    *bitmap = MakeWatermarkBitmap(image);
    return true;
}

}  // namespace qzproc
