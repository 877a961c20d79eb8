// SPDX-License-Identifier: BSD-2-Clause
// The Python module's checks without the interpreter: keyword values against
// the settings table, numpy planes (shapes, strides, overlaps) and sample
// blocks. native.cpp turns Python objects into these records; the fuzz
// target drives the same code with any values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_adapter.h"
#include "settings_table.h"

namespace qzpy {

// A keyword's value as Python gave it.
struct KeywordValue {
    enum class Type { kNone, kBool, kInteger, kFloat, kText, kList, kOther };
    Type type = Type::kNone;
    int64_t integer = 0;    // kBool (0, 1) and kInteger
    bool overflow = false;  // kInteger beyond 64 bits
    double number = 0;      // kFloat
    std::string text;       // kText: the text (a path's bytes); otherwise the value as str() shows it
    std::vector<KeywordValue> items;  // kList
};

// The rows a Python object takes (kHostPython rows of the group), in table order.
std::vector<const qzhost::SettingRow*> KeywordRows(qzhost::SettingGroup group);
// The row of a snake_case keyword among them, or null.
const qzhost::SettingRow* FindKeyword(qzhost::SettingGroup group, const std::string& keyword);

// Checks a value for a row with the table's parsers: None is the hosts'
// default; bools only for boolean rows; whole numbers (also as floats) for
// numeric rows, choices and flag bits; text as any host's text; lists of
// names for flags and four whole numbers for a rectangle. False with the
// table's message, the name in snake_case.
bool ToSetting(const qzhost::SettingRow& row, const KeywordValue& value, qzhost::SettingValue* out, std::string* error);
// BadValueMessage with the keyword's spelling.
std::string BadValue(const qzhost::SettingRow& row, const std::string& given);
// Text for a message: NUL and other control bytes escaped, so that nothing cuts it.
std::string Shown(const std::string& text);

// A 2-D uint8 array as numpy describes it: strides in bytes, either sign.
struct PlaneView {
    const uint8_t* data = nullptr;
    int64_t rows = 0, cols = 0;
    int64_t rowStride = 0, colStride = 0;
};

// Whether the library can read a plane's rows where they are: adjacent
// columns, rows forward and apart, a pitch within 32 bits. Others are read
// from a packed copy.
bool ReadableInPlace(const PlaneView& p);
// The shape of an input plane against what the frame needs (-1: any);
// false with the message.
bool CheckInputShape(const char* what, const PlaneView& p, int64_t rows, int64_t cols, std::string* error);
// The luma size of a frame; false unless 1x1 up to what the library's 32-bit sizes allow.
bool CheckFrameSize(int64_t rows, int64_t cols, std::string* error);
// An output plane: the shape wanted, writeable, rows the library can write in place.
bool CheckOutputPlane(const char* what, const PlaneView& p, int64_t rows, int64_t cols, bool writeable,
                      std::string* error);
// The first and one past the last byte a plane's samples occupy.
void Extent(const PlaneView& p, uintptr_t* begin, uintptr_t* end);
// Whether the bytes two planes span meet (the library refuses such planes too).
bool Overlap(const PlaneView& a, const PlaneView& b);
// Output planes must share no memory with the input planes or with each other:
// the library would read what it has already written.
bool CheckApart(const PlaneView in[3], const PlaneView out[3], std::string* error);
// A plane the library reads or writes in place (ReadableInPlace must hold).
qzhost::Plane ToPlane(const PlaneView& p);

// A block of int16 samples: flat with whole frames, or frames x channels.
// ndim and shape as numpy gives them; false with the message.
bool CheckSampleShape(int ndim, const int64_t* shape, int channels, std::string* error);

}  // namespace qzpy
