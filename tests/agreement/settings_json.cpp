// SPDX-License-Identifier: BSD-2-Clause
// Prints the hosts' settings table as JSON: every row with the hosts that
// have it, and what the table itself takes and refuses at the cases the
// agreement checks try in every host. The table is the reference.
#include <cstdio>
#include <string>
#include <vector>

#include "setting_names.h"
#include "settings_table.h"
#include "json_text.h"

namespace {

using qzhost::SettingKind;
using qzhost::SettingRow;


// The names are part of the JSON output. With no default case, a compiler that checks switches can
// point out a new kind missing here; the last return covers values outside the enumerators.
const char* KindName(SettingKind kind) {
    switch (kind) {
    case SettingKind::kInteger: return "integer";
    case SettingKind::kDecimal: return "decimal";
    case SettingKind::kBoolean: return "boolean";
    case SettingKind::kChoice: return "choice";
    case SettingKind::kFlags: return "flags";
    case SettingKind::kText: return "text";
    case SettingKind::kFile: return "file";
    }
    return "text";
}

// Turns the host bit mask into a JSON array, in the order of kHosts whatever the order of the
// bits. A bit without an entry there is left out silently, so a new host needs its line in the
// table.
std::string Hosts(unsigned bits) {
    static const struct {
        unsigned bit;
        const char* name;
    } kHosts[] = {{qzhost::kHostGStreamer, "gstreamer"}, {qzhost::kHostVlc, "vlc"}, {qzhost::kHostQzproc, "qzproc"},
                  {qzhost::kHostPython, "python"},       {qzhost::kHostJavaScript, "javascript"}};
    std::string out = "[";
    for (const auto& h : kHosts)
        if ((bits & h.bit) != 0) out += std::string(out.size() > 1 ? "," : "") + qzhost::JsonString(h.name);
    return out + "]";
}

// One case: the value as every host is given it, and whether the table takes it.
std::string Case(const SettingRow& row, const std::string& given) {
    // The parser needs somewhere to store its result, but only its verdict is reported.
    qzhost::SettingValue v;
    const bool taken = qzhost::ParseSettingValue(row, given, &v, nullptr);
    return "{\"value\":" + qzhost::JsonString(given) + ",\"taken\":" + (taken ? "true" : "false") + "}";
}

// 125 -> "1.25", -5 -> "-0.05".
std::string Hundredths(int64_t v) {
    // The sign is printed separately because whole-number division would lose it: -5 / 100 is 0.
    // Here -5 becomes 5, which prints as "-", 0 and "05".
    const long long whole = static_cast<long long>(v < 0 ? -v : v);
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", v < 0 ? "-" : "", whole / 100, whole % 100);
    return text;
}

// Builds one row's object: fields common to all kinds, then those of its kind, then the cases.
// Boolean, text and file rows add no cases, so their list is empty.
std::string Row(const SettingRow& row) {
    std::string out = "{\"name\":" + qzhost::JsonString(row.name) + ",\"snake\":" + qzhost::JsonString(qzhost::SnakeName(row)) +
                      ",\"camel\":" + qzhost::JsonString(qzhost::CamelName(row)) +
                      ",\"gstreamer\":" + qzhost::JsonString(qzhost::GStreamerName(row)) + ",\"kind\":" + qzhost::JsonString(KindName(row.kind)) +
                      ",\"group\":" + qzhost::JsonString(row.group == qzhost::SettingGroup::kAudio ? "audio" : "video") +
                      ",\"hosts\":" + Hosts(row.hosts);
    // A row without an entry gives an unquoted JSON null for both fields; an entry without a
    // qzprocValue gives null for the second only.
    const qzhost::SettingName* qzproc = qzhost::FindSettingName(row.name);
    out += ",\"qzproc\":" + (qzproc != nullptr ? qzhost::JsonString(qzproc->qzproc) : std::string("null"));
    out += ",\"qzprocValue\":" +
           (qzproc != nullptr && qzproc->qzprocValue != nullptr ? qzhost::JsonString(qzproc->qzprocValue) : std::string("null"));
    std::vector<std::string> cases;
    if (row.kind == SettingKind::kInteger) {
        out += ",\"min\":" + std::to_string(row.min) + ",\"max\":" + std::to_string(row.max);
        // Both edges and one step outside each: a range of 0 to 100 yields 0, 100, -1 and 101.
        // Whether each is taken is asked of the parser, not assumed from its position.
        for (const int64_t v : {row.min, row.max, row.min - 1, row.max + 1}) cases.push_back(Case(row, std::to_string(v)));
    }
    if (row.kind == SettingKind::kDecimal) {
        // Hundredths: the edges and one hundredth beyond each, written as every host is given them.
        out += ",\"min\":" + std::to_string(row.min) + ",\"max\":" + std::to_string(row.max);
        // Only the cases are written as decimals; min and max above stay whole hundredths. With a
        // maximum of 250 the field reads 250, while its case is "2.50" and the one beyond it
        // "2.51".
        for (const int64_t v : {row.min, row.max, row.min - 1, row.max + 1}) cases.push_back(Case(row, Hundredths(v)));
    }
    if (row.kind == SettingKind::kChoice || row.kind == SettingKind::kFlags) {
        std::string names = "[", aliases = "[";
        for (int i = 0; i < row.valueCount; ++i) {
            names += std::string(i ? "," : "") + qzhost::JsonString(row.values[i].nick);
            cases.push_back(Case(row, row.values[i].nick));
        }
        // Aliases are tried like the listed names but reported in their own array, so a reader can
        // tell the two apart.
        for (const auto& a : qzhost::NickAliases(row.values, row.valueCount)) {
            aliases += std::string(aliases.size() > 1 ? "," : "") + qzhost::JsonString(a.second);
            cases.push_back(Case(row, a.second));
        }
        out += ",\"values\":" + names + "],\"aliases\":" + aliases + "]";
        // A name meant to match nothing, so that the answer to an unknown name is recorded as
        // well.
        cases.push_back(Case(row, "no-such-name"));
    }
    std::string list = "[";
    // Each case is already a finished JSON object, so it is joined as it is; quoting it again
    // would turn it into a string.
    for (const std::string& c : cases) list += (list.size() > 1 ? "," : "") + c;
    out += ",\"cases\":" + list + "]";
    // The refusal with a placeholder for the value as given: hosts spell the name their way.
    out += ",\"expectation\":" + qzhost::JsonString(qzhost::Expectation(row)) +
           ",\"refusal\":" + qzhost::JsonString(qzhost::BadValueMessage(row, "@VALUE@"));
    return out + "}";
}

}  // namespace

int main() {
    std::string out = "{\"rows\":[";
    bool first = true;
    // Each row starts on a new line, with the comma ending the line before it, so the output can
    // be compared row by row and has no trailing comma.
    for (const SettingRow& row : qzhost::SettingRows()) {
        out += (first ? "\n" : ",\n") + Row(row);
        first = false;
    }
    out += "\n]}\n";
    // Nothing is printed until every row has been built.
    std::fputs(out.c_str(), stdout);
    return 0;
}
