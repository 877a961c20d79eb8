// SPDX-License-Identifier: BSD-2-Clause
#include "qzproc/cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "QZ_DataProcess.h"
#include "setting_names.h"

namespace qzproc {

// Turns command-line words into checked values. ArgReader walks the arguments: Take returns the
// next word and, for "--name=value", holds back the value for the Value call that follows. The
// Parse functions convert such text to numbers, sizes, rectangles or the codes of shared names.
// Bad input does not come back as a result: UsageError throws a Failure with the usage exit code,
// while WriteError throws one with the runtime code.
void UsageError(const std::string& message) { throw Failure(kExitUsage, message); }
void RuntimeError(const std::string& message) { throw Failure(kExitRuntime, message); }

ArgReader::ArgReader(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) args_.emplace_back(argv[i]);
}

// A lone "-" is not an option, so it can stand for standard input or output.
bool ArgReader::atOption() const {
    return !done() && args_[pos_].size() > 1 && args_[pos_][0] == '-';
}

// The index is not checked, so callers must test done() first. Only words starting with "--" are
// split, at the first '=': "--a=b=c" gives "--a" and the value "b=c".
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

// False leaves an option in place for the caller to handle. With no arguments left atOption is
// also false, so done() must be tested before calling.
bool TakePositional(ArgReader& args, std::string* value, const char* what) {
    if (args.atOption()) return false;
    if (!value->empty()) UsageError("unexpected argument '" + args.Take() + "' (one " + what + " only)");
    *value = args.Take();
    return true;
}

// An inline value wins, even an empty one. Otherwise the next word is taken whatever it starts
// with, so negative numbers work as values.
std::string ArgReader::Value(const std::string& option) {
    if (hasInline_) {
        hasInline_ = false;
        return inline_;
    }
    if (done()) UsageError("option " + option + " needs a value");
    return args_[pos_++];
}

// The result is cut to int, so lo and hi must lie within its range.
int ParseInt(const std::string& option, const std::string& text, int64_t lo, int64_t hi) {
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        UsageError("bad value '" + text + "' for " + option + ": not a whole number");
    if (v < lo || v > hi)
        UsageError("bad value '" + text + "' for " + option + ": must be between " + std::to_string(lo) +
                   " and " + std::to_string(hi));
    return int(v);
}

double ParseNumber(const std::string& option, const std::string& text, double lo, double hi) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // isfinite turns away "inf", "nan" and overflow such as "1e999"; a NaN would pass both range
    // comparisons below.
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        UsageError("bad value '" + text + "' for " + option + ": not a number");
    if (v < lo || v > hi) UsageError("bad value '" + text + "' for " + option + ": out of range");
    return v;
}

void ParseSize(const std::string& option, const std::string& text, int32_t* width, int32_t* height) {
    // Lower keeps the length, so x is also the right position in text, and "1280X720" works too.
    const size_t x = Lower(text).find('x');
    if (x == std::string::npos) UsageError("bad size '" + text + "' for " + option + ": expected WxH, e.g. 1280x720");
    // Replaces ParseInt's message about one part with one that quotes the whole size.
    try {
        *width = ParseInt(option, text.substr(0, x), 2, 16384);
        *height = ParseInt(option, text.substr(x + 1), 2, 16384);
    } catch (const Failure&) {
        UsageError("bad size '" + text + "' for " + option + ": width and height must be whole numbers from 2 to 16384");
    }
}

RECT ParseRect(const std::string& option, const std::string& text) {
    int64_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        // The first three numbers need a comma after them and the fourth must have none: "1,2,3"
        // fails at i = 2, "1,2,3,4,5" at i = 3.
        if ((i < 3) != (comma != std::string::npos))
            UsageError("bad rectangle '" + text + "' for " + option + ": expected LEFT,TOP,RIGHT,BOTTOM");
        const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        try {
            v[i] = ParseInt(option, part, -16384, 16384);
        } catch (const Failure&) {
            UsageError("bad rectangle '" + text + "' for " + option + ": expected four whole numbers LEFT,TOP,RIGHT,BOTTOM");
        }
        // After the fourth number comma is npos and start wraps to 0, but the loop is over by
        // then.
        start = comma + 1;
    }
    if (v[2] <= v[0] || v[3] <= v[1])
        UsageError("bad rectangle '" + text + "' for " + option + ": RIGHT must exceed LEFT and BOTTOM must exceed TOP");
    return RECT{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
}

// Values by the names every host shares (hosts/setting_names.h).
int32_t ParseAspect(const std::string& text) {
    const int v = qzhost::LookupNick(qzhost::kAspects, qzhost::kAspectCount, text);
    if (v < 0) UsageError("unknown aspect mode '" + text + "' (use none, 16:9, 4:3, source or fill; 16-9 and 4-3 too)");
    return v;
}

int32_t ParseScaleMode(const std::string& text) {
    const int v = qzhost::LookupNick(qzhost::kMethods, qzhost::kMethodCount, text);
    if (v < 0)
        UsageError("unknown scale mode '" + text + "' (use " + qzhost::NickList(qzhost::kMethods, qzhost::kMethodCount) +
                   ")");
    return v;
}

int32_t ParseFilters(const std::string& text) {
    int32_t bits = 0;
    size_t start = 0;
    for (;;) {
        // "grey,emboss" as qzproc writes lists, "grey+emboss" as GStreamer does.
        const size_t sep = text.find_first_of(",+", start);
        const std::string name = Lower(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        const int bit = qzhost::LookupNick(qzhost::kFilters, qzhost::kFilterCount, name);
        // Unlike the other lookups this refuses 0 too, which would add no bit to the set.
        if (bit <= 0)
            UsageError("unknown filter '" + name + "' (use " + qzhost::NickList(qzhost::kFilters, qzhost::kFilterCount) +
                       ")");
        bits |= bit;
        if (sep == std::string::npos) return bits;
        start = sep + 1;
    }
}

int32_t ParsePosition(const std::string& text) {
    const int v = qzhost::LookupNick(qzhost::kPositions, qzhost::kPositionCount, text);
    if (v < 0)
        UsageError("unknown watermark position '" + text + "' (use " +
                   qzhost::NickList(qzhost::kPositions, qzhost::kPositionCount) + ")");
    return v;
}

// A final "s" selects a time: "1.5s" is 1.5 seconds, while "12" is frame 12. A bare "s" leaves an
// empty number, which ParseNumber rejects.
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

// Call it right after the failed write, before anything else can change errno; when errno is 0 the
// reason is left out.
void WriteError(const std::string& path) {
    const std::string reason = errno ? std::string(": ") + std::strerror(errno) : std::string();
    RuntimeError((path == "-" ? std::string("cannot write to standard output") : "cannot write '" + path + "'") + reason);
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay intact.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Only s is lowered, so suffix must be given in lower case: "A.WAV" ends with ".wav".
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace qzproc
