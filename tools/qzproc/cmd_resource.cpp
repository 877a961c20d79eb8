// SPDX-License-Identifier: BSD-2-Clause
// qzproc resource: a watermark image as a "Y41A" resource file.
#include <cstdio>

#include "media/generate.h"
#include "media/image.h"
#include "media/output_file.h"
#include "qzproc/cli.h"
#include "qzproc/commands.h"

namespace qzproc {

namespace {

// Turns a watermark image into the bytes of a "Y41A" file and writes them out. The loader delivers
// a bottom-up bitmap with its header in front, while MakeY41A is given top-down RGBA, so the
// pixels are reordered in between. The output is committed last, after every byte was accepted.
const char kHelp[] =
    "Usage: qzproc resource IMAGE -o OUT.y41a\n"
    "\n"
    "Converts IMAGE (a PNG, or a 32-bit BMP with alpha) into a \"Y41A\" watermark\n"
    "file for qzproc video --resource-watermark: a 54-byte prefix holding a\n"
    "BITMAPINFOHEADER at offset 14, then the Y, V, U and alpha planes.\n";

}  // namespace

int ResourceCommand(int argc, char** argv) {
    ArgReader args(argc, argv, 2);
    std::string input, output;
    while (!args.done()) {
        if (TakePositional(args, &input, "input")) continue;
        const std::string opt = args.Take();
        if (opt == "-h" || opt == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        } else if (opt == "-o" || opt == "--output") {
            output = args.Value(opt);
        } else {
            UsageError("unknown option '" + opt + "' for qzproc resource (see qzproc resource --help)");
        }
    }
    if (input.empty() || output.empty()) UsageError("qzproc resource needs IMAGE and -o OUT.y41a");
    std::string error;
    WatermarkBitmap bitmap;
    if (!LoadWatermarkFile(input, &bitmap, &error)) RuntimeError(error);
    if (bitmap.width() < 2 || bitmap.height() < 2) RuntimeError("'" + input + "' is too small for a watermark");
    // Back from the bottom-up bitmap to top-down RGBA.
    RgbaImage image;
    image.width = bitmap.width();
    image.height = bitmap.height();
    // The cast makes the product size_t from the start, so large images do not overflow int.
    image.pixels.resize(size_t(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Skips the 40-byte header and mirrors the row. In a 4x3 image, pixel x=1 of the top
            // row (y=0) is read from stored row 2, at 40 + (2*4 + 1)*4 = 76.
            const uint8_t* s = &bitmap.bytes[40 + (size_t(image.height - 1 - y) * image.width + x) * 4];
            uint8_t* d = &image.pixels[(size_t(y) * image.width + x) * 4];
            // Stored pixels are blue, green, red, alpha; swapping bytes 0 and 2 gives RGBA, and
            // alpha keeps its place.
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    const std::vector<uint8_t> bytes = MakeY41A(image);
    OutputFile out;
    if (!out.Open(output, &error)) RuntimeError(error);
    // A short write stops the command here, before Commit.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size())
        WriteError(output);
    if (!out.Commit(&error)) RuntimeError(error);
    return kExitOk;
}

}  // namespace qzproc
