// The subcommands of qzproc; each returns the exit status or throws Failure.
#pragma once

#include <csignal>
#include <string>

namespace qzproc {

int VideoCommand(int argc, char** argv);
int AudioCommand(int argc, char** argv);
int InfoCommand(int argc, char** argv);
int DemoCommand(int argc, char** argv);
int ResourceCommand(int argc, char** argv);

// Set by SIGINT and SIGTERM; long loops stop and discard their output.
extern volatile std::sig_atomic_t g_interrupted;
void ThrowIfInterrupted();

// UTF-8 path to the wide path the library's exports take.
std::wstring WidePath(const std::string& path);

}  // namespace qzproc
