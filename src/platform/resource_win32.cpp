// SPDX-License-Identifier: BSD-2-Clause
// Module resources through the system's resource section.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#undef FindResource

#include <cstdint>

#include "platform/resource.h"

namespace qz::platform {

bool IsIntResource(const wchar_t* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// A module's resources are fixed when it is linked; nothing is registered here.
bool RegisterResource(void* /*module*/, const wchar_t* /*type*/, const wchar_t* /*name*/, const void* /*data*/,
                      size_t /*size*/) {
    return false;
}

bool FindResource(void* module, const wchar_t* type, const wchar_t* name, Resource* out) {
    if (type == nullptr || name == nullptr || out == nullptr) return false;
    HMODULE m = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(m, name, type);
    if (info == nullptr) return false;
    HGLOBAL loaded = LoadResource(m, info);
    if (loaded == nullptr) return false;
    const void* data = LockResource(loaded);
    if (data == nullptr) return false;
    out->data = data;
    out->size = SizeofResource(m, info);
    return true;
}

}  // namespace qz::platform
