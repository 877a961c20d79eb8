// SPDX-License-Identifier: BSD-2-Clause
// Prints the package's type stub (__init__.pyi): the keywords of VideoProcess
// and AudioProcess come from the settings table, so the stub cannot drift
// from what the module takes.
#include <cstdio>
#include <string>
#include <vector>

#include "binding_core.h"
#include "setting_names.h"
#include "settings_table.h"

namespace {

using qzhost::SettingKind;
using qzhost::SettingRow;

std::string Quoted(const char* s) { return std::string("\"") + s + "\""; }

// Every name a choice takes (its own and the other spellings), as a Literal.
std::string Names(const SettingRow& row) {
    std::vector<std::string> names;
    for (int i = 0; i < row.valueCount; ++i) names.push_back(row.values[i].nick);
    for (const auto& alias : qzhost::NickAliases(row.values, row.valueCount)) names.push_back(alias.second);
    std::string out = "Literal[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + Quoted(names[i].c_str());
    return out + "]";
}

std::string Type(const SettingRow& row) {
    switch (row.kind) {
    case SettingKind::kInteger: return "SupportsIndex";
    case SettingKind::kDecimal: return "float";
    case SettingKind::kBoolean: return "bool | str";
    case SettingKind::kChoice: return Names(row) + " | str";
    case SettingKind::kFlags: return "str | Sequence[str]";
    case SettingKind::kText: return "str | tuple[int, int, int, int]";
    case SettingKind::kFile:
        return row.text == &qzhost::Settings::watermark ? "_Path | numpy.ndarray" : "_Path";
    }
    return "object";
}

std::string Doc(const SettingRow& row) {
    std::string d = row.help;
    if (row.kind == SettingKind::kInteger)
        d += "; " + std::to_string(row.min) + ".." + std::to_string(row.max) + (*row.unit ? std::string(" ") + row.unit : "");
    if (*row.hostDefault) d += std::string("; default ") + row.hostDefault;
    return d;
}

void Keywords(qzhost::SettingGroup group, const char* indent) {
    for (const SettingRow* row : qzpy::KeywordRows(group))
        std::printf("%s%s: %s | None = ...,  # %s\n", indent, qzhost::SnakeName(*row).c_str(), Type(*row).c_str(),
                    Doc(*row).c_str());
}

void Tuple(const char* name, const qzhost::Nick* nicks, int count) {
    std::printf("%s: tuple[str, ...]  # ", name);
    for (int i = 0; i < count; ++i) std::printf("%s%s", i ? ", " : "", nicks[i].nick);
    std::printf("\n");
}

}  // namespace

int main() {
    std::printf(
        "# Generated from the settings table by make_stub: do not edit.\n"
        "import os\n"
        "from typing import Literal, Sequence, SupportsIndex, overload\n\n"
        "import numpy\n\n"
        "_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]\n"
        "_Planes = tuple[numpy.ndarray, numpy.ndarray, numpy.ndarray]\n\n"
        "SETTING_NAMES: tuple[str, ...]\n"
        "AUDIO_SETTING_NAMES: tuple[str, ...]\n"
        "SETTING_KINDS: dict[str, str]\n"
        "MAX_SIZE: int\n");
    Tuple("METHODS", qzhost::kMethods, qzhost::kMethodCount);
    Tuple("ASPECTS", qzhost::kAspects, qzhost::kAspectCount);
    Tuple("FILTERS", qzhost::kFilters, qzhost::kFilterCount);
    Tuple("POSITIONS", qzhost::kPositions, qzhost::kPositionCount);
    Tuple("AUDIO_QUALITIES", qzhost::kAudioQualities, qzhost::kAudioQualityCount);
    std::printf("\nclass VideoProcess:\n    def __init__(\n        self,\n        *,\n");
    Keywords(qzhost::SettingGroup::kVideo, "        ");
    std::printf("    ) -> None: ...\n    def set(\n        self,\n        *,\n");
    Keywords(qzhost::SettingGroup::kVideo, "        ");
    std::printf(
        "    ) -> None: ...\n"
        "    @property\n"
        "    def settings(self) -> dict[str, object]: ...\n"
        "    def output_size(self, width: int, height: int) -> tuple[int, int]: ...\n"
        "    @overload\n"
        "    def process(self, y: numpy.ndarray, u: numpy.ndarray, v: numpy.ndarray,\n"
        "                out: _Planes | None = None) -> _Planes: ...\n"
        "    @overload\n"
        "    def process(self, y: object) -> object: ...\n"
        "    def process_planes(self, y: numpy.ndarray, u: numpy.ndarray, v: numpy.ndarray,\n"
        "                       out: _Planes | None = None) -> _Planes: ...\n"
        "    def snapshot(self, path: _Path, watermark: bool = False) -> None: ...\n\n"
        "class AudioProcess:\n    def __init__(\n        self,\n        *,\n");
    Keywords(qzhost::SettingGroup::kAudio, "        ");
    std::printf(
        "    ) -> None: ...\n"
        "    def push(self, samples: numpy.ndarray) -> numpy.ndarray: ...\n"
        "    def flush(self) -> numpy.ndarray: ...\n"
        "    volume: int\n"
        "    @property\n"
        "    def quality(self) -> str: ...\n");
    return 0;
}
