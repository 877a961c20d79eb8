// SPDX-License-Identifier: BSD-2-Clause
#include "media/watermark_file.h"

#include "media/file_read.h"
#include "media/image.h"

namespace qzhost {

// Loads image and resource watermarks into shared, read-only records that hold the path, the
// content and any error text. The readers never return null, so a caller has to look at the
// record's error to learn of a failure. The two setters store a null record only for an empty
// path.
std::shared_ptr<const WatermarkFile> ReadImageWatermark(const std::string& path) {
    auto file = std::make_shared<WatermarkFile>();
    file->path = path;
    qzproc::LoadWatermarkFile(path, &file->image, &file->error, qzproc::FileKind::kRegularOnly);
    return file;
}

std::shared_ptr<const WatermarkFile> ReadResourceWatermark(const std::string& path) {
    auto file = std::make_shared<WatermarkFile>();
    file->path = path;
    if (qzproc::ReadResourceFile(path, qzproc::FileKind::kRegularOnly, &file->resource, &file->error)) {
        file->error = qzproc::CheckResource(path, file->resource);
        // Bytes that fail the check are dropped, their memory included, so the record keeps the
        // error alone.
        if (!file->error.empty()) file->resource = std::vector<uint8_t>();
    }
    return file;
}

std::shared_ptr<const WatermarkFile> ReadWatermarkFile(const std::string& path, WatermarkKind kind) {
    return kind == WatermarkKind::kResource ? ReadResourceWatermark(path) : ReadImageWatermark(path);
}

void SetWatermark(Settings* s, const std::string& path) {
    s->watermark = path;
    s->watermarkFile = path.empty() ? nullptr : ReadImageWatermark(path);
}

void SetResourceWatermark(Settings* s, const std::string& path) {
    s->resourceWatermark = path;
    s->resourceFile = path.empty() ? nullptr : ReadResourceWatermark(path);
}

}  // namespace qzhost
