// SPDX-License-Identifier: BSD-2-Clause
#include "qzproc/progress.h"

#include <cstdio>

namespace qzproc {

// Draws a status line that rewrites itself on standard error. Update redraws at most every 0.2 s,
// measured from construction at first, so a very short run shows nothing. Finish erases the line
// only if one was drawn, so calling it again, as the destructor does, is harmless.
Progress::Progress(bool enabled, int64_t total, const char* unit)
    : enabled_(enabled), total_(total), unit_(unit), start_(Clock::now()) {
    last_ = start_;
}

void Progress::Update(int64_t done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    // A few redraws a second are enough to read.
    if (Seconds(now - last_) < 0.2) return;
    last_ = now;
    const double elapsed = Seconds(now - start_);
    const double fps = elapsed > 0 ? done / elapsed : 0;
    if (total_ > 0 && done <= total_) {
        // Rounded to whole seconds: 100 of 300 done at 25 per second leaves 200 / 25 = 8, shown as
        // 0:08.
        const long left = fps > 0 ? long((total_ - done) / fps + 0.5) : 0;
        std::fprintf(stderr, "\r\033[K%lld of %lld %s  %.1f per second  %ld:%02ld left", static_cast<long long>(done),
                     static_cast<long long>(total_), unit_, fps, left / 60, left % 60);
    } else {
        std::fprintf(stderr, "\r\033[K%lld %s  %.1f per second", static_cast<long long>(done), unit_, fps);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::Finish() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
}

}  // namespace qzproc
