// SPDX-License-Identifier: BSD-2-Clause
// Whole files into memory, within a bound known before the bytes are read.
// qzproc reads whatever the user names (a FIFO, /dev/stdin, a process
// substitution) exactly once; the plugins take regular files only, opened
// without blocking, so a FIFO or a device named by a setting cannot stall
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzproc {

// The largest "Y41A" file taken: the resource of a 16384 x 16384 picture, the
// largest picture the hosts pass to the library.
constexpr int64_t kMaxResourceSide = 16384;
constexpr uint64_t kMaxResourceBytes =
    54 + 2 * uint64_t(kMaxResourceSide) * kMaxResourceSide + 2 * uint64_t(kMaxResourceSide / 2) * (kMaxResourceSide / 2);

enum class FileKind { kAny, kRegularOnly };

class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // kRegularOnly opens with O_NONBLOCK and refuses what is not a regular file.
    bool Open(const std::string& path, FileKind kind, std::string* error);
    // Appends up to n more bytes to out, fewer at the end of the file.
    bool Read(uint64_t n, std::vector<uint8_t>* out, std::string* error);
    // Appends the rest of the file; fails with "is too large" once out would
    // pass limit bytes (a regular file's size is checked before reading).
    bool ReadRest(uint64_t limit, std::vector<uint8_t>* out, std::string* error);
    // The size of a regular file, -1 for a pipe or a device.
    int64_t size() const { return size_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    int64_t size_ = -1;
    std::string path_;
};

// Reads a "Y41A" watermark file: its 54-byte prefix, then only the planes its
// header announces when that header is one of a usable size (the rest of a
// longer file is never read). A file too short or with another header comes
// back as it is for CheckResource to name. Allocation failure is an error.
bool ReadResourceFile(const std::string& path, FileKind kind, std::vector<uint8_t>* bytes, std::string* error);
// "" for a usable "Y41A" watermark, else what is wrong with it.
std::string CheckResource(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qzproc
