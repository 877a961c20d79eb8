// SPDX-License-Identifier: BSD-2-Clause
#include "media/image.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <algorithm>
#include <memory>
#include <new>

#include <libyuv/convert_argb.h>
#include <png.h>

#include "media/file_read.h"
#include "media/picture.h"

namespace qzproc {

namespace {

// Larger images are refused before any allocation.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Builds a little-endian value byte by byte, so neither the alignment of p nor the host's byte
// order matters. The top byte is widened first because shifting it as an int could reach the sign
// bit.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Position of the lowest set bit and the width of the mask, for BI_BITFIELDS.
void MaskShift(uint32_t mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // Without this return the next loop would never find a set bit and would not end.
    if (mask == 0) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    // Counts the unbroken run of ones from the lowest set bit: 0xF800 gives shift 11 and 5 bits.
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

// Scales a field of any width to 0..255 with rounding. For 5 bits, 16 becomes (16 * 255 + 15) / 31
// = 132 and 31 becomes 255. An empty mask returns 0 early, which also avoids dividing by zero.
uint8_t Channel(uint32_t pixel, uint32_t mask, int shift, int bits) {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a full-width mask is handled apart.
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return uint8_t((uint64_t(v) * 255 + max / 2) / max);
}

// Checks every header field it relies on before sizing the output, so a refused file leaves image
// untouched. The caller has already matched the "BM" signature.
bool LoadBmp(const std::string& path, const std::vector<uint8_t>& data, RgbaImage* image, std::string* error) {
    // The 14-byte file header and a 40-byte info header make 54 bytes, which covers all the fixed
    // fields read below.
    if (data.size() < 54) {
        *error = "'" + path + "' is too short for a BMP file";
        return false;
    }
    const uint32_t offset = Get32(&data[10]);
    const uint32_t headerSize = Get32(&data[14]);
    // The sum is made in size_t so that a huge headerSize does not wrap in 32 bits.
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
    // 0 is BI_RGB, 3 is BI_BITFIELDS and 6 is BI_ALPHABITFIELDS; all three store plain pixels.
    if (compression != 0 && compression != 3 && compression != 6) {
        *error = "'" + path + "' is a compressed BMP, which this program does not read";
        return false;
    }
    const bool topDown = rawH < 0;
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    const int64_t h = topDown ? -int64_t(rawH) : rawH;
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) {
        *error = "'" + path + "' has an invalid BMP size";
        return false;
    }
    // Red, green, blue and alpha, in the order of the output bytes. These defaults stay in force
    // for BI_RGB, so the fourth byte of each pixel is taken as alpha.
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    if (compression != 0) {
        // The masks follow a 40-byte header, or sit inside a V4/V5 header.
        const bool hasAlphaMask = headerSize >= 56 || compression == 6;
        // The masks are four bytes each from offset 54: three end at 66, and a fourth for alpha
        // ends at 70.
        if (data.size() < size_t(hasAlphaMask ? 70 : 66)) {
            *error = "'" + path + "' has no BMP colour masks";
            return false;
        }
        for (int i = 0; i < 3; ++i) masks[i] = Get32(&data[54 + 4 * i]);
        masks[3] = hasAlphaMask ? Get32(&data[66]) : 0;
    }
    const size_t rowBytes = size_t(w) * 4;
    // Dividing the bytes available avoids overflow in a product, and the first test keeps the
    // subtraction from wrapping. A 10 x 5 image at offset 54 needs 5 rows of 40 bytes, so 254
    // bytes pass and 253 do not. Four-byte pixels need no row padding.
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
        // A bottom-up file holds its last row first: with h = 5, output row 0 comes from stored
        // row 4.
        const uint8_t* src = &data[offset + size_t(topDown ? y : h - 1 - y) * rowBytes];
        uint8_t* dst = &image->pixels[size_t(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const uint32_t px = Get32(src + 4 * x);
            for (int c = 0; c < 3; ++c) dst[4 * x + c] = Channel(px, masks[c], shift[c], bits[c]);
            // Without an alpha mask the image is opaque; Channel alone would return 0 and make it
            // invisible.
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

// Produces a 40-byte info header followed directly by bottom-up rows of blue, green, red, alpha,
// with no 14-byte file header in front.
WatermarkBitmap MakeWatermarkBitmap(const RgbaImage& image) {
    WatermarkBitmap bitmap;
    const size_t rowBytes = size_t(image.width) * 4;
    bitmap.bytes.resize(40 + rowBytes * image.height);
    const BITMAPINFOHEADER header = BitmapHeader(image.width, image.height, 32, 0, uint32_t(rowBytes * image.height));
    std::memcpy(bitmap.bytes.data(), &header, 40);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = &image.pixels[size_t(y) * rowBytes];
        // Turns the top-down source upside down: with 3 rows, row 0 is written two rows after the
        // header.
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

RgbImage Yv12ToRgb(const YV12Picture* picture, int matrix, int range) {
    ConstPlanePointers p = Planes(picture);
    RgbImage image(p.width, p.height);
    // libyuv's RAW is red, green, blue in memory: its RGB24 with the chroma swapped and the YVU constants.
    const bool full = range == QZX_RANGE_FULL;
    // Any matrix other than BT.709 and BT.2020 falls back to BT.601, and any range other than full
    // counts as limited.
    const libyuv::YuvConstants* constants =
        matrix == QZX_MATRIX_BT709    ? (full ? &libyuv::kYvuF709Constants : &libyuv::kYvuH709Constants)
        : matrix == QZX_MATRIX_BT2020 ? (full ? &libyuv::kYvuV2020Constants : &libyuv::kYvu2020Constants)
                                      : (full ? &libyuv::kYvuJPEGConstants : &libyuv::kYvuI601Constants);
    // The V plane goes where libyuv expects U and the other way round. Together with the YVU
    // constants this puts red first; changing only one of the two would give wrong colours.
    libyuv::I420ToRGB24Matrix(p.y, p.width, p.v, p.chromaWidth, p.u, p.chromaWidth, image.pixels.data(), p.width * 3,
                              constants, p.width, p.height);
    return image;
}

bool WritePng(FILE* file, const RgbImage& image, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since info is also null when png could not be created.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    // With no error handlers given, libpng reports a failure in the calls below by jumping back
    // here, so this must come before them. png and info are not changed after this point, so their
    // values still hold after the jump.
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
    // The file stays open and belongs to the caller, whose flush or close can still bring up a
    // write error.
    if (std::ferror(file)) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePngRgba(FILE* file, const RgbaImage& image, std::string* error) {
    png_image png;
    // libpng's simplified API expects a zeroed structure with the version filled in before the
    // first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The first 0 says the pixels are already 8-bit, and the second, a row stride of 0, means rows
    // without padding.
    if (!png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr)) {
        *error = png.message;
        return false;
    }
    return true;
}

namespace {

// Decodes a PNG held in memory; path names it in the messages.
bool DecodePng(const std::string& path, const std::vector<uint8_t>& data, RgbaImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
        *error = "cannot read '" + path + "' as PNG: " + png.message;
        return false;
    }
    if (int64_t(png.width) * png.height > kMaxPixels) {
        // A successful begin leaves libpng holding read state, so each early exit before the
        // finish call must free it.
        png_image_free(&png);
        *error = "'" + path + "' is too large";
        return false;
    }
    // Deflate packs at most 1032 bytes into one, and every row holds at least a
    // filter byte and one bit a pixel: a file too short for its claimed size
    // is refused before the image is allocated.
    const uint64_t leastRaw = uint64_t(png.height) * (1 + (uint64_t(png.width) + 7) / 8);
    if (uint64_t(data.size()) * 1032 < leastRaw) {
        png_image_free(&png);
        *error = "'" + path + "' is too short for the " + std::to_string(png.width) + "x" +
                 std::to_string(png.height) + " image its PNG header claims";
        return false;
    }
    // Set after the header is read, this makes libpng convert whatever the file holds to four
    // 8-bit channels, and PNG_IMAGE_SIZE below follows from it.
    png.format = PNG_FORMAT_RGBA;
    image->width = int(png.width);
    image->height = int(png.height);
    image->pixels.resize(PNG_IMAGE_SIZE(png));
    // On failure image already has its new size and may hold partial pixels, so callers must not
    // use it.
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = "cannot read '" + path + "' as PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// PNG stores its integers with the highest byte first, unlike the BMP fields read by Get32.
uint32_t GetBe32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The whole file, read once: the PNG or BMP header first, then no more than
// the image it announces can need, so an endless or huge file is refused
// before it fills memory.
bool ReadImageFile(FileReader& file, std::vector<uint8_t>* data, bool* isPng, std::string* error) {
    const std::string& path = file.path();
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature bytes stay in data, and later reads add to them, so offsets into data are
    // offsets into the file.
    if (!file.Read(8, data, error)) return false;
    *isPng = data->size() >= 8 && std::memcmp(data->data(), kPngSignature, 8) == 0;
    if (*isPng) {
        // The IHDR chunk comes first: its width and height bound the rest.
        if (!file.Read(25, data, error)) return false;
        if (data->size() < 24 || std::memcmp(data->data() + 12, "IHDR", 4) != 0) {
            *error = "cannot read '" + path + "' as PNG: its first chunk is not IHDR";
            return false;
        }
        const uint64_t w = GetBe32(data->data() + 16), h = GetBe32(data->data() + 20);
        // Two 32-bit factors cannot overflow the 64-bit product.
        if (w * h > uint64_t(kMaxPixels)) {
            *error = "'" + path + "' is too large";
            return false;
        }
        // Twice the rows of the widest pixels (16-bit RGBA) stored uncompressed, and room for metadata.
        const uint64_t limit = std::min(uint64_t(kMaxPixels) * 4 + 4096, 2 * h * (1 + 8 * w) + (uint64_t(16) << 20));
        return file.ReadRest(limit, data, error);
    }
    if (data->size() < 2 || (*data)[0] != 'B' || (*data)[1] != 'M') {
        *error = "'" + path + "' is neither a PNG nor a BMP file";
        return false;
    }
    if (!file.Read(54 - data->size(), data, error)) return false;
    if (data->size() < 54) return true;  // too short: the BMP reader says so
    const uint8_t* d = data->data();
    const uint64_t offset = Get32(d + 10), headerSize = Get32(d + 14);
    const int64_t w = int32_t(Get32(d + 18)), rawH = int32_t(Get32(d + 22));
    const int64_t h = rawH < 0 ? -rawH : rawH;
    // The header with its colour masks, then the rows from the pixel offset.
    uint64_t need = std::max<uint64_t>(std::min<uint64_t>(headerSize, 1 << 16) + 14, 70);
    // A 100 x 50 image at offset 54 raises need to 54 + 20000 = 20054. An invalid size leaves need
    // at the minimum, and LoadBmp then refuses the file.
    if (w > 0 && h > 0 && w * h <= kMaxPixels) need = std::max(need, offset + uint64_t(w) * 4 * uint64_t(h));
    if (need > uint64_t(kMaxPixels) * 4 + (uint64_t(1) << 20)) {
        *error = "'" + path + "' is too large";
        return false;
    }
    // data holds 54 bytes by now and need is at least 70, so the subtraction does not wrap.
    return file.Read(need - data->size(), data, error);
}

}  // namespace

// isPng is not consulted here: a BMP passes ReadImageFile and then fails in DecodePng with a
// message that it cannot be read as PNG.
bool ReadPng(const std::string& path, RgbaImage* image, std::string* error) {
    try {
        FileReader file;
        std::vector<uint8_t> data;
        bool isPng = false;
        if (!file.Open(path, FileKind::kAny, error) || !ReadImageFile(file, &data, &isPng, error)) return false;
        return DecodePng(path, data, image, error);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory to read '" + path + "'";
        return false;
    }
}

bool LoadWatermarkFile(const std::string& path, WatermarkBitmap* bitmap, std::string* error, FileKind kind) {
    try {
        FileReader file;
        if (!file.Open(path, kind, error)) return false;
        std::vector<uint8_t> data;
        bool isPng = false;
        if (!ReadImageFile(file, &data, &isPng, error)) return false;
        RgbaImage image;
        if (isPng ? !DecodePng(path, data, &image, error) : !LoadBmp(path, data, &image, error)) return false;
        // Assigning an empty vector gives the file's memory back, which clear() need not do,
        // before the bitmap copy is allocated.
        data = std::vector<uint8_t>();
        *bitmap = MakeWatermarkBitmap(image);
        return true;
    } catch (const std::bad_alloc&) {
        *error = "not enough memory to load '" + path + "'";
        return false;
    }
}

}  // namespace qzproc
