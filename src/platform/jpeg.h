// SPDX-License-Identifier: BSD-2-Clause
// The system's own JPEG encoder, for systems without the JPEG library that
// the snapshot module binds elsewhere (Windows: GDI+).
#pragma once

#include <cstdint>

namespace qz::platform {

// Loads the encoder on the first call and keeps it for the process; a failed
// load is not retried. True when it can be used.
bool JpegEncoderAvailable();

// Writes height rows of width pixels, 3 bytes each in blue, green, red order,
// stored bottom row first with stride bytes from one row to the next, as a
// JPEG file at path. True when the encoder reported success.
bool WriteJpegFile(const uint8_t* bottomUpBgr, int width, int height, int stride, const wchar_t* path);

}  // namespace qz::platform
