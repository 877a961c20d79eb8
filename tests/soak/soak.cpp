// SPDX-License-Identifier: BSD-2-Clause
// Soak run: one VideoProcess driven for many frames while its settings, crop,
// watermarks and decoder frame size change every few frames, and recreated
// with a new output target every few thousand frames. Resident memory is
// sampled from /proc/self/statm; the run fails when it grew by more than the
// tolerance between frame 1,000 and the end.
//
// usage: qz_soak [FRAMES (100000)] [TOLERANCE_KIB (1024)]
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_Resource.h"
#include "support/fake_decoder.h"

#if defined(__SANITIZE_ADDRESS__)
#define QZ_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_SOAK_ASAN 1
#endif
#endif

namespace {

FILE* g_report = stderr;

int64_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return -1;
    long long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    return n == 2 ? int64_t(resident) * sysconf(_SC_PAGESIZE) : -1;
}

std::vector<uint8_t> MakeFrame(int w, int h, std::mt19937& rng) {
    const size_t cw = size_t(w + 1) / 2, ch = size_t(h + 1) / 2;
    const size_t image = size_t(w) * h + 2 * cw * ch;
    std::vector<uint8_t> f(40 + image);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 12;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(image);
    std::memcpy(f.data(), &hdr, 40);
    for (size_t i = 40; i < f.size(); ++i) f[i] = uint8_t(rng() >> 24);
    return f;
}

// Prepared frames of a few sizes; the decoder serves one of those of the
// size selected, the next one at every tick.
class FrameSource {
public:
    explicit FrameSource(std::mt19937& rng) {
        const int sizes[][2] = {{320, 240}, {176, 144}, {161, 97}, {64, 36}, {1, 1}};
        for (const auto& s : sizes) {
            Size z{s[0], s[1], {}};
            for (int k = 0; k < 3; ++k) z.frames.push_back(MakeFrame(s[0], s[1], rng));
            sizes_.push_back(std::move(z));
        }
    }
    void Select(qztest::FakeVideoDecoder& decoder, size_t i) {
        current_ = i % sizes_.size();
        decoder.format.width = sizes_[current_].w;
        decoder.format.height = sizes_[current_].h;
        Serve(decoder);
    }
    void Advance(qztest::FakeVideoDecoder& decoder) {
        ++tick_;
        Serve(decoder);
    }
    size_t sizeCount() const { return sizes_.size(); }

private:
    void Serve(qztest::FakeVideoDecoder& decoder) const {
        const auto& frames = sizes_[current_].frames;
        decoder.frame = frames[tick_ % frames.size()];
    }
    struct Size {
        int w, h;
        std::vector<std::vector<uint8_t>> frames;
    };
    std::vector<Size> sizes_;
    size_t current_ = 0;
    size_t tick_ = 0;
};

// A 32-bit bitmap with alpha, the pixels after the header.
std::vector<uint8_t> MakeBitmap(int w, int h, std::mt19937& rng) {
    std::vector<uint8_t> b = qztest::MakeBitmap32(w, h);
    for (size_t i = 40; i < b.size(); ++i) b[i] = uint8_t(rng() >> 24);
    return b;
}

// The bytes of a "Y41A" resource of w x h.
std::vector<uint8_t> MakeResource(int w, int h, std::mt19937& rng) {
    const size_t c = size_t((w + 1) / 2) * ((h + 1) / 2);
    std::vector<uint8_t> r(54 + 2 * size_t(w) * h + 2 * c);
    for (auto& v : r) v = uint8_t(rng() >> 24);
    const int32_t fields[3] = {40, w, h};
    std::memcpy(r.data() + 14, fields, sizeof fields);
    return r;
}

struct Watermarks {
    std::vector<std::vector<uint8_t>> bitmaps;
    std::vector<uint8_t> resource;
};

