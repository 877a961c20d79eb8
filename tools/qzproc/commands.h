// SPDX-License-Identifier: BSD-2-Clause
// The subcommands of qzproc; each returns the exit status or throws Failure.
#pragma once

#include <string>

namespace qzproc {

int VideoCommand(int argc, char** argv);
int AudioCommand(int argc, char** argv);
int InfoCommand(int argc, char** argv);
int DemoCommand(int argc, char** argv);
int ResourceCommand(int argc, char** argv);

// UTF-8 path to the wide path the library's exports take, whatever the locale.
std::wstring WidePath(const std::string& path);

}  // namespace qzproc
