// SPDX-License-Identifier: BSD-2-Clause
// What a run has left on disk so far, removed when a signal ends it: the
// temporary files being written, and what a command made and has not yet
// handed over as finished.
#pragma once

#include <string>

namespace qzproc {

// Registers a file (or an empty directory) to remove if a signal ends the
// run; returns the entry to pass to ForgetOnSignal, or -1 when the table is
// full or the path too long (it is then left where it is).
int RemoveOnSignal(const std::string& path, bool directory = false);
void ForgetOnSignal(int entry);

// Data is going straight to standard output, a device or a pipe: an
// interruption then says the output is cut short instead of "nothing was written".
void NoteDirectOutput();

// SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF and SIGQUIT (without a core), in every state (blocked
// reading, blocked writing, computing): remove what is registered, print
// one line and end the program at once; a second signal finds the same end.
void InstallSignalHandlers();

}  // namespace qzproc
