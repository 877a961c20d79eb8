// SPDX-License-Identifier: BSD-2-Clause
// Writes an embedded PNG resource out to a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QZ_DataProcess.h"

namespace qz {

// Bytes written: the fixed length of the picture the resource carries.
constexpr size_t kPngResourceBytes = 16088;

// Writes the first 16,088 bytes of the "PNG" resource name of module (null:
// the main program) to the file at path, created or replaced. 1 once the file
// was opened and written, 0 when the resource is missing or too short or the
// file cannot be created.
int WritePngResourceToFile(HMODULE module, const wchar_t* name, const wchar_t* path);

}  // namespace qz
