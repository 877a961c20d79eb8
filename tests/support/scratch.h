// SPDX-License-Identifier: BSD-2-Clause
// What the tests that run programs share: a scratch directory, whole files,
// and shell commands with their output captured.
#pragma once

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qztest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command with no input; its exit status (-1 when it did not
// exit), its standard output and error together in log when asked.
inline int Shell(const std::string& command, std::string* log = nullptr) {
    char name[] = "/tmp/qztest-shell-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    const int rc = std::system(("{ " + command + "; } > '" + name + "' 2>&1 < /dev/null").c_str());
    if (log != nullptr) *log = ReadFile(name);
    unlink(name);
    return rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A fresh directory, removed with everything in it when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "qztest") {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        path_ = made ? made : "/tmp";
        owned_ = made != nullptr;
    }
    ~ScratchDir() {
        if (owned_) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // Names in the directory, to catch temporary files left behind.
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

private:
    std::string path_;
    bool owned_ = false;
};

}  // namespace qztest
