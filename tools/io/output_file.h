// Output files that appear under their final name only when complete: the
// data goes to a temporary file in the same directory, renamed on Commit.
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

    std::string path_, temp_;
    FILE* file_ = nullptr;
    bool isStdout_ = false;
    bool done_ = false;
};

}  // namespace qzproc
