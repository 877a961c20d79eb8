// SPDX-License-Identifier: BSD-2-Clause
// JPEG files through TurboJPEG, loaded at run time so that the library works
// (BMP only) where TurboJPEG is not installed.
#include "snapshot/jpeg_library.h"

#if defined(_WIN32)
// Windows has no TurboJPEG: the system's encoder writes the files.
#include "platform/jpeg.h"

namespace qz {

// The binding only tells that the encoder loaded; its TurboJPEG entries stay null.
const JpegLibrary* GetJpegLibrary() {
    static const JpegLibrary binding{};
    return platform::JpegEncoderAvailable() ? &binding : nullptr;
}

int32_t WriteJpeg(const DibImage& image, const wchar_t* path, int32_t /*unused*/) {
    if (image.bits() == nullptr || image.BitCount() != 24 || image.Width() <= 0 || image.Height() <= 0) return 0;
    return platform::WriteJpegFile(image.bits(), image.Width(), image.Height(), image.stride(), path) ? 1 : 0;
}

// No decoder here; nothing in the library reads JPEG files.
int32_t ReadJpeg(const uint8_t* /*data*/, size_t /*size*/, DibImage* /*image*/) { return 0; }

void SetJpegLibraryNameForTesting(const char* /*name*/) {}

}  // namespace qz

#else  // TurboJPEG

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace qz {
namespace {

// Values of the TurboJPEG API.
constexpr int kPixelFormatBgr = 1;  // TJPF_BGR
constexpr int kSubsampling420 = 2;  // TJSAMP_420
constexpr int kFlagBottomUp = 2;    // TJFLAG_BOTTOMUP
constexpr int kQuality = 75;

const char*& LibraryName() {
    static const char* name = "libturbojpeg.so.0";
    return name;
}

template <typename Fn>
bool Resolve(void* module, const char* symbol, Fn* fn) {
    *fn = reinterpret_cast<Fn>(platform::GetProcAddress(module, symbol));
    return *fn != nullptr;
}

// A module lacking any entry point is released and counts as not loaded.
JpegLibrary LoadBinding(const char* name) {
    JpegLibrary lib;
    lib.module = platform::LoadLibrary(name);
    if (lib.module == nullptr) return lib;
    const bool complete = Resolve(lib.module, "tjInitCompress", &lib.initCompress) &&
                          Resolve(lib.module, "tjInitDecompress", &lib.initDecompress) &&
                          Resolve(lib.module, "tjCompress2", &lib.compress) &&
                          Resolve(lib.module, "tjDecompressHeader3", &lib.decompressHeader) &&
                          Resolve(lib.module, "tjDecompress2", &lib.decompress) &&
                          Resolve(lib.module, "tjDestroy", &lib.destroy) && Resolve(lib.module, "tjFree", &lib.free);
    if (!complete) {
        platform::FreeLibrary(lib.module);
        lib = JpegLibrary{};
    }
    return lib;
}

// A TurboJPEG instance, destroyed with the scope.
class TjInstance {
public:
    TjInstance(const JpegLibrary& lib, TjHandle handle) : lib_(lib), handle_(handle) {}
    ~TjInstance() {
        if (handle_ != nullptr) lib_.destroy(handle_);
    }
    TjInstance(const TjInstance&) = delete;
    TjInstance& operator=(const TjInstance&) = delete;
    TjHandle get() const { return handle_; }

private:
    const JpegLibrary& lib_;
    TjHandle handle_;
};

// The encoder's output buffer, freed with the scope.
class TjBuffer {
public:
    explicit TjBuffer(const JpegLibrary& lib) : lib_(lib) {}
    ~TjBuffer() { lib_.free(data); }
    TjBuffer(const TjBuffer&) = delete;
    TjBuffer& operator=(const TjBuffer&) = delete;
    unsigned char* data = nullptr;
    unsigned long size = 0;

private:
    const JpegLibrary& lib_;
};

bool WriteFile(const char* path, const unsigned char* data, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

void SetJpegLibraryNameForTesting(const char* name) { LibraryName() = name; }

const JpegLibrary* GetJpegLibrary() {
    // Loaded once; a failure is not retried. The module is released at exit.
    static JpegLibrary binding = LoadBinding(LibraryName());
    static const int registered = std::atexit([] { platform::FreeLibrary(binding.module); });
    (void)registered;
    return binding.module != nullptr ? &binding : nullptr;
}

int32_t WriteJpeg(const DibImage& image, const wchar_t* path, int32_t /*unused*/) {
    const JpegLibrary* lib = GetJpegLibrary();
    if (lib == nullptr) return 0;
    // Only a non-empty 24-bit image matches the rows handed to the encoder.
    if (image.bits() == nullptr || image.BitCount() != 24 || image.Width() <= 0 || image.Height() <= 0) return 0;
    std::vector<char> narrow(platform::NarrowPathCapacity());
    if (!platform::WideToMultiByte(path, narrow.data(), narrow.size())) return 0;

    TjInstance encoder(*lib, lib->initCompress());
    if (encoder.get() == nullptr) return 0;
    TjBuffer jpeg(*lib);
    if (lib->compress(encoder.get(), image.bits(), image.Width(), image.stride(), image.Height(), kPixelFormatBgr,
                      &jpeg.data, &jpeg.size, kSubsampling420, kQuality, kFlagBottomUp) != 0 ||
        jpeg.data == nullptr)
        return 0;
    return WriteFile(narrow.data(), jpeg.data, jpeg.size) ? 1 : 0;
}

int32_t ReadJpeg(const uint8_t* data, size_t size, DibImage* image) {
    if (data == nullptr || size == 0 || size > ULONG_MAX || image == nullptr) return 0;
    const JpegLibrary* lib = GetJpegLibrary();
    if (lib == nullptr) return 0;
    TjInstance decoder(*lib, lib->initDecompress());
    if (decoder.get() == nullptr) return 0;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (lib->decompressHeader(decoder.get(), data, (unsigned long)size, &width, &height, &subsampling,
                              &colourspace) != 0)
        return 0;
    if (width <= 0 || height <= 0 || !image->Create(width, height, 24)) return 0;
    return lib->decompress(decoder.get(), data, (unsigned long)size, image->bits(), width, image->stride(), height,
                           kPixelFormatBgr, kFlagBottomUp) == 0
               ? 1
               : 0;
}

}  // namespace qz

#endif  // TurboJPEG
