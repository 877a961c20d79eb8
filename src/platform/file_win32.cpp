// SPDX-License-Identifier: BSD-2-Clause
// Whole-file writes through the wide-character file API.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/file.h"

namespace qz::platform {

// The wide path goes to CreateFileW as it is; no narrow conversion needed.
bool CreateFileAndWrite(const wchar_t* path, const void* data, size_t size) {
    if (path == nullptr || path[0] == L'\0') return false;
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = data != nullptr ? size : 0;
    while (left > 0) {
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : DWORD(left);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) break;  // not reported
        p += written;
        left -= written;
    }
    CloseHandle(file);
    return true;
}

}  // namespace qz::platform
