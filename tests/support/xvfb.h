// SPDX-License-Identifier: BSD-2-Clause
// An X server of its own for the window tests of the plugins.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace qztest {

// An X server of its own on a free display, gone with the object.
class Xvfb {
public:
    // Another test's server may take the display Xvfb picked at the same
    // moment; a server that could not start is replaced by a new one.
    Xvfb() {
        for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) Start();
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    void Start() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        const ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n > 0) {
            display_ = ":" + std::string(buf, size_t(n - (buf[n - 1] == '\n' ? 1 : 0)));
        } else if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace qztest
