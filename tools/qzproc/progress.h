// SPDX-License-Identifier: BSD-2-Clause
// The progress line on standard error, drawn only when it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace qzproc {

using Clock = std::chrono::steady_clock;
inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class Progress {
public:
    // total 0: unknown. unit names what is counted, e.g. "frames".
    Progress(bool enabled, int64_t total, const char* unit = "frames");
    ~Progress() { Finish(); }
    void Update(int64_t done);
    // Clears the line.
    void Finish();

private:
    bool enabled_;
    bool drawn_ = false;
    int64_t total_;
    const char* unit_;
    Clock::time_point start_, last_;
};

}  // namespace qzproc
