// SPDX-License-Identifier: BSD-2-Clause
// Win32 implementation of the platform layer.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// The layer's own names, not the system's A/W macros.
#undef GetModuleFileName
#undef LoadLibrary

#include <climits>
#include <cstring>

#include "platform/platform.h"

namespace qz::platform {

namespace {
// Any function of this module identifies it to GetModuleHandleExW.
void ModuleAnchor() {}
}  // namespace

void GetModuleFileName(void* moduleHandle, wchar_t* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    buffer[0] = L'\0';
    HMODULE module = static_cast<HMODULE>(moduleHandle);
    if (module == nullptr &&
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleAnchor), &module))
        return;
    const DWORD size = capacity > MAXDWORD ? MAXDWORD : DWORD(capacity);
    const DWORD n = GetModuleFileNameW(module, buffer, size);
    // Older systems do not terminate a truncated path.
    buffer[n < size ? n : size - 1] = L'\0';
}

void* LoadLibrary(const char* name) { return name != nullptr ? static_cast<void*>(LoadLibraryA(name)) : nullptr; }

void* GetProcAddress(void* library, const char* symbol) {
    if (library == nullptr || symbol == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

void FreeLibrary(void* library) {
    if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

// The ANSI code page, terminator included. A character the code page lacks
// fails the conversion rather than becoming '?' or a look-alike, which would
// name another file.
size_t NarrowPathCapacity() { return 1024; }

int UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    int n = 0;
    for (; process != 0; process &= process - 1) ++n;
    return n;
}

void AtFork(void (*)(), void (*)(), void (*)()) {}

bool WideToMultiByte(const wchar_t* path, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return false;
    std::memset(out, 0, capacity);
    if (path == nullptr) return false;
    const int size = capacity > size_t(INT_MAX) ? INT_MAX : int(capacity);
    const bool utf8 = GetACP() == CP_UTF8;  // takes neither flag nor default-char report
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, path, -1, out, size, nullptr,
                                      utf8 ? nullptr : &usedDefault);
    if (n <= 0 || usedDefault) {
        std::memset(out, 0, capacity);
        return false;
    }
    return true;
}

}  // namespace qz::platform
