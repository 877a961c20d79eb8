// SPDX-License-Identifier: BSD-2-Clause
// JPEG files through GDI+, which every Windows has. gdiplus.dll is loaded on
// the first JPEG capture, so that the library imports nothing beyond kernel32.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/jpeg.h"

namespace qz::platform {
namespace {

// The GDI+ flat API, declared from its documentation.
struct StartupInput {
    UINT32 version;
    void* debugEventCallback;
    BOOL suppressBackgroundThread;
    BOOL suppressExternalCodecs;
};
struct StartupOutput {
    void* notificationHook;
    void* notificationUnhook;
};
struct EncoderParameter {
    GUID guid;
    ULONG numberOfValues;
    ULONG type;
    void* value;
};
struct EncoderParameters {
    UINT count;
    EncoderParameter parameter[1];
};
using StartupFn = int(WINAPI*)(ULONG_PTR* token, const StartupInput* input, StartupOutput* output);
using CreateBitmapFn = int(WINAPI*)(INT width, INT height, INT stride, INT format, BYTE* scan0, void** bitmap);
using SaveFn = int(WINAPI*)(void* image, const WCHAR* file, const CLSID* encoder, const EncoderParameters* params);
using DisposeFn = int(WINAPI*)(void* image);

constexpr int kOk = 0;
constexpr INT kPixelFormat24bppRGB = 0x00021808;  // bytes blue, green, red
constexpr ULONG kValueTypeLong = 4;
constexpr ULONG kQuality = 75;  // the quality of the other systems' encoder
const CLSID kJpegEncoder = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

struct Gdiplus {
    HMODULE module = nullptr;
    CreateBitmapFn createBitmap = nullptr;
    SaveFn save = nullptr;
    DisposeFn dispose = nullptr;
};

template <typename Fn>
bool Resolve(HMODULE module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return *fn != nullptr;
}

// GDI+ stays started and loaded until the process ends: shutting it down from
// an exit handler would run inside the loader lock, which GDI+ forbids.
Gdiplus Load() {
    Gdiplus g;
    HMODULE module = LoadLibraryW(L"gdiplus.dll");
    if (module == nullptr) return g;
    StartupFn startup = nullptr;
    ULONG_PTR token = 0;
    // No background thread: the library starts none of its own.
    const StartupInput input = {1, nullptr, TRUE, FALSE};
    StartupOutput output = {};
    if (!Resolve(module, "GdiplusStartup", &startup) || !Resolve(module, "GdipCreateBitmapFromScan0", &g.createBitmap) ||
        !Resolve(module, "GdipSaveImageToFile", &g.save) || !Resolve(module, "GdipDisposeImage", &g.dispose) ||
        startup(&token, &input, &output) != kOk) {
        FreeLibrary(module);
        return Gdiplus{};
    }
    g.module = module;
    return g;
}

const Gdiplus& TheGdiplus() {
    static const Gdiplus g = Load();
    return g;
}

}  // namespace

bool JpegEncoderAvailable() { return TheGdiplus().module != nullptr; }

bool WriteJpegFile(const uint8_t* bottomUpBgr, int width, int height, int stride, const wchar_t* path) {
    const Gdiplus& g = TheGdiplus();
    if (g.module == nullptr || bottomUpBgr == nullptr || path == nullptr || width <= 0 || height <= 0 ||
        stride < 3 * width)
        return false;
    // A negative stride from the last row in memory reads bottom-up rows top first.
    BYTE* top = const_cast<BYTE*>(bottomUpBgr) + ptrdiff_t(height - 1) * stride;
    void* bitmap = nullptr;
    if (g.createBitmap(width, height, -stride, kPixelFormat24bppRGB, top, &bitmap) != kOk || bitmap == nullptr)
        return false;
    ULONG quality = kQuality;
    const EncoderParameters params = {1, {{kEncoderQuality, 1, kValueTypeLong, &quality}}};
    const bool written = g.save(bitmap, path, &kJpegEncoder, &params) == kOk;
    g.dispose(bitmap);
    return written;
}

}  // namespace qz::platform
