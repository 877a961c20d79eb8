#include "qzproc/progress.h"

#include <cstdio>

namespace qzproc {

Progress::Progress(bool enabled, int64_t total) : enabled_(enabled), total_(total), start_(Clock::now()) {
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
        const long left = fps > 0 ? long((total_ - done) / fps + 0.5) : 0;
        std::fprintf(stderr, "\r\033[Kframe %lld of %lld  %.1f fps  %ld:%02ld left", static_cast<long long>(done),
                     static_cast<long long>(total_), fps, left / 60, left % 60);
    } else {
        std::fprintf(stderr, "\r\033[Kframe %lld  %.1f fps", static_cast<long long>(done), fps);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::Finish() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
}

}  // namespace qzproc
