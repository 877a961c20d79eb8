// SPDX-License-Identifier: BSD-2-Clause
// The process-wide binding to the TurboJPEG shared library, loaded on first
// use and kept until the process exits, and the JPEG writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "snapshot/dib_image.h"

namespace qz {

// The few TurboJPEG entry points used, declared from its documented C API.
using TjHandle = void*;
using TjInitFn = TjHandle (*)();
using TjCompress2Fn = int (*)(TjHandle handle, const unsigned char* src, int width, int pitch, int height,
                              int pixelFormat, unsigned char** jpeg, unsigned long* jpegSize, int subsampling,
                              int quality, int flags);
using TjDecompressHeader3Fn = int (*)(TjHandle handle, const unsigned char* jpeg, unsigned long jpegSize,
                                      int* width, int* height, int* subsampling, int* colourspace);
using TjDecompress2Fn = int (*)(TjHandle handle, const unsigned char* jpeg, unsigned long jpegSize,
                                unsigned char* dst, int width, int pitch, int height, int pixelFormat, int flags);
using TjDestroyFn = int (*)(TjHandle handle);
using TjFreeFn = void (*)(unsigned char* buffer);

struct JpegLibrary {
    void* module = nullptr;
    TjInitFn initCompress = nullptr;
    TjInitFn initDecompress = nullptr;
    TjCompress2Fn compress = nullptr;
    TjDecompressHeader3Fn decompressHeader = nullptr;
    TjDecompress2Fn decompress = nullptr;
    TjDestroyFn destroy = nullptr;
    TjFreeFn free = nullptr;
};

// The binding, or null when the library could not be loaded; the first call
// decides for the life of the process.
const JpegLibrary* GetJpegLibrary();

// Writes a 24-bit image as a JPEG file; 1 when the whole file was written.
// The third argument is unused (callers pass 0).
int32_t WriteJpeg(const DibImage& image, const wchar_t* path, int32_t unused);

// Decodes JPEG data into a 24-bit bottom-up image; 1 on success.
int32_t ReadJpeg(const uint8_t* data, size_t size, DibImage* image);

// The library file name to load, for tests; effective only before the first
// GetJpegLibrary. The string must outlive that call.
void SetJpegLibraryNameForTesting(const char* name);

}  // namespace qz
