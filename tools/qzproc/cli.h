// SPDX-License-Identifier: BSD-2-Clause
// Command-line parsing for qzproc: option readers, value parsers and the
// failure that ends a run with a message and an exit status.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"

namespace qzproc {

enum ExitStatus { kExitOk = 0, kExitRuntime = 1, kExitUsage = 2 };

// Thrown to end the run: main prints "qzproc: <message>" and exits with status.
struct Failure : std::runtime_error {
    Failure(int status, const std::string& message) : std::runtime_error(message), status(status) {}
    int status;
};
[[noreturn]] void UsageError(const std::string& message);
[[noreturn]] void RuntimeError(const std::string& message);

// Walks argv of one subcommand: options with values (--name VALUE or
// --name=VALUE) and positional arguments.
class ArgReader {
public:
    ArgReader(int argc, char** argv, int first);
    bool done() const { return pos_ >= args_.size(); }
    // True when the next argument is an option (starts with "-" and is not "-").
    bool atOption() const;
    // The next argument; for "--name=value" the name part.
    std::string Take();
    // The value of the option just taken.
    std::string Value(const std::string& option);
    // True when the option just taken came as "--name=value" and its value is not taken yet.
    bool hasInlineValue() const { return hasInline_; }

private:
    std::vector<std::string> args_;
    size_t pos_ = 0;
    bool hasInline_ = false;
    std::string inline_;
};

// Takes the next argument into *value when it is positional and returns true;
// a second one fails as "unexpected argument ... (one <what> only)".
bool TakePositional(ArgReader& args, std::string* value, const char* what);

int ParseInt(const std::string& option, const std::string& text, int64_t lo, int64_t hi);
double ParseNumber(const std::string& option, const std::string& text, double lo, double hi);

// A frame number ("12") or a time in seconds ("2.5s").
struct FrameOrTime {
    bool isTime = false;
    int64_t frame = 0;
    double seconds = 0;
};
FrameOrTime ParseAt(const std::string& text);

// "cannot write ..." for an output path, "-" being standard output, with errno's reason.
[[noreturn]] void WriteError(const std::string& path);

std::string Lower(std::string s);
bool EndsWith(const std::string& s, const std::string& suffix);
bool StderrIsTerminal();

}  // namespace qzproc
