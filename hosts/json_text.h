// SPDX-License-Identifier: BSD-2-Clause
// A text as a JSON string: for the settings table handed to JavaScript and
// to the tests that compare the hosts with it.
#pragma once

#include <cstdio>
#include <string>

namespace qzhost {

inline std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out += esc;
        } else {
            out += c;
        }
    }
    return out + '"';
}

}  // namespace qzhost
