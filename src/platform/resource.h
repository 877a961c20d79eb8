// SPDX-License-Identifier: BSD-2-Clause
// Module resources by type and name, the way FindResource, LoadResource and
// LockResource present them. Entries come from QZRegisterResource.
#pragma once

#include <cstddef>

namespace qz::platform {

struct Resource {
    const void* data = nullptr;
    size_t size = 0;
};

// True when name carries an integer identifier (below 0x10000) instead of a
// pointer to a wide string.
bool IsIntResource(const wchar_t* name);

// Adds, replaces or (data null) removes an entry. False for a null type or name.
bool RegisterResource(void* module, const wchar_t* type, const wchar_t* name, const void* data, size_t size);

// The resource (type, name) of module; null module means the main program.
// False when there is none.
bool FindResource(void* module, const wchar_t* type, const wchar_t* name, Resource* out);

}  // namespace qz::platform
