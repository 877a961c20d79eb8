// SPDX-License-Identifier: BSD-2-Clause
#include "binding_core.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace qzpy {

using qzhost::SettingKind;
using qzhost::SettingRow;
using qzhost::SettingValue;
using Type = KeywordValue::Type;

std::vector<const SettingRow*> KeywordRows(qzhost::SettingGroup group) {
    std::vector<const SettingRow*> rows;
    for (const SettingRow& r : qzhost::SettingRows())
        if (r.group == group && (r.hosts & qzhost::kHostPython) != 0) rows.push_back(&r);
    return rows;
}

// Compares the snake_case spelling of each row exactly, case included. A keyword of the other
// group is not found, so native.cpp reports it as unknown just like a misspelt one.
const SettingRow* FindKeyword(qzhost::SettingGroup group, const std::string& keyword) {
    for (const SettingRow* r : KeywordRows(group))
        if (qzhost::SnakeName(*r) == keyword) return r;
    return nullptr;
}

std::string Shown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xc3 would be negative and pass the test below
        // 0x20; unsigned, the bytes of UTF-8 text are kept as they are.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out;
}

// Works only while the table's message begins with row.name: that many characters are cut from its
// front and the snake_case name put there.
std::string BadValue(const SettingRow& row, const std::string& given) {
    // The table's message, the name spelt as Python spells it.
    return qzhost::SnakeName(row) + qzhost::BadValueMessage(row, given).substr(std::char_traits<char>::length(row.name));
}

namespace {

bool IsRectangle(const SettingRow& row) { return row.text == &qzhost::Settings::watermarkRect; }

// Choices, flags and booleans count as numeric, so an integer may stand for them where
// CheckInteger allows it.
bool Numeric(const SettingRow& row) { return row.kind != SettingKind::kText && row.kind != SettingKind::kFile; }

}  // namespace

// The result is built in v and stored at the end, so a refused value leaves *out as it was.
bool ToSetting(const SettingRow& row, const KeywordValue& value, SettingValue* out, std::string* error) {
    auto refuse = [&](const std::string& given) {
        if (error != nullptr) *error = BadValue(row, Shown(given));
        return false;
    };
    SettingValue v;
    switch (value.type) {
    case Type::kNone:
        *out = qzhost::DefaultValue(row);
        return true;
    case Type::kBool:
        // Python's True is also the integer 1; kept apart here, it cannot slip into an integer
        // row. native.cpp leaves text empty for bools, so the message is made from integer.
        if (row.kind != SettingKind::kBoolean) return refuse(value.integer != 0 ? "True" : "False");
        v.integer = value.integer != 0 ? 1 : 0;
        break;
    case Type::kInteger:
        // overflow is tested before the range check, because the integer beside it is then no real
        // value.
        if (!Numeric(row) || value.overflow || !qzhost::CheckInteger(row, value.integer, nullptr))
            return refuse(value.text);
        v.integer = value.integer;
        v.decimal = double(value.integer);
        break;
    case Type::kFloat:
        if (!Numeric(row) || !qzhost::CheckNumber(row, value.number, nullptr)) return refuse(value.text);
        // CheckNumber took only whole numbers within 64 bits for every kind but decimals.
        v.decimal = value.number;
        if (row.kind != SettingKind::kDecimal) v.integer = int64_t(value.number);
        break;
    case Type::kText:
        if (!qzhost::ParseSettingValue(row, value.text, &v, nullptr)) return refuse(value.text);
        break;
    case Type::kList:
        if (row.kind == SettingKind::kFlags) {
            // Each item a name, or names joined as in any other host.
            int64_t bits = 0;
            // Names are joined by OR, so order and repeats do not matter: bits 1, 4 and 1 give 5,
            // and an empty list gives 0. An item that fails is named alone in the message.
            for (const KeywordValue& item : value.items) {
                SettingValue one;
                if (item.type != Type::kText) return refuse(item.text);
                if (!qzhost::ParseSettingValue(row, item.text, &one, nullptr)) return refuse(item.text);
                bits |= one.integer;
            }
            v.integer = bits;
        } else if (IsRectangle(row)) {
            if (value.items.size() != 4) return refuse(value.text);
            RECT r;
            int32_t* edges[4] = {&r.left, &r.top, &r.right, &r.bottom};
            for (size_t i = 0; i < 4; ++i) {
                const KeywordValue& item = value.items[i];
                // Tested before the narrowing below, where 4294967296 would turn into 0.
                if (item.type != Type::kInteger || item.overflow || item.integer < INT32_MIN ||
                    item.integer > INT32_MAX)
                    return refuse(value.text);
                *edges[i] = int32_t(item.integer);
            }
            // Goes through the text form so that a list meets the same checks as a rectangle typed
            // as text.
            if (!qzhost::ParseSettingValue(row, qzhost::FormatRectangle(r), &v, nullptr)) return refuse(value.text);
        } else {
            return refuse(value.text);
        }
        break;
    case Type::kOther:
        return refuse(value.text);
    }
    *out = v;
    return true;
}

// A 1920-column plane with a pitch of 2048 passes; one flipped upside down has a negative
// rowStride and fails, as does one channel of packed RGB with colStride 3.
bool ReadableInPlace(const PlaneView& p) {
    return p.colStride == 1 && p.rowStride >= p.cols && p.rowStride <= INT32_MAX;
}

