// SPDX-License-Identifier: BSD-2-Clause
// The one table of the hosts' settings. Every host (the GStreamer elements,
// the VLC module, qzproc, the Python module, the JavaScript package) maps
// its own idiom from these rows, so a value one host takes every host takes,
// and the messages are the same wherever our code writes them. A new setting
// is one row of SettingRows().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_settings.h"
#include "setting_names.h"

namespace qzhost {

// The audio hosts' settings. Rates and channels of 0 are "not set": the
// input's are kept.
struct AudioSettings {
    int inputRate = 0, inputChannels = 0;
    int outputRate = 0, outputChannels = 0;
    int volume = kDefaultVolume;
    int quality = kDefaultAudioQuality;
};

enum class SettingKind { kInteger, kDecimal, kBoolean, kChoice, kFlags, kText, kFile };
// What a change of the setting costs the video host.
enum class SettingCost { kNothing, kWatermarkReload, kNewProcess };
enum class SettingGroup { kVideo, kAudio };
// The hosts that offer a setting.
enum : unsigned {
    kHostGStreamer = 1u << 0,
    kHostVlc = 1u << 1,
    kHostQzproc = 1u << 2,
    kHostPython = 1u << 3,
    kHostJavaScript = 1u << 4,
    kEveryHost = 0x1f,
};

struct SettingRow {
    const char* name;  // the plugins' spelling: "watermark-position"
    // The GStreamer property's name where GStreamer's own elements spell the
    // setting otherwise ("n-threads", as videoconvertscale has it); null: name.
    const char* gstreamerName;
    SettingKind kind;
    SettingGroup group;
    int64_t min, max;         // integers, and the range of a decimal's hundredths
    const char* hostDefault;  // what every host starts from, as text
    const char* libraryDefault;  // the library's own, where the hosts differ; null: the same
    const Nick* values;          // choices and flags
    int valueCount;
    const char* unit;  // "pixels", "percent", ...; "" for none
    const char* help;  // one line
    SettingCost cost;
    unsigned hosts;
    // Where the value lives: exactly one of these is set.
    int Settings::*integer;
    bool Settings::*boolean;
    std::string Settings::*text;
    int AudioSettings::*audio;
};

// Every row, video settings first.
const std::vector<SettingRow>& SettingRows();

// The row named name in any host's spelling ("watermark-position",
// "watermark_position", "watermarkPosition"), or null.
const SettingRow* FindSetting(const std::string& name);
std::string SnakeName(const SettingRow& row);  // watermark_position
std::string CamelName(const SettingRow& row);  // watermarkPosition
const char* GStreamerName(const SettingRow& row);  // n-threads

// A value of any kind: integers, booleans (0, 1), choices and flags in
// integer, decimals in decimal, texts and paths in text.
struct SettingValue {
    int64_t integer = 0;
    double decimal = 0;
    std::string text;
};

// Parses text as the row's value. Integers are decimal digits with an
// optional sign; booleans true/false, yes/no, on/off or 1/0; choices by name
// or another spelling (any case); flags as names joined by ',' or '+'; a
// decimal as a decimal number. False with the message on a malformed or
// out-of-range value.
bool ParseSettingValue(const SettingRow& row, const std::string& text, SettingValue* value, std::string* error);
// Checks a value given as a number (Python's int, JavaScript's number): a
// whole number inside the row's range, a choice's value, flag bits of the
// row's, a decimal inside its range. The message names the value as given.
bool CheckInteger(const SettingRow& row, int64_t v, std::string* error);
bool CheckNumber(const SettingRow& row, double v, std::string* error);
// The value as the hosts write it: names for choices and flags.
std::string FormatSettingValue(const SettingRow& row, const SettingValue& value);
// "a whole number from 0 to 16384", "one of bilinear or nearest", ...
std::string Expectation(const SettingRow& row);
// The message for a refused value, the same in every host that writes one.
std::string BadValueMessage(const SettingRow& row, const std::string& given);

SettingValue DefaultValue(const SettingRow& row);
SettingValue GetSetting(const SettingRow& row, const Settings& video, const AudioSettings& audio);
// Stores a checked value. A file setting stores its path only: the host
// reads the file (the media library's readers) and keeps what it read.
void PutSetting(const SettingRow& row, const SettingValue& value, Settings* video, AudioSettings* audio);

// One rectangle grammar for every host: "L,T,R,B", four decimal integers
// within 32 bits, each with an optional sign and spaces around it.
bool ParseRectangle(const std::string& text, RECT* rect);
std::string FormatRectangle(const RECT& rect);

}  // namespace qzhost
