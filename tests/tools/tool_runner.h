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

#include "io/generate.h"
#include "io/y4m.h"
#include "support/scratch.h"

namespace qztools {

struct RunResult {
    int status = -1;
    std::string out, err;
};

inline bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A fresh directory per test, removed afterwards.
class ScratchDir : public qztest::ScratchDir {
public:
    ScratchDir() : qztest::ScratchDir("qzproc-test") {}
};

// Runs a shell command line with stdout and stderr captured into files of dir.
inline RunResult RunShell(const ScratchDir& dir, const std::string& command) {
    const std::string out = dir / ".stdout", err = dir / ".stderr";
    const int rc = std::system(("{ " + command + "; } > '" + out + "' 2> '" + err + "' < /dev/null").c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = qztest::ReadFile(out);
    r.err = qztest::ReadFile(err);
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

// A 64x48 pattern clip of the given frames, written without FFmpeg.
inline void WriteClip(const std::string& path, int frames) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    qzproc::PatternDecoder pattern(64, 48, frames);
    qzproc::Y4mWriter writer(f, 64, 48, 25, 1);
    while (pattern.Next()) writer.WriteFrame(pattern.GetFrame());
    std::fclose(f);
}

inline void WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace qztools
