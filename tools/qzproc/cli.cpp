// SPDX-License-Identifier: BSD-2-Clause
#include "qzproc/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "QZ_DataProcess.h"

namespace qzproc {

void UsageError(const std::string& message) { throw Failure(kExitUsage, message); }
void RuntimeError(const std::string& message) { throw Failure(kExitRuntime, message); }

// Commands pass first = 2 to skip the program name and the subcommand.
ArgReader::ArgReader(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) args_.emplace_back(argv[i]);
}

bool ArgReader::atOption() const {
    return !done() && args_[pos_].size() > 1 && args_[pos_][0] == '-';
}

// Must not be called once done() is true. The split is at the first '=', so "--output=a=b" gives
// "--output" and the value "a=b"; a single-dash argument is returned whole.
std::string ArgReader::Take() {
    std::string arg = args_[pos_++];
    hasInline_ = false;
    const size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        inline_ = arg.substr(eq + 1);
        hasInline_ = true;
        arg.resize(eq);
    }
    return arg;
}

// An empty *value means that none was taken yet. Callers check done() first, since atOption is
// also false at the end of the arguments.
bool TakePositional(ArgReader& args, std::string* value, const char* what) {
    if (args.atOption()) return false;
    if (!value->empty()) UsageError("unexpected argument '" + args.Take() + "' (one " + what + " only)");
    *value = args.Take();
    return true;
}

std::string ArgReader::Value(const std::string& option) {
    if (hasInline_) {
        hasInline_ = false;
        return inline_;
    }
    if (done()) UsageError("option " + option + " needs a value");
    // The next argument is taken even when it starts with '-', so "-o -" and negative numbers
    // work.
    return args_[pos_++];
}

int ParseInt(const std::string& option, const std::string& text, int64_t lo, int64_t hi) {
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        UsageError("bad value '" + text + "' for " + option + ": not a whole number");
    if (v < lo || v > hi)
        UsageError("bad value '" + text + "' for " + option + ": must be between " + std::to_string(lo) +
                   " and " + std::to_string(hi));
    // The result is narrowed to int, so lo and hi have to lie within int's range.
    return int(v);
}

double ParseNumber(const std::string& option, const std::string& text, double lo, double hi) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan" and turns an overflow into infinity; the finite check refuses
    // all three.
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        UsageError("bad value '" + text + "' for " + option + ": not a number");
    if (v < lo || v > hi) UsageError("bad value '" + text + "' for " + option + ": out of range");
    return v;
}

// "2.5s" becomes 2.5 seconds and "12" becomes frame 12. A lone "s" leaves an empty number, which
// ParseNumber refuses.
FrameOrTime ParseAt(const std::string& text) {
    FrameOrTime at;
    if (!text.empty() && (text.back() == 's' || text.back() == 'S')) {
        at.isTime = true;
        at.seconds = ParseNumber("--at", text.substr(0, text.size() - 1), 0, 1e7);
    } else {
        at.frame = ParseInt("--at", text, 0, INT32_MAX);
    }
    return at;
}

void WriteError(const std::string& path) {
    // errno must still be the one from the failed write, so call this before anything else can
    // change it. Zero leaves the reason out.
    const std::string reason = errno ? std::string(": ") + std::strerror(errno) : std::string();
    RuntimeError((path == "-" ? std::string("cannot write to standard output") : "cannot write '" + path + "'") + reason);
}

std::string Lower(std::string s) {
    // Changes ASCII letters only, so the bytes of UTF-8 names pass through whatever the locale.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Only s is lowered, so suffix must be given in lower case: "OUT.WAV" matches ".wav".
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace qzproc
