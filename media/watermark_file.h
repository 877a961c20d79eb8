// SPDX-License-Identifier: BSD-2-Clause
// Watermark files for the hosts: read once, regular files only, opened
// without blocking and bounded before reading.
#pragma once

#include <memory>
#include <string>

#include "host_settings.h"
#include "watermark_image.h"

namespace qzhost {

// What cannot be read (a FIFO, a device, too large, out of memory) comes back
// with its error.
std::shared_ptr<const WatermarkFile> ReadImageWatermark(const std::string& path);
std::shared_ptr<const WatermarkFile> ReadResourceWatermark(const std::string& path);
// Either, by kind: the reader a HostProcess takes.
std::shared_ptr<const WatermarkFile> ReadWatermarkFile(const std::string& path, WatermarkKind kind);

// Set a watermark path and read its file now (an empty path: none).
void SetWatermark(Settings* s, const std::string& path);
void SetResourceWatermark(Settings* s, const std::string& path);

}  // namespace qzhost
