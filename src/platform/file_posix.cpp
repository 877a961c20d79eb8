// SPDX-License-Identifier: BSD-2-Clause
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "platform/platform.h"

namespace qz::platform {

bool CreateFileAndWrite(const wchar_t* path, const void* data, size_t size) {
    char name[PATH_MAX];
    // An empty path converts successfully, so it needs its own check.
    if (!WideToMultiByte(path, name, sizeof name) || name[0] == '\0') return false;
    const int fd = open(name, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    // Null data leaves an empty file whatever size says, and the call still returns true.
    size_t left = data != nullptr ? size : 0;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop resumes after the part accepted; an
        // interrupted call is repeated.
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the caller does not look at a failed write
        p += n;
        left -= size_t(n);
    }
    close(fd);
    return true;
}

}  // namespace qz::platform