bool CheckInputShape(const char* what, const PlaneView& p, int64_t rows, int64_t cols, std::string* error) {
    if ((rows >= 0 && p.rows != rows) || (cols >= 0 && p.cols != cols)) {
        *error = std::string("the ") + what + " plane is " + std::to_string(p.rows) + "x" + std::to_string(p.cols) +
                 " (rows x columns); the frame needs " + std::to_string(rows) + "x" + std::to_string(cols);
        return false;
    }
    return true;
}

bool CheckFrameSize(int64_t rows, int64_t cols, std::string* error) {
    if (rows < 1 || cols < 1) {
        *error = "a frame must be at least 1x1";
        return false;
    }
    // The library's sizes and pitches are 32-bit.
    if (rows > INT32_MAX / 2 || cols > INT32_MAX / 2) {
        *error = "a frame of " + std::to_string(cols) + "x" + std::to_string(rows) + " is too large";
        return false;
    }
    return true;
}

bool CheckOutputPlane(const char* what, const PlaneView& p, int64_t rows, int64_t cols, bool writeable,
                      std::string* error) {
    if (p.rows != rows || p.cols != cols) {
        *error = std::string("the output ") + what + " plane must be a 2-D uint8 array of " + std::to_string(rows) +
                 "x" + std::to_string(cols);
        return false;
    }
    if (!writeable) {
        *error = std::string("the output ") + what + " plane is read-only";
        return false;
    }
    // An input of another layout is copied first, but results written to a copy would not reach
    // the caller's array, so an output is refused.
    if (!ReadableInPlace(p)) {
        *error = std::string("the output ") + what + " plane must have adjacent columns and forward rows";
        return false;
    }
    return true;
}

void Extent(const PlaneView& p, uintptr_t* begin, uintptr_t* end) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(p.data);
    if (p.rows <= 0 || p.cols <= 0) {
        *begin = *end = base;
        return;
    }
    // Offsets of the first and last sample along each axis, whatever the strides' signs.
    const int64_t r = (p.rows - 1) * p.rowStride, c = (p.cols - 1) * p.colStride;
    // Three rows of four columns at address 1000 with rowStride -8 and colStride 1: r is -16 and c
    // is 3, so lo is -16, hi is 3 and the span is 984 up to 1004.
    const int64_t lo = std::min<int64_t>(0, r) + std::min<int64_t>(0, c);
    const int64_t hi = std::max<int64_t>(0, r) + std::max<int64_t>(0, c);
    *begin = base + uintptr_t(lo);
    *end = base + uintptr_t(hi) + 1;
}

bool Overlap(const PlaneView& a, const PlaneView& b) {
    // By the bytes each spans, as the library's own check: planes that only
    // interleave (the left and right halves of one array) count as overlapping.
    uintptr_t a0, a1, b0, b1;
    Extent(a, &a0, &a1);
    Extent(b, &b0, &b1);
    // The first two tests keep an empty plane from overlapping; the others treat the ends as open,
    // so spans 0 to 100 and 100 to 200 are apart.
    return a0 < a1 && b0 < b1 && a0 < b1 && b0 < a1;
}

bool CheckApart(const PlaneView in[3], const PlaneView out[3], std::string* error) {
    static const char* const kNames[3] = {"Y", "U", "V"};
    for (int o = 0; o < 3; ++o) {
        for (int i = 0; i < 3; ++i) {
            if (Overlap(out[o], in[i])) {
                *error = std::string("the output ") + kNames[o] + " plane overlaps the input " + kNames[i] +
                         " plane: out= must not share memory with the input";
                return false;
            }
        }
        for (int i = 0; i < o; ++i) {
            if (Overlap(out[o], out[i])) {
                *error = std::string("the output ") + kNames[o] + " plane overlaps the output " + kNames[i] + " plane";
                return false;
            }
        }
    }
    return true;
}

// Plane serves input and output alike, hence the dropped const; the cast of the stride loses
// nothing once ReadableInPlace holds.
qzhost::Plane ToPlane(const PlaneView& p) {
    qzhost::Plane plane;
    plane.data = const_cast<uint8_t*>(p.data);
    plane.stride = int(p.rowStride);
    return plane;
}

bool CheckSampleShape(int ndim, const int64_t* shape, int channels, std::string* error) {
    if (ndim == 1) {
        // channels must not be zero. With two channels 7 samples leave a remainder of 1 and are
        // refused; an empty array passes.
        if (shape[0] % channels != 0) {
            *error = std::to_string(shape[0]) + " samples are not whole frames of " + std::to_string(channels) +
                     " channels";
            return false;
        }
        return true;
    }
    if (ndim == 2) {
        // A stereo block must be shaped like (480, 2); (2, 480), channels first, is refused.
        if (shape[1] != channels) {
            *error = "a block of shape (" + std::to_string(shape[0]) + ", " + std::to_string(shape[1]) +
                     ") is not (frames, " + std::to_string(channels) + "): samples are frames x channels, or flat";
            return false;
        }
        return true;
    }
    *error = "samples must be a flat array or frames x channels, not " + std::to_string(ndim) + "-D";
    return false;
}

}  // namespace qzpy
