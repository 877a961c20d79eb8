// SPDX-License-Identifier: BSD-2-Clause
// Output files that appear under their final name only when complete: the
// data goes to a temporary file in the same directory, renamed on Commit.
// A symbolic link is written through: the temporary file sits beside its
// target and replaces the target. A replaced file keeps its mode and, where
// permitted, its owner. Character devices and pipes (/dev/null, a FIFO) are
// written directly, like standard output.
#pragma once

#include <cstdio>
#include <string>

namespace qzproc {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for path ("-" is standard output, written
    // directly). False with *error set when it cannot be created.
    bool Open(const std::string& path, std::string* error);
    // Reserves a temporary name only, for writers that open files themselves.
    bool Reserve(const std::string& path, std::string* error);

    FILE* file() const { return file_; }
    // Where the data goes until Commit.
    const std::string& tempPath() const { return temp_; }
    const std::string& path() const { return path_; }
    bool isStdout() const { return isStdout_; }

    // Flushes, closes and renames to the final name.
    bool Commit(std::string* error);
    // Removes the temporary file; also done by the destructor.
    void Discard();

private:
    bool Create(const std::string& path, bool keepOpen, std::string* error);

    std::string path_;    // the user's name, used in every message
    std::string target_;  // what is replaced: path_, or the end of its symbolic links
    std::string temp_;
    FILE* file_ = nullptr;
    bool isStdout_ = false;
    bool direct_ = false;  // a device or a pipe, written in place
    bool done_ = false;
    int cleanup_ = -1;
};

// True for a path naming a character device or a pipe (written in place).
bool IsDeviceOrPipe(const std::string& path);
// "" when path may be an output, else the reason it cannot ("cannot write 'DIR': it is a directory").
std::string OutputRefusal(const std::string& path);

}  // namespace qzproc
