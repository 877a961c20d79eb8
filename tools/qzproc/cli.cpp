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

ArgReader::ArgReader(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) args_.emplace_back(argv[i]);
}

bool ArgReader::atOption() const {
    return !done() && args_[pos_].size() > 1 && args_[pos_][0] == '-';
}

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
    return args_[pos_++];
}

int ParseInt(const std::string& option, const std::string& text, int64_t lo, int64_t hi) {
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
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        UsageError("bad value '" + text + "' for " + option + ": not a number");
    if (v < lo || v > hi) UsageError("bad value '" + text + "' for " + option + ": out of range");
    return v;
}

void ParseSize(const std::string& option, const std::string& text, int32_t* width, int32_t* height) {
    const size_t x = Lower(text).find('x');
    if (x == std::string::npos) UsageError("bad size '" + text + "' for " + option + ": expected WxH, e.g. 1280x720");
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
        if ((i < 3) != (comma != std::string::npos))
            UsageError("bad rectangle '" + text + "' for " + option + ": expected LEFT,TOP,RIGHT,BOTTOM");
        const std::string part = text.substr(start, i < 3 ? comma - start : std::string::npos);
        try {
            v[i] = ParseInt(option, part, -16384, 16384);
        } catch (const Failure&) {
            UsageError("bad rectangle '" + text + "' for " + option + ": expected four whole numbers LEFT,TOP,RIGHT,BOTTOM");
        }
        start = comma + 1;
    }
    if (v[2] <= v[0] || v[3] <= v[1])
        UsageError("bad rectangle '" + text + "' for " + option + ": RIGHT must exceed LEFT and BOTTOM must exceed TOP");
    return RECT{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
}

int32_t ParseAspect(const std::string& text) {
    const std::string t = Lower(text);
    if (t == "none") return QZ_ASPECT_NONE;
    if (t == "16:9") return QZ_ASPECT_16_9;
    if (t == "4:3") return QZ_ASPECT_4_3;
    if (t == "source") return QZ_ASPECT_SOURCE;
    if (t == "fill") return QZ_ASPECT_FILL;
    UsageError("unknown aspect mode '" + text + "' (use none, 16:9, 4:3, source or fill)");
}

int32_t ParseScaleMode(const std::string& text) {
    const std::string t = Lower(text);
    if (t == "bilinear") return QZ_SCALE_BILINEAR;
    if (t == "nearest") return QZ_SCALE_NEAREST;
    UsageError("unknown scale mode '" + text + "' (use bilinear or nearest)");
}

int32_t ParseFilters(const std::string& text) {
    int32_t bits = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string name = Lower(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (name == "grey" || name == "gray") bits |= QZ_FILTER_GREY;
        else if (name == "emboss") bits |= QZ_FILTER_EMBOSS;
        else if (name == "invert") bits |= QZ_FILTER_INVERT_CHROMA;
        else if (name == "threshold") bits |= QZ_FILTER_THRESHOLD;
        else if (name == "inverse-threshold") bits |= QZ_FILTER_INVERSE_THRESHOLD;
        else if (name == "sepia") bits |= QZ_FILTER_SEPIA;
        else
            UsageError("unknown filter '" + name +
                       "' (use grey, emboss, invert, threshold, inverse-threshold or sepia)");
        if (comma == std::string::npos) return bits;
        start = comma + 1;
    }
}

int32_t ParsePosition(const std::string& text) {
    static const struct {
        const char* name;
        int32_t code;
    } kNames[] = {{"top-left", 1},    {"top", 2},         {"top-centre", 2},    {"top-center", 2},
                  {"top-right", 3},   {"left", 4},        {"middle-left", 4},   {"centre", 5},
                  {"center", 5},      {"right", 6},       {"middle-right", 6},  {"bottom-left", 7},
                  {"bottom", 8},      {"bottom-centre", 8}, {"bottom-center", 8}, {"bottom-right", 9}};
    const std::string t = Lower(text);
    for (const auto& n : kNames)
        if (t == n.name) return n.code;
    UsageError("unknown watermark position '" + text +
               "' (use top-left, top, top-right, left, centre, right, bottom-left, bottom or bottom-right)");
}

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
    const std::string reason = errno ? std::string(": ") + std::strerror(errno) : std::string();
    RuntimeError((path == "-" ? std::string("cannot write to standard output") : "cannot write '" + path + "'") + reason);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace qzproc
