// SPDX-License-Identifier: BSD-2-Clause
#include "media/open_video.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "media/ffmpeg_video.h"
#include "media/y4m.h"

namespace qzproc {

// Screens the path with stat so that a missing file, a directory or an empty regular file gets its
// own message, then builds one decoder. Testing "-" first keeps IsY4mFile from being called on
// standard input. A decoder that fails to open says so through ok(), and its error text is copied
// out before returning null destroys it.
std::unique_ptr<VideoSource> OpenVideoSource(const std::string& path, std::string* error) {
    if (path != "-") {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            *error = "cannot open '" + path + "': " + std::strerror(errno);
            return nullptr;
        }
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot open '" + path + "': it is a directory";
            return nullptr;
        }
        // Only regular files are judged by size, since a pipe or device can report zero and still
        // deliver data.
        if (S_ISREG(st.st_mode) && st.st_size == 0) {
            *error = "'" + path + "' is empty";
            return nullptr;
        }
    }
    if (path == "-" || IsY4mFile(path)) {
        auto y4m = std::make_unique<Y4mVideoDecoder>(path);
        if (!y4m->ok()) {
            *error = y4m->error();
            return nullptr;
        }
        return y4m;
    }
    auto ff = std::make_unique<FfmpegVideoDecoder>(path);
    if (!ff->ok()) {
        *error = ff->error();
        return nullptr;
    }
    return ff;
}

}  // namespace qzproc
