// SPDX-License-Identifier: BSD-2-Clause
// Readable names for the cases of parametrized suites, the same on every run
// (gtest allows letters, digits and '_'), so that ctest -R and --rerun-failed
// find them.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace qztest {

// An integer as part of a name: 12, m7 for -7, and the 32-bit limits as Max32 and Min32.
inline std::string NamePart(int64_t v) {
    if (v == std::numeric_limits<int32_t>::max()) return "Max32";
    if (v == std::numeric_limits<int32_t>::min()) return "Min32";
    return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
}

// A size: 640x480.
inline std::string SizeName(int64_t w, int64_t h) { return NamePart(w) + "x" + NamePart(h); }

// A name generator for INSTANTIATE_TEST_SUITE_P from a function of the parameter.
template <class F>
auto NameBy(F name) {
    return [name](const auto& info) { return std::string(name(info.param)); };
}

}  // namespace qztest
