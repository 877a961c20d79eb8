// SPDX-License-Identifier: BSD-2-Clause
#include "media/file_read.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qzproc {

namespace {

// Loads files into byte vectors through a descriptor that Open examines with fstat and the
// destructor closes. Open must succeed before Read or ReadRest; both append, so bytes already in
// the vector count towards ReadRest's limit. ReadResourceFile reads a header, sizes its second
// read from it and leaves CheckResource to judge the result: true from the former does not mean
// usable bytes.
int32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Chroma sides round up, so 3x3 gives 54 + 18 + 2 * 2 * 2 = 80 bytes. The 64-bit parameters keep
// the products from overflowing int.
int64_t ResourceSize(int64_t w, int64_t h) { return 54 + 2 * w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2); }

std::string TooLarge(const std::string& path) { return "'" + path + "' is too large"; }

}  // namespace

FileReader::~FileReader() {
    // Also covers an Open that failed after open() succeeded, as for a directory.
    if (fd_ >= 0) close(fd_);
}

bool FileReader::Open(const std::string& path, FileKind kind, std::string* error) {
    path_ = path;
    // Opening a FIFO for reading normally waits for a writer; with O_NONBLOCK it returns at once,
    // and the fstat check below can refuse it.
    const int flags = O_RDONLY | O_CLOEXEC | (kind == FileKind::kRegularOnly ? O_NONBLOCK : 0);
    do {
        fd_ = open(path.c_str(), flags);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = "cannot read '" + path + "': it is a directory";
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        size_ = int64_t(st.st_size);
    } else if (kind == FileKind::kRegularOnly) {
        // A FIFO would block the reader until a writer comes, a device may never end.
        *error = "cannot read '" + path + "': it is not a regular file";
        return false;
    }
    return true;
}

bool FileReader::Read(uint64_t n, std::vector<uint8_t>* out, std::string* error) {
    uint8_t chunk[65536];
    while (n > 0) {
        const size_t want = n < sizeof chunk ? size_t(n) : sizeof chunk;
        const ssize_t got = read(fd_, chunk, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = "cannot read '" + path_ + "': " + std::strerror(errno);
            return false;
        }
        // End of file is not an error: callers compare the size of out with what they need.
        if (got == 0) break;
        out->insert(out->end(), chunk, chunk + got);
        n -= uint64_t(got);
    }
    return true;
}

bool FileReader::ReadRest(uint64_t limit, std::vector<uint8_t>* out, std::string* error) {
    if (size_ >= 0) {
        if (uint64_t(size_) > limit) {
            *error = TooLarge(path_);
            return false;
        }
        out->reserve(size_t(size_));
    }
    // One byte past the limit tells a file that grew, or a stream, from one that fits.
    if (out->size() > limit || !Read(limit - out->size() + 1, out, error) || out->size() > limit) {
        // Only an overrun sets this message; a failed Read keeps its own. With limit 10 and 4
        // bytes held, 7 are requested, and getting all 7 makes 11, which fails.
        if (out->size() > limit) *error = TooLarge(path_);
        return false;
    }
    return true;
}

bool ReadResourceFile(const std::string& path, FileKind kind, std::vector<uint8_t>* bytes, std::string* error) {
    try {
        bytes->clear();
        FileReader file;
        if (!file.Open(path, kind, error)) return false;
        // A pipe's size of -1 would become huge as unsigned, hence the sign test first.
        if (file.size() > 0 && uint64_t(file.size()) > kMaxResourceBytes) {
            *error = "'" + path + "' is too large for a Y41A watermark (" + std::to_string(file.size()) +
                     " bytes; a 16384x16384 one has " + std::to_string(kMaxResourceBytes) + ")";
            return false;
        }
        if (!file.Read(54, bytes, error)) return false;
        if (bytes->size() < 54 || Get32(*bytes, 14) != 40) return true;
        const int64_t w = Get32(*bytes, 18), h = Get32(*bytes, 22);
        // Returning here keeps an unchecked header from setting the read length.
        if (w < 1 || h < 1 || w > kMaxResourceSide || h > kMaxResourceSide) return true;
        // The prefix is already in bytes: a 4x2 header gives 74 - 54 = 20 more.
        return file.Read(uint64_t(ResourceSize(w, h)) - 54, bytes, error);
    } catch (const std::bad_alloc&) {
        // Drops a partial read so that it cannot pass for a result.
        bytes->clear();
        *error = "not enough memory to read '" + path + "'";
        return false;
    }
}

std::string CheckResource(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 54 || Get32(bytes, 14) != 40)
        return "'" + path + "' is not a Y41A watermark (no 40-byte header at offset 14)";
    const int64_t w = Get32(bytes, 18), h = Get32(bytes, 22);
    // The sides are signed, so negative ones are caught here too. A side of 1 is read in full
    // above but refused here.
    if (w < 2 || h < 2 || w > kMaxResourceSide || h > kMaxResourceSide)
        return "'" + path + "' is not a usable Y41A watermark: its size is " + std::to_string(w) + "x" +
               std::to_string(h);
    const int64_t need = ResourceSize(w, h);
    // Extra bytes are accepted; for 3x3, 79 bytes fail and 80 pass.
    if (int64_t(bytes.size()) < need)
        return "'" + path + "' is shorter than its Y41A header says (" + std::to_string(bytes.size()) + " of " +
               std::to_string(need) + " bytes)";
    return std::string();
}

}  // namespace qzproc
