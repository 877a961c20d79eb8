// SPDX-License-Identifier: BSD-2-Clause
// Runs the built qzproc in a scratch directory and makes small inputs with
// the ffmpeg program.
#pragma once

#include <dirent.h>
#include <fcntl.h>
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

#include "media/generate.h"
#include "media/y4m.h"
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

// Runs qzproc with stdin and stdout on the given descriptors and stderr into a file.
inline pid_t Spawn(const std::vector<std::string>& args, int in, int out, const std::string& err) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>(QZPROC_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QZPROC_PATH, argv.data());
        _exit(127);
    }
    return pid;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer needs more address space than the tests' memory limits
#else
constexpr bool kSanitized = false;
#endif

// A case's text with {D} the scratch directory and {Q} qzproc's quoted path.
inline std::string Expand(std::string s, const std::string& dir) {
    for (size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir);
    for (size_t at; (at = s.find("{Q}")) != std::string::npos;) s.replace(at, 3, std::string("'") + QZPROC_PATH + "'");
    return s;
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
