// SPDX-License-Identifier: BSD-2-Clause
// Whole-file writes for operations that take a wide path.
#pragma once

#include <cstddef>

namespace qz::platform {

// Creates or truncates the file at path (a wide string, converted with
// WideToMultiByte), writes size bytes and closes it. False when the file
// could not be opened; the write's own outcome is not reported.
bool CreateFileAndWrite(const wchar_t* path, const void* data, size_t size);

}  // namespace qz::platform
