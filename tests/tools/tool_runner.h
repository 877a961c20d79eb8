// Runs the built qzproc in a scratch directory and makes small inputs with
// the ffmpeg program.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qztools {

struct RunResult {
    int status = -1;
    std::string out, err;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A fresh directory per test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/qzproc-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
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
};

// Runs a shell command line with stdout and stderr captured into files of dir.
inline RunResult RunShell(const ScratchDir& dir, const std::string& command) {
    const std::string out = dir / ".stdout", err = dir / ".stderr";
    const int rc = std::system(("{ " + command + "; } > '" + out + "' 2> '" + err + "' < /dev/null").c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadText(out);
    r.err = ReadText(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

inline RunResult RunQzproc(const ScratchDir& dir, const std::string& args) {
    return RunShell(dir, std::string("'") + QZPROC_PATH + "' " + args);
}

inline bool HaveFfmpeg() { return std::string(QZ_FFMPEG_PROGRAM).find('/') != std::string::npos; }

// Runs the ffmpeg program quietly; false when it failed.
inline bool Ffmpeg(const ScratchDir& dir, const std::string& args) {
    return RunShell(dir, std::string("'") + QZ_FFMPEG_PROGRAM + "' -nostdin -hide_banner -loglevel error -y " + args)
               .status == 0;
}

#define QZ_REQUIRE_FFMPEG() \
    if (!qztools::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg program is not installed"

}  // namespace qztools