int32_t Pick(std::mt19937& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

RECT RandomRect(std::mt19937& rng, int w, int h) {
    RECT r;
    r.left = Pick(rng, -10, w);
    r.top = Pick(rng, -10, h);
    r.right = r.left + Pick(rng, -2, w);
    r.bottom = r.top + Pick(rng, -2, h);
    return r;
}

void ChangeSomething(VideoDecoder* p, qztest::FakeVideoDecoder& decoder, FrameSource& source, const Watermarks& wm,
                     std::mt19937& rng) {
    const VideoFormat* f = p->GetFormat();
    switch (Pick(rng, 0, 12)) {
        case 0: PCSetVideoBrightness(p, Pick(rng, 0, 3) == 0 ? 0 : Pick(rng, -128, 128)); break;
        case 1: PCSetContrast(p, Pick(rng, 0, 3) == 0 ? 0 : Pick(rng, -128, 128)); break;
        case 2: PCSetVideoSaturation(p, Pick(rng, 0, 3) == 0 ? 0 : Pick(rng, -128, 128)); break;
        case 3: PCSetExFilterFlag(p, Pick(rng, 0, 2) == 0 ? 0 : Pick(rng, 0, 63)); break;
        case 4: PCSetFlipFlag(p, Pick(rng, 0, 3)); break;
        case 5: {
            const VideoFormat* df = decoder.GetFormat();
            const RECT r = RandomRect(rng, df->width, df->height);
            PCSetCropRect(p, Pick(rng, 0, 2) == 0 ? nullptr : &r);
            break;
        }
        case 6: {
            const auto& b = wm.bitmaps[size_t(Pick(rng, 0, int32_t(wm.bitmaps.size()) - 1))];
            const auto* lpbi = Pick(rng, 0, 5) == 0 ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(b.data());
            PCSetWatermarkImageAlign(p, lpbi, nullptr, Pick(rng, 0, 9), Pick(rng, 0, 100));
            break;
        }
        case 7: {
            const auto& b = wm.bitmaps[size_t(Pick(rng, 0, int32_t(wm.bitmaps.size()) - 1))];
            const RECT r = RandomRect(rng, f->width, f->height);
            PCSetWatermarkImage(p, reinterpret_cast<const BITMAPINFOHEADER*>(b.data()), nullptr, &r,
                                Pick(rng, 0, 100));
            break;
        }
        case 8: PCSetWatermarkResourceAlign(p, nullptr, L"soak", Pick(rng, 0, 9), Pick(rng, 0, 100)); break;
        case 9: {
            const RECT r = RandomRect(rng, f->width, f->height);
            PCSetWatermarkResource(p, nullptr, Pick(rng, 0, 4) == 0 ? L"absent" : L"soak", &r, Pick(rng, 0, 100));
            break;
        }
        case 10: PCSetWatermarkHideFlag(p, Pick(rng, 0, 1)); break;
        case 11: source.Select(decoder, size_t(Pick(rng, 0, int32_t(source.sizeCount()) - 1))); break;
        default: decoder.noFrame = Pick(rng, 0, 9) == 0; break;
    }
}

// kind 0 .. 4: a target of that size; 5: no target; -1: any of them.
VideoDecoder* NewProcess(qztest::FakeVideoDecoder& decoder, std::mt19937& rng, int kind = -1) {
    if (kind < 0) kind = Pick(rng, 0, 5);
    if (kind == 5) return PCCreateVideoProcess(&decoder, nullptr);
    const int sizes[][2] = {{640, 480}, {352, 288}, {320, 180}, {161, 97}, {2, 2}};
    const OutputTarget t{sizes[kind][0], sizes[kind][1], Pick(rng, 0, 2), Pick(rng, 0, 5)};
    return PCCreateVideoProcess(&decoder, &t);
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const long toleranceKiB = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1024;
    if (frames < 1000) {
        std::fprintf(stderr, "usage: qz_soak [FRAMES >= 1000] [TOLERANCE_KIB]\n");
        return 2;
    }
    // The image loader prints a line per call: keep the report apart from them.
    const int reportFd = dup(1);
    if (reportFd >= 0) g_report = fdopen(reportFd, "w");
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
    // A fixed mmap threshold, so that large blocks freed go back to the
    // system instead of moving the heap's threshold up.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    std::mt19937 rng(20261222);
    FrameSource source(rng);
    qztest::FakeVideoDecoder decoder;
    source.Select(decoder, 0);
    Watermarks wm;
    wm.bitmaps.push_back(MakeBitmap(200, 100, rng));
    wm.bitmaps.push_back(MakeBitmap(33, 77, rng));
    wm.bitmaps.push_back(MakeBitmap(3, 3, rng));
    wm.resource = MakeResource(120, 45, rng);
    QZRegisterResource(nullptr, L"Y41A", L"soak", wm.resource.data(), wm.resource.size());

    // The first 1,000 frames visit every kind of process, so that the heap has
    // seen every size of block before the first sample.
    VideoDecoder* process = NewProcess(decoder, rng, 0);
    long nextChange = Pick(rng, 1, 8);
    long nextRecreate = 160;
    int64_t rssAt1000 = 0;
    int64_t peak = 0;
    long nonNull = 0;
    const std::string capture = "/tmp/qz_soak_" + std::to_string(getpid()) + ".bmp";
    const std::wstring wcapture(capture.begin(), capture.end());
    for (long i = 1; i <= frames; ++i) {
        if (i == nextRecreate) {
            PCDestroyVideoProcess(process);
            process = NewProcess(decoder, rng, i < 1000 ? int(i / 160) % 6 : -1);
            nextRecreate = i < 800 ? i + 160 : i + Pick(rng, 2000, 5000);
        }
        while (i >= nextChange) {
            ChangeSomething(process, decoder, source, wm, rng);
            nextChange = i + Pick(rng, 1, 8);
        }
        source.Advance(decoder);
        if (process->GetFrame() != nullptr) ++nonNull;
        if (i % 10000 == 0) {
            PCCapturePicture(process, wcapture.c_str(), 0, 1);
            unlink(capture.c_str());
        }
        if (i % 1000 == 0) {
            const int64_t rss = ResidentBytes();
            if (rss > peak) peak = rss;
        }
        if (i == 1000) {
            // Sampled between two processes, as at the end: what stays is
            // what the library keeps, whatever the live target's size.
            PCDestroyVideoProcess(process);
            rssAt1000 = ResidentBytes();
            process = NewProcess(decoder, rng);
        }
    }
    PCDestroyVideoProcess(process);
    const int64_t rssEnd = ResidentBytes();
    QZRegisterResource(nullptr, L"Y41A", L"soak", nullptr, 0);

    const int64_t growth = rssEnd - rssAt1000;
    std::fprintf(g_report, "frames: %ld (%ld with a picture)\n", frames, nonNull);
    std::fprintf(g_report, "resident after 1000 frames: %lld KiB\n", (long long)(rssAt1000 / 1024));
    std::fprintf(g_report, "resident after %ld frames: %lld KiB (peak %lld KiB, growth %lld KiB)\n", frames,
                 (long long)(rssEnd / 1024), (long long)(peak / 1024), (long long)(growth / 1024));
#ifdef QZ_SOAK_ASAN
    // The sanitizer's quarantine holds freed blocks on purpose; leaks are
    // LeakSanitizer's to report at exit.
    std::fprintf(g_report, "sanitizer build: growth not checked (tolerance %ld KiB unused)\n", toleranceKiB);
    std::fflush(g_report);
    return 0;
#else
    const bool ok = rssAt1000 > 0 && growth <= toleranceKiB * 1024;
    std::fprintf(g_report, "%s (tolerance %ld KiB)\n", ok ? "ok" : "FAIL: resident memory grew", toleranceKiB);
    std::fflush(g_report);
    return ok ? 0 : 1;
#endif
}
