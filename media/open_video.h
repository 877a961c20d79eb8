// SPDX-License-Identifier: BSD-2-Clause
// Picks the decoder for an input: the Y4M reader for YUV4MPEG2 files and
// standard input ("-"), FFmpeg for everything else.
#pragma once

#include <memory>
#include <string>

#include "media/video_source.h"

namespace qzproc {

// Null with *error set when the input cannot be opened.
std::unique_ptr<VideoSource> OpenVideoSource(const std::string& path, std::string* error);

}  // namespace qzproc
