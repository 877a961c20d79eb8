// Small helpers around FFmpeg's C API.
#pragma once

#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace qzproc {

inline std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace qzproc
