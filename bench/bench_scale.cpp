// SPDX-License-Identifier: BSD-2-Clause
// ScalePicture (reference and each kernel level) beside libyuv's I420Scale and
// swscale doing the same conversions, and a memcpy of a 1080p frame.
// QZ_FORCE_REFERENCE=1 pins the library's kernels to the reference level.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checkasm/bench.h"
#include "scale/plane_scaler.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#include <libyuv/scale.h>

namespace {

// Times 4:2:0 picture scaling between fixed sizes in three libraries, plus a plain frame copy.
// main registers one benchmark for each conversion, filter and implementation, and the runner
// later calls the matching function with the arguments stored at registration. Each function
// builds its pictures before its timing loop, so their allocation and random fill stay out of the
// result. The loops end with the same two barrier calls, which keep the compiler from dropping
// writes that nothing reads. Planes lie unpadded in the order Y, V, U, so calls that want U before
// V must take their pointers from the accessors.
struct Picture {
    int w, h;
    std::vector<uint8_t> bytes;
    // The size is built from w and h, so both must stay declared before bytes. Chroma sides round
    // up: 1920x1080 takes 2073600 + 2 * 960 * 540 = 3110400 bytes. The seed depends on the size
    // alone (1920 * 31 + 1080 = 60600 here), so repeated runs scale the same content.
    Picture(int width, int height)
        : w(width), h(height), bytes(size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2)) {
        std::mt19937 rng(uint32_t(w * 31 + h));
        for (auto& b : bytes) b = uint8_t(rng());
    }
    int cw() const { return (w + 1) / 2; }
    uint8_t* y() { return bytes.data(); }
    // At 1920x1080 V starts at byte 2073600 and U at 2073600 + 518400 = 2592000.
    uint8_t* v() { return y() + size_t(w) * h; }
    uint8_t* u() { return v() + size_t(cw()) * ((h + 1) / 2); }
    // The view points into bytes, so it must not outlive the picture. Stride equals width because
    // rows carry no padding.
    qz::PlaneView View() {
        qz::PlaneView p;
        p.pixels = bytes.data();
        p.planeWidth = p.stride = p.width = w;
        p.planeHeight = p.height = h;
        p.bitsPerPixel = 8;
        return p;
    }
};

struct Conversion {
    const char* name;
    int sw, sh, tw, th;
};
// Both axes of an entry share one ratio: 1.5 down, 3 down (1920 / 640 = 1080 / 360) and 1.5 up.
const Conversion kConversions[] = {
    {"1080p_to_720p", 1920, 1080, 1280, 720},
    {"1080p_to_360p", 1920, 1080, 640, 360},
    {"720p_to_1080p", 1280, 720, 1920, 1080},
};

// level < 0: the reference kernels (no scratch).
void QzScale(benchmark::State& state, Conversion c, int mode, int level) {
    // A level that is not accepted ends the run here, before the pictures are allocated.
    const checkasm::BenchLevel at(state, level >= 0 ? qz::KernelLevel(level) : qz::KernelLevel::kReference);
    if (!at.ok()) return;
    Picture src(c.sw, c.sh), dst(c.tw, c.th);
    // One scratch serves the whole loop, so constructing it is not part of the timed work.
    qz::ScaleScratch scratch;
    qz::ScaleScratch* s = level >= 0 ? &scratch : nullptr;
    for (auto _ : state) {
        qz::ScalePicture(src.View(), dst.View(), mode, s);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
}

void LibyuvScale(benchmark::State& state, Conversion c, libyuv::FilterMode filter) {
    Picture src(c.sw, c.sh), dst(c.tw, c.th);
    for (auto _ : state) {
        // The chroma strides are cw(), half the luma stride for these even widths.
        libyuv::I420Scale(src.y(), src.w, src.u(), src.cw(), src.v(), src.cw(), src.w, src.h, dst.y(), dst.w,
                          dst.u(), dst.cw(), dst.v(), dst.cw(), dst.w, dst.h, filter);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
}

void Swscale(benchmark::State& state, Conversion c, int flags) {
    Picture src(c.sw, c.sh), dst(c.tw, c.th);
    // The context is made once, outside the loop, so its setup cost is not in the swscale figures.
    SwsContext* ctx =
        sws_getContext(c.sw, c.sh, AV_PIX_FMT_YUV420P, c.tw, c.th, AV_PIX_FMT_YUV420P, flags, nullptr, nullptr,
                       nullptr);
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const uint8_t* sp[3] = {src.y(), src.u(), src.v()};
    const int ss[3] = {src.w, src.cw(), src.cw()};
    uint8_t* dp[3] = {dst.y(), dst.u(), dst.v()};
    const int ds[3] = {dst.w, dst.cw(), dst.cw()};
    for (auto _ : state) {
        // Row 0 and height c.sh hand over the whole source as a single slice, so each call yields
        // a complete picture.
        sws_scale(ctx, sp, ss, 0, c.sh, dp, ds);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
}

// Copies all three planes, 3110400 bytes, as a yardstick for moving a frame through memory without
// arithmetic.
void Memcpy1080p(benchmark::State& state) {
    Picture src(1920, 1080), dst(1920, 1080);
    for (auto _ : state) {
        std::memcpy(dst.bytes.data(), src.bytes.data(), src.bytes.size());
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    checkasm::RestoreDefaultLevel();

    for (const Conversion& c : kConversions) {
        const std::string n = c.name;
        // Each row ties one ScalePicture mode to its counterpart in the other two libraries. A
        // mismatch here would compare different filters under the same suffix.
        const struct {
            const char* name;
            int mode;
            libyuv::FilterMode yuv;
            int sws;
        } filters[] = {{"bilinear", 2, libyuv::kFilterBilinear, SWS_BILINEAR},
                       {"nearest", 1, libyuv::kFilterNone, SWS_POINT}};
        for (const auto& f : filters) {
            const std::string suffix = n + "/" + f.name;
            // The temporary name only has to last for this call, because the benchmark library
            // keeps its own copy. The conversion and mode are stored by value too, so the loop
            // variables may go away before the run.
            benchmark::RegisterBenchmark(("ScalePicture_reference/" + suffix).c_str(), QzScale, c, f.mode, -1)
                ->Unit(benchmark::kMillisecond);
            // The SIMD levels of both processor families are registered unconditionally; QzScale
            // decides at run time whether a level goes ahead.
            benchmark::RegisterBenchmark(("ScalePicture_sse41/" + suffix).c_str(), QzScale, c, f.mode,
                                         int(qz::KernelLevel::kSse41))
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("ScalePicture_avx2/" + suffix).c_str(), QzScale, c, f.mode,
                                         int(qz::KernelLevel::kAvx2))
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("ScalePicture_avx512/" + suffix).c_str(), QzScale, c, f.mode,
                                         int(qz::KernelLevel::kAvx512))
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("ScalePicture_neon/" + suffix).c_str(), QzScale, c, f.mode,
                                         int(qz::KernelLevel::kNeon))
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("libyuv_I420Scale/" + suffix).c_str(), LibyuvScale, c, f.yuv)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("swscale/" + suffix).c_str(), Swscale, c, f.sws)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("memcpy/1080p_frame", Memcpy1080p)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever is left is a mistyped
    // option and stops the program before a run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
