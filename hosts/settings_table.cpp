// SPDX-License-Identifier: BSD-2-Clause
#include "settings_table.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <cstring>

namespace qzhost {

namespace {

// Describes the hosts' settings in one table, and checks, parses, formats, reads and writes their
// values by its rows. Small builders make the rows, and SettingRows builds the table once, on
// first use. A row carries a pointer to the member of Settings or AudioSettings that it stands
// for, so GetSetting and PutSetting need no code for each name. Text passes through
// ParseSettingValue into a SettingValue and from there through PutSetting; GetSetting and
// FormatSettingValue lead back. PutSetting checks no whole numbers or choices, so values from
// outside must first pass ParseSettingValue, CheckInteger or CheckNumber.
constexpr unsigned kPlugins = kHostGStreamer | kHostVlc;
// JavaScript is left out, so the rows that name a file do not carry its bit.
constexpr unsigned kFileHosts = kPlugins | kHostQzproc | kHostPython;  // the hosts that read files
constexpr unsigned kAudioBindings = kHostPython | kHostJavaScript;     // audio from the host's own buffers
constexpr unsigned kAudioHosts = kHostGStreamer | kHostQzproc | kAudioBindings;

// Fills the columns common to all kinds. The empty braces clear the rest, above all the member
// pointers, which GetSetting and PutSetting test against null; the caller then sets the one that
// fits.
SettingRow Row(const char* name, SettingKind kind, SettingGroup group, int64_t min, int64_t max, const char* def,
               const Nick* values, int count, const char* unit, const char* help, SettingCost cost, unsigned hosts) {
    SettingRow r{};
    r.name = name;
    r.kind = kind;
    r.group = group;
    r.min = min;
    r.max = max;
    r.hostDefault = def;
    r.libraryDefault = nullptr;
    r.values = values;
    r.valueCount = count;
    r.unit = unit;
    r.help = help;
    r.cost = cost;
    r.hosts = hosts;
    return r;
}
SettingRow Int(const char* name, int64_t min, int64_t max, const char* def, const char* unit, const char* help,
               SettingCost cost, unsigned hosts, int Settings::*field) {
    SettingRow r = Row(name, SettingKind::kInteger, SettingGroup::kVideo, min, max, def, nullptr, 0, unit, help, cost, hosts);
    r.integer = field;
    return r;
}
// Sets the audio pointer instead of the integer one, so the value goes to AudioSettings. Rows made
// here all cost a new process, volume included.
SettingRow AudioInt(const char* name, int64_t min, int64_t max, const char* def, const char* unit, const char* help,
                    unsigned hosts, int AudioSettings::*field) {
    SettingRow r = Row(name, SettingKind::kInteger, SettingGroup::kAudio, min, max, def, nullptr, 0, unit, help,
                       SettingCost::kNewProcess, hosts);
    r.audio = field;
    return r;
}
// The range stays 0 to 0 because it is not used for choices: CheckInteger looks for the value
// among the table's rows. The default is a nick, not a number.
SettingRow Choice(const char* name, const Nick* values, int count, const char* def, const char* help, SettingCost cost,
                  unsigned hosts, int Settings::*field) {
    SettingRow r = Row(name, SettingKind::kChoice, SettingGroup::kVideo, 0, 0, def, values, count, "", help, cost, hosts);
    r.integer = field;
    return r;
}
SettingRow Bool(const char* name, const char* help, SettingCost cost, unsigned hosts, bool Settings::*field) {
    SettingRow r = Row(name, SettingKind::kBoolean, SettingGroup::kVideo, 0, 1, "false", nullptr, 0, "", help, cost, hosts);
    r.boolean = field;
    return r;
}
// Serves both texts and files. The kind decides the wording of errors and whether
// ParseSettingValue looks at the contents.
SettingRow Text(const char* name, SettingKind kind, const char* help, SettingCost cost, unsigned hosts,
                std::string Settings::*field) {
    SettingRow r = Row(name, kind, SettingGroup::kVideo, 0, 0, "", nullptr, 0, "", help, cost, hosts);
    r.text = field;
    return r;
}
// Takes a copy and returns it changed, so it can wrap a builder inside the list. Rows not wrapped
// keep null here.
SettingRow WithLibraryDefault(SettingRow r, const char* def) {
    r.libraryDefault = def;
    return r;
}
SettingRow WithGStreamerName(SettingRow r, const char* name) {
    r.gstreamerName = name;
    return r;
}

// The name tables and their counts come from another source file, but they are
// constant-initialised, so they are ready even if this runs during start-up.
std::vector<SettingRow> MakeRows() {
    return {
        Int("width", 0, kMaxSize, "0", "pixels", "Output width (0: not set; a target needs width and height)",
            SettingCost::kNewProcess, kEveryHost, &Settings::width),
        Int("height", 0, kMaxSize, "0", "pixels", "Output height (0: not set; a target needs width and height)",
            SettingCost::kNewProcess, kEveryHost, &Settings::height),
        Choice("method", kMethods, kMethodCount, "bilinear", "Scaling method", SettingCost::kNewProcess, kEveryHost,
               &Settings::method),
        Choice("aspect", kAspects, kAspectCount, "none", "Aspect handling of the target size",
               SettingCost::kNewProcess, kEveryHost, &Settings::aspect),
        Int("crop-left", 0, kMaxSize, "0", "pixels", "Pixels cut off the left edge of the source",
            SettingCost::kNewProcess, kEveryHost, &Settings::cropLeft),
        Int("crop-top", 0, kMaxSize, "0", "pixels", "Pixels cut off the top edge of the source",
            SettingCost::kNewProcess, kEveryHost, &Settings::cropTop),
        Int("crop-right", 0, kMaxSize, "0", "pixels", "Pixels cut off the right edge of the source",
            SettingCost::kNewProcess, kEveryHost, &Settings::cropRight),
        Int("crop-bottom", 0, kMaxSize, "0", "pixels", "Pixels cut off the bottom edge of the source",
            SettingCost::kNewProcess, kEveryHost, &Settings::cropBottom),
        Int("brightness", kMinBrightness, kMaxBrightness, "0", "levels", "Brightness offset (0: unchanged)",
            SettingCost::kNothing, kEveryHost, &Settings::brightness),
        Int("contrast", kMinPercent, kMaxPercent, "0", "percent", "Contrast change (0: unchanged)",
            SettingCost::kNothing, kEveryHost, &Settings::contrast),
        Int("saturation", kMinPercent, kMaxPercent, "0", "percent", "Saturation change (0: unchanged)",
            SettingCost::kNothing, kEveryHost, &Settings::saturation),
        [] {
            // Flags have no builder of their own, so this row is made in a lambda that is called
            // on the spot.
            SettingRow r = Row("filters", SettingKind::kFlags, SettingGroup::kVideo, 0, 0, "", kFilters, kFilterCount,
                               "", "Colour filters, applied in the order listed", SettingCost::kNothing, kEveryHost);
            r.integer = &Settings::filters;
            return r;
        }(),
        Bool("mirror", "Mirror the picture left to right", SettingCost::kNothing, kEveryHost, &Settings::mirror),
        Bool("flip", "Turn the picture upside down", SettingCost::kNothing, kEveryHost, &Settings::flip),
        Text("watermark", SettingKind::kFile, "Image watermark: a PNG with alpha or a 32-bit BMP",
             SettingCost::kWatermarkReload, kFileHosts, &Settings::watermark),
        Choice("watermark-position", kPositions, kPositionCount, "centre", "Where the watermarks go",
               SettingCost::kWatermarkReload, kEveryHost, &Settings::watermarkPosition),
        Text("watermark-rect", SettingKind::kText, "Watermark rectangle L,T,R,B in output pixels (empty: the position)",
             SettingCost::kWatermarkReload, kEveryHost, &Settings::watermarkRect),
        Int("watermark-opacity", 0, 100, "100", "percent", "Watermark opacity", SettingCost::kWatermarkReload,
            kEveryHost, &Settings::watermarkOpacity),
        WithLibraryDefault(Choice("watermark-size", kWatermarkSizes, kWatermarkSizeCount, "native",
                                  "How a watermark placed by position is sized", SettingCost::kWatermarkReload,
                                  kEveryHost, &Settings::watermarkSize),
                           "fit"),
        Int("watermark-margin", 0, kMaxWatermarkMargin, "0", "pixels",
            "At the watermark's own size: pixels from the edges it is placed against", SettingCost::kWatermarkReload,
            kEveryHost, &Settings::watermarkMargin),
        Text("resource-watermark", SettingKind::kFile, "Resource watermark: a \"Y41A\" file",
             SettingCost::kNewProcess, kFileHosts, &Settings::resourceWatermark),
        Bool("hide-resource-watermark", "Hide the resource watermark", SettingCost::kNothing, kFileHosts,
             &Settings::hideResourceWatermark),
        Choice("snapshot-picture", kSnapshotPictures, kSnapshotPictureCount, "output", "What a snapshot shows",
               SettingCost::kNothing, kPlugins, &Settings::snapshotPicture),
        Int("hue", -180, 180, "0", "degrees", "Hue turn of the chroma (0: unchanged)", SettingCost::kNothing,
            kEveryHost, &Settings::hue),
        [] {
            // Hundredths, as the library takes it.
            SettingRow r = Row("gamma", SettingKind::kDecimal, SettingGroup::kVideo, 1, 1000, "1", nullptr, 0, "",
                               "Gamma of the luma (1: unchanged)", SettingCost::kNothing, kEveryHost);
            // The field and the range are in hundredths but the default text is not: 1 to 1000
            // means 0.01 to 10, and "1" ends up stored as 100.
            r.integer = &Settings::gamma;
            return r;
        }(),
        WithLibraryDefault(Choice("video-direction", kDirections, kDirectionCount, "auto",
                                  "Turn or flip the picture (auto: as the stream's orientation says)",
                                  SettingCost::kNewProcess, kEveryHost, &Settings::videoDirection),
                           "identity"),
        WithLibraryDefault(Choice("colorimetry", kColorimetries, kColorimetryCount, "auto",
                                  "Colour matrix and range of the frames (auto: as the stream says)",
                                  SettingCost::kWatermarkReload, kEveryHost, &Settings::colorimetry),
                           "bt601"),
        // The browser build has one thread. GStreamer's elements call it n-threads.
        WithGStreamerName(
            WithLibraryDefault(Int("threads", 0, QZX_THREADS_MAX, "0", "threads",
                                   "Threads for each frame (0: one per half megapixel, at most the cores and 8)",
                                   SettingCost::kNothing, kEveryHost & ~kHostJavaScript, &Settings::threads),
                               "1"),
            "n-threads"),
        AudioInt("input-rate", kMinAudioRate, kMaxAudioRate, "0", "Hz", "The input's sample rate", kAudioBindings,
                 &AudioSettings::inputRate),
        AudioInt("input-channels", 1, 2, "0", "channels", "The input's channels", kAudioBindings,
                 &AudioSettings::inputChannels),
        AudioInt("output-rate", kMinAudioRate, kMaxAudioRate, "0", "Hz", "Output sample rate (not set: the input's)",
                 kHostQzproc | kAudioBindings, &AudioSettings::outputRate),
        AudioInt("output-channels", 1, 2, "0", "channels", "Output channels (not set: the input's)",
                 kHostQzproc | kAudioBindings, &AudioSettings::outputChannels),
        AudioInt("volume", kMinVolume, kMaxVolume, "100", "percent", "Volume (100: unchanged)", kAudioHosts,
                 &AudioSettings::volume),
        [] {
            // Choice takes only members of Settings, and this one lives in AudioSettings, so the
            // row is put together by hand. Its kind is still a choice, and the checks go by kind,
            // not by which pointer is set.
            SettingRow r = Row("quality", SettingKind::kChoice, SettingGroup::kAudio, 0, 0, "high", kAudioQualities,
                               kAudioQualityCount, "", "Sample-rate converter", SettingCost::kNewProcess, kAudioHosts);
            r.libraryDefault = "defined";
            r.audio = &AudioSettings::quality;
            return r;
        }(),
    };
}

// Takes its argument by value and works on the copy, so the caller's text keeps its case for error
// messages.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A whole decimal number, the whole text, within 64 bits.
bool ParseWhole(const std::string& text, int64_t* v) {
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    // std::strtoll would skip tabs and newlines and would report no error for a text without
    // digits, so the first character is checked here. Reading p[1] after a sign is in bounds: at
    // worst it is the terminator.
    if (!(std::isdigit(static_cast<unsigned char>(*p)) || ((*p == '-' || *p == '+') && std::isdigit(static_cast<unsigned char>(p[1])))))
        return false;
    char* end = nullptr;
    // std::strtoll reports overflow through errno and leaves it alone on success, so an old error
    // has to be cleared first.
    errno = 0;
    const long long parsed = std::strtoll(p, &end, 10);
    if (errno != 0) return false;
    while (*end == ' ') ++end;
    // "12px" fails on the first test. A null inside the string would look like the end to the
    // first test, so the second searches the whole string. The result is written only after both
    // pass.
    if (*end != '\0' || text.find('\0') != std::string::npos) return false;
    *v = parsed;
    return true;
}

// A decimal number written with '.', the whole text: digits with an optional
// sign, fraction and exponent (no hex, no inf or nan), read whatever the
// locale's decimal point is.
bool ParseDecimal(const std::string& text, double* v) {
    // The text is scanned by hand before std::strtod sees it, because that function also takes
    // hex, inf, nan and leading blanks. Digits on both sides of the point are counted together, so
    // ".5" and "5." pass but "." does not.
    size_t i = 0, digits = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    size_t point = std::string::npos;
    if (i < n && text[i] == '.') {
        point = i++;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
        // An exponent needs a digit of its own: "1e" and "1e+" are refused.
        if (exponent == 0) return false;
    }
    if (i != n) return false;
    std::string local = text;
    const char* mark = std::localeconv()->decimal_point;
    // std::strtod follows the locale. Where the decimal point is a comma, "2.5" must become "2,5",
    // or reading would stop after the 2. The mark may be longer than one byte, which replace
    // allows for.
    if (point != std::string::npos && mark != nullptr && *mark != '\0') local.replace(point, 1, mark);
    char* end = nullptr;
    errno = 0;
    *v = std::strtod(local.c_str(), &end);
    // A number too large for a double, such as 1e999, sets errno and fails. The output has been
    // written by then, so callers must not use it after false.
    return errno == 0 && end == local.c_str() + local.size();
}

}  // namespace

// The static is built by the first call, and C++ makes that initialisation safe between threads.
// The vector is const, so pointers to its rows stay valid.
const std::vector<SettingRow>& SettingRows() {
    static const std::vector<SettingRow> rows = MakeRows();
    return rows;
}

// Takes "crop-left", "crop_left" and "cropLeft", with case counting. The GStreamer name is not
// tried, so "n-threads" finds nothing here.
const SettingRow* FindSetting(const std::string& name) {
    for (const SettingRow& r : SettingRows()) {
        if (name == r.name || name == SnakeName(r) || name == CamelName(r)) return &r;
    }
    return nullptr;
}

std::string SnakeName(const SettingRow& row) {
    std::string s = row.name;
    for (char& c : s)
        if (c == '-') c = '_';
    return s;
}

// A dash is dropped and raises the next letter: "watermark-position" becomes "watermarkPosition".
// A name without a dash comes out unchanged.
std::string CamelName(const SettingRow& row) {
    std::string out;
    bool up = false;
    for (const char* p = row.name; *p != '\0'; ++p) {
        if (*p == '-') {
            up = true;
            continue;
        }
        out += up ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
        up = false;
    }
    return out;
}

// Only a row wrapped in WithGStreamerName differs: "threads" gives "n-threads".
const char* GStreamerName(const SettingRow& row) {
    return row.gstreamerName != nullptr ? row.gstreamerName : row.name;
}

// Gives the end of the sentence that BadValueMessage begins, so the texts start in lower case and
// have no full stop.
std::string Expectation(const SettingRow& row) {
    switch (row.kind) {
    case SettingKind::kInteger:
        return "a whole number from " + std::to_string(row.min) + " to " + std::to_string(row.max);
    case SettingKind::kDecimal:
        // The bounds are in hundredths. A minimum of 1 prints as 0, a point, 0 and 1, so "0.01";
        // the maximum of 1000 prints as "10". Only the whole part of the maximum is shown, so it
        // should be a multiple of 100.
        return "a number from " + std::to_string(row.min / 100) + "." + std::to_string(row.min % 100 / 10) +
               std::to_string(row.min % 10) + " to " + std::to_string(row.max / 100);
    case SettingKind::kBoolean:
        return "true or false";
    case SettingKind::kChoice:
        return "one of " + NickList(row.values, row.valueCount);
    case SettingKind::kFlags:
        return "names among " + NickList(row.values, row.valueCount) + ", joined by ',' or '+'";
    case SettingKind::kText:
        // The row is recognised by the member it points to, not by its name.
        return row.text == &Settings::watermarkRect ? "L,T,R,B: four whole numbers" : "a text";
    case SettingKind::kFile:
        return "a path";
    }
    return "";
}

// For hue and the text 200 this reads "hue: bad value '200': must be a whole number from -180 to
// 180".
std::string BadValueMessage(const SettingRow& row, const std::string& given) {
    return std::string(row.name) + ": bad value '" + given + "': must be " + Expectation(row);
}

// The error pointer may be null, and the string is written only on failure.
bool CheckInteger(const SettingRow& row, int64_t v, std::string* error) {
    bool ok = false;
    switch (row.kind) {
    case SettingKind::kInteger:
        ok = v >= row.min && v <= row.max;
        break;
    case SettingKind::kBoolean:
        ok = v == 0 || v == 1;
        break;
    case SettingKind::kChoice:
        // Each row's value is compared, so the values need not be consecutive.
        for (int i = 0; i < row.valueCount; ++i) ok = ok || row.values[i].value == v;
        break;
    case SettingKind::kFlags: {
        // The allowed bits are gathered from the table. With only 1 and 2 allowed, 3 passes and 4
        // fails; 0 passes as no filter at all.
        int64_t all = 0;
        for (int i = 0; i < row.valueCount; ++i) all |= row.values[i].value;
        ok = v >= 0 && (v & ~all) == 0;
        break;
    }
    case SettingKind::kDecimal:
        // A whole number is fine for a decimal setting: gamma 2 is checked as 200 hundredths. This
        // does not loop, because CheckNumber settles decimals itself and hands only other kinds
        // back.
        return CheckNumber(row, double(v), error);
    // Texts and files have no numeric form, so a number given for them fails.
    default:
        ok = false;
    }
    if (!ok && error != nullptr) *error = BadValueMessage(row, std::to_string(v));
    return ok;
}

bool CheckNumber(const SettingRow& row, double v, std::string* error) {
    if (row.kind == SettingKind::kDecimal) {
        // The value is scaled but not rounded before the test, so a gamma of 0.005 counts as 0.5
        // hundredths and is refused, though rounding would have lifted it to 1.
        const bool ok = std::isfinite(v) && v * 100 >= double(row.min) && v * 100 <= double(row.max);
        if (!ok && error != nullptr) {
            char text[64];
            // Seventeen significant digits tell any two doubles apart, so a value just outside the
            // range does not print as the limit itself.
            std::snprintf(text, sizeof text, "%.17g", v);
            *error = BadValueMessage(row, text);
        }
        return ok;
    }
    // Whole numbers only, and within 64 bits before the range is checked.
    if (!std::isfinite(v) || v != std::floor(v) || v < -9.2e18 || v > 9.2e18) {
        if (error != nullptr) {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", v);
            *error = BadValueMessage(row, text);
        }
        return false;
    }
    // The limits above lie just inside the 64-bit range of about 9.22e18, so this cast is defined.
    // 2.0 arrives here as 2, while 2.5 has already been refused.
    return CheckInteger(row, int64_t(v), error);
}

// The value is collected in a local and copied out at the end, so a failure leaves the caller's
// value as it was.
bool ParseSettingValue(const SettingRow& row, const std::string& text, SettingValue* value, std::string* error) {
    auto fail = [&] {
        // The checks below are called with a null error so that the message comes from here and
        // quotes the text as given, not the number read from it.
        if (error != nullptr) *error = BadValueMessage(row, text);
        return false;
    };
    SettingValue v;
    switch (row.kind) {
    case SettingKind::kInteger:
        if (!ParseWhole(text, &v.integer)) return fail();
        if (!CheckInteger(row, v.integer, nullptr)) return fail();
        break;
    case SettingKind::kDecimal: {
        if (!ParseDecimal(text, &v.decimal)) return fail();
        if (!CheckNumber(row, v.decimal, nullptr)) return fail();
        break;
    }
    case SettingKind::kBoolean: {
        // Case is ignored, but blanks are not trimmed: "YES" passes and " yes" does not.
        const std::string t = Lower(text);
        if (t == "true" || t == "yes" || t == "on" || t == "1")
            v.integer = 1;
        else if (t == "false" || t == "no" || t == "off" || t == "0")
            v.integer = 0;
        else
            return fail();
        break;
    }
    case SettingKind::kChoice: {
        // A text with a null inside counts as no match without a lookup. LookupNick also takes the
        // other spellings, so "16:9" gives the value of "16-9".
        const int n = text.find('\0') == std::string::npos ? LookupNick(row.values, row.valueCount, text) : -1;
        if (n < 0) return fail();
        v.integer = n;
        break;
    }
    case SettingKind::kFlags: {
        int flags = 0;
        // The null test comes first, so ParseFilterList is not called with such a text.
        if (text.find('\0') != std::string::npos || !ParseFilterList(text, &flags)) return fail();
        v.integer = flags;
        break;
    }
    case SettingKind::kText:
        if (text.find('\0') != std::string::npos) return fail();
        // The rectangle is parsed only to check it, and the text itself is what gets stored. An
        // empty text skips the check because it means that the position applies.
        if (row.text == &Settings::watermarkRect && !text.empty()) {
            RECT r;
            if (!ParseRectangle(text, &r)) return fail();
        }
        v.text = text;
        break;
    case SettingKind::kFile:
        // Only a null inside the path is refused. Whether the file exists is not looked at, and an
        // empty path passes.
        if (text.find('\0') != std::string::npos) return fail();
        v.text = text;
        break;
    }
    *value = v;
    return true;
}

std::string FormatSettingValue(const SettingRow& row, const SettingValue& value) {
    switch (row.kind) {
    case SettingKind::kInteger:
        return std::to_string(value.integer);
    case SettingKind::kDecimal: {
        char text[32];
        // This prints six significant digits and drops trailing zeros, which is enough for
        // hundredths up to 10: 1.50 comes out as "1.5" and 9.99 as "9.99".
        std::snprintf(text, sizeof text, "%g", value.decimal);
        // The decimal point is '.' whatever the host's locale says.
        std::string out = text;
        const char* point = std::localeconv()->decimal_point;
        // An empty mark is ruled out first, because find would report it at position 0 and a stray
        // point would be put in front of the number.
        const size_t at = point != nullptr && *point != '\0' ? out.find(point) : std::string::npos;
        if (at != std::string::npos) out.replace(at, std::strlen(point), ".");
        return out;
    }
    case SettingKind::kBoolean:
        return value.integer != 0 ? "true" : "false";
    case SettingKind::kChoice:
        for (int i = 0; i < row.valueCount; ++i)
            if (row.values[i].value == value.integer) return row.values[i].nick;
        // A value that is not in the table is shown as its number rather than lost.
        return std::to_string(value.integer);
    case SettingKind::kFlags:
        return FilterListString(int(value.integer));
    case SettingKind::kText:
    case SettingKind::kFile:
        return value.text;
    }
    return "";
}

SettingValue DefaultValue(const SettingRow& row) {
    SettingValue v;
    std::string error;
    // A failure here is expected for some rows and its message is dropped. The default "0" of
    // input-channels, for one, lies outside 1 to 2, so it is read again without the range check
    // and gives 0.
    if (!ParseSettingValue(row, row.hostDefault, &v, &error)) {
        // "0" for a rate means "not set", outside the settable range.
        v = SettingValue();
        v.integer = std::atoll(row.hostDefault);
    }
    return v;
}

// The builders set one member pointer in each row, so one of these sources applies and the other
// parts of the value keep their initial state.
SettingValue GetSetting(const SettingRow& row, const Settings& video, const AudioSettings& audio) {
    SettingValue v;
    // For a decimal this leaves the raw hundredths in the integer part, and the next step derives
    // the decimal from it: 220 gives 2.2.
    if (row.integer != nullptr) v.integer = video.*row.integer;
    // A decimal lives in hundredths, as the library takes it.
    if (row.integer != nullptr && row.kind == SettingKind::kDecimal) v.decimal = double(v.integer) / 100;
    if (row.boolean != nullptr) v.integer = (video.*row.boolean) ? 1 : 0;
    if (row.text != nullptr) v.text = video.*row.text;
    if (row.audio != nullptr) v.integer = audio.*row.audio;
    return v;
}

// Either target may be null, and rows that belong to it are then skipped without a word. Apart
// from decimals, the value is stored unchecked.
void PutSetting(const SettingRow& row, const SettingValue& value, Settings* video, AudioSettings* audio) {
    if (row.integer != nullptr && video != nullptr && row.kind == SettingKind::kDecimal) {
        // Held to the range, so that no value given unchecked reaches the cast outside it.
        double hundredths = value.decimal * 100;
        // Written as a negated test so that NaN, for which every such comparison is false, also
        // ends up at the minimum.
        if (!(hundredths >= double(row.min))) hundredths = double(row.min);
        if (hundredths > double(row.max)) hundredths = double(row.max);
        // Rounding is needed because 1.15 * 100 comes out just below 115 in binary, and a plain
        // cast would store 114.
        video->*row.integer = int(std::llround(hundredths));
    } else if (row.integer != nullptr && video != nullptr) {
        // Narrows from 64 bits, so the value should have passed CheckInteger before.
        video->*row.integer = int(value.integer);
    }
    if (row.boolean != nullptr && video != nullptr) video->*row.boolean = value.integer != 0;
    if (row.text != nullptr && video != nullptr) {
        video->*row.text = value.text;
        // A path set here has no file read with it yet.
        if (row.text == &Settings::watermark) video->watermarkFile = nullptr;
        // Only the file that belongs to the path being set is dropped; the other watermark keeps
        // its own.
        if (row.text == &Settings::resourceWatermark) video->resourceFile = nullptr;
    }
    if (row.audio != nullptr && audio != nullptr) audio->*row.audio = int(value.integer);
}

// Checks the form alone: four whole numbers, with spaces around them allowed, but no test that
// left is less than right. The rectangle is written only when all four parse.
bool ParseRectangle(const std::string& text, RECT* rect) {
    if (text.find('\0') != std::string::npos) return false;
    int64_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The last number takes the rest of the text, so in "1,2,3,4,5" it is "4,5", which
        // ParseWhole refuses.
        const size_t comma = i < 3 ? text.find(',', start) : text.size();
        if (comma == std::string::npos) return false;
        // The 32-bit limits are tested while the number still has 64 bits, before the casts below
        // could cut it.
        if (!ParseWhole(text.substr(start, comma - start), &v[i]) || v[i] < INT32_MIN || v[i] > INT32_MAX)
            return false;
        // After "1,2,3," this equals the length of the text. substr allows that and returns an
        // empty string, which then fails to parse.
        start = comma + 1;
    }
    *rect = RECT{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
    return true;
}

// Writes the form that ParseRectangle reads, so a rectangle survives the trip to text and back.
std::string FormatRectangle(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace qzhost
