// SPDX-License-Identifier: BSD-2-Clause
#include "media/cleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace qzproc {

namespace {

// A fixed table, so the handler reads only memory that never moves. Jobs on
// threads of one process register at once: an entry is claimed atomically
// (kClaimed while its path is written) and the handler reads kUsed ones only.
constexpr int kEntries = 32;
constexpr int kFree = 0, kClaimed = 1, kUsed = 2;
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the entries' state");
struct Entry {
    char path[PATH_MAX];
    bool directory;
    std::atomic<int> used;
};
Entry g_entries[kEntries];

// Every signal whose default action ends the program and that a user or a
// timer may send.
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGQUIT};

// Set once data has gone straight to standard output, a device or a pipe:
// that much was written and cannot be taken back.
volatile std::sig_atomic_t g_directWritten = 0;

const char* SignalName(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGUSR1: return "SIGUSR1";
        case SIGUSR2: return "SIGUSR2";
        case SIGALRM: return "SIGALRM";
        case SIGVTALRM: return "SIGVTALRM";
        case SIGPROF: return "SIGPROF";
        case SIGQUIT: return "SIGQUIT";
        default: return "a signal";
    }
}

void Say(const char* text) {
    const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

extern "C" void OnSignal(int sig) {
    // Files first, then the directories that held them.
    for (int pass = 0; pass < 2; ++pass)
        for (Entry& e : g_entries)
            if (e.used.load() == kUsed && e.directory == (pass == 1)) {
                if (e.directory) rmdir(e.path);
                else unlink(e.path);
            }
    const char* written = g_directWritten ? "; what went to the output so far is cut short\n"
                                          : "; nothing was written\n";
    if (sig == SIGPIPE) {
        Say("qzproc: interrupted by SIGPIPE: the reader of the output went away\n");
    } else if (sig == SIGXFSZ) {
        Say("qzproc: interrupted by SIGXFSZ: the file size limit was reached");
        Say(written);
    } else {
        Say("qzproc: interrupted by ");
        Say(SignalName(sig));
        Say(written);
    }
    // SIGXFSZ's and SIGQUIT's own ends would dump core: they end with 128 + their number instead.
    if (sig != SIGXFSZ && sig != SIGQUIT) {
        std::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        raise(sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
    _exit(128 + sig);
}

}  // namespace

int RemoveOnSignal(const std::string& path, bool directory) {
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kEntries; ++i) {
        Entry& e = g_entries[i];
        int expected = kFree;
        if (!e.used.compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(e.path, path.c_str(), path.size() + 1);
        e.directory = directory;
        e.used.store(kUsed);
        return i;
    }
    return -1;
}

void ForgetOnSignal(int entry) {
    if (entry >= 0 && entry < kEntries) g_entries[entry].used.store(kFree);
}

void NoteDirectOutput() { g_directWritten = 1; }

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Each signal waits while another one is cleaning up.
    for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

}  // namespace qzproc
