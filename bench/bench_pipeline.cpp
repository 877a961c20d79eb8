// SPDX-License-Identifier: BSD-2-Clause
// GetFrame as a host calls it, beside its anchors in the same run: memcpy of
// the frame and libyuv's I420Scale doing the same scale. The cost-growth
// cases give ns per output pixel of a 2/3 bilinear downscale and memcpy's ns
// per byte at the same picture sizes.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "checkasm/levels.h"
#include "support/fake_decoder.h"

namespace {

// Times whole-frame scaling and adjustment through two entries, the decoder-driven GetFrame and
// the plane-based QZXProcessPlanes, against memcpy and libyuv on frames of the same sizes. The
// named cases only choose sizes, scale mode and extras; RunGetFrame, RunProcessPlanes, RunMemcpy
// and RunLibyuv do the work. The first two restore the default kernel level, build a processor
// over a decoder that outlives it, set the adjustments, time the calls and destroy the processor.
// Scale mode 1 goes with the nearest cases and 2 with the bilinear ones.
struct Size {
    int w, h;
};

// A 1080p or 720p frame of random bytes.
qztest::FakeVideoDecoder MakeDecoder(Size s) {
    qztest::FakeVideoDecoder dec(s.w, s.h);
    // The fixed seed makes the bytes the same for each case of a given size, so GetFrame and
    // libyuv scale identical input.
    qztest::FillRandom(dec.frame, 2024);
    return dec;
}

// A run takes one of these: kAdjust and kMirror are tested by equality and can't be combined.
enum Extra { kNothing, kAdjust, kMirror };

void RunGetFrame(benchmark::State& state, Size src, Size dst, int scaleMode, Extra extra) {
    checkasm::RestoreDefaultLevel();
    qztest::FakeVideoDecoder dec = MakeDecoder(src);
    OutputTarget target{dst.w, dst.h, scaleMode, 0};
    VideoDecoder* vp = PCCreateVideoProcess(&dec, &target);
    if (extra == kAdjust) {
        PCSetVideoBrightness(vp, 12);
        PCSetContrast(vp, 25);
        PCSetVideoSaturation(vp, 30);
    }
    if (extra == kMirror) PCSetFlipFlag(vp, 1);
    for (auto _ : state) benchmark::DoNotOptimize(vp->GetFrame());
    // The rate flag multiplies the pixel count by the iterations and divides by time, and kInvert
    // turns that into seconds per pixel. At 1280 x 720, 921600 pixels, a 1 ms frame reads about
    // 1.09 ns.
    state.counters["per_out_px"] = benchmark::Counter(
        double(dst.w) * dst.h, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    PCDestroyVideoProcess(vp);
}

// The strided entry as a plugin calls it: a frame's I420 planes in, the
// planes of an output buffer out. With several frames each call reads the
// next one, 32 MiB or more of them in turn, so that the source comes from
// memory as in a pipeline and not from the caches.
void RunProcessPlanes(benchmark::State& state, Size src, Size dst, int frames) {
    checkasm::RestoreDefaultLevel();
    qztest::FakeVideoDecoder dec = MakeDecoder(src);
    OutputTarget target{dst.w, dst.h, 2, 0};
    VideoDecoder* vp = PCCreateVideoProcess(&dec, &target);
    PCSetVideoBrightness(vp, 12);
    PCSetContrast(vp, 25);
    PCSetVideoSaturation(vp, 30);
    auto planes = [](uint8_t* base, Size s) {
        // Chroma sizes round up, so an odd edge keeps its last column or row. At 1920 x 1080 the
        // planes start at bytes 0, 2073600 and 2592000.
        const int cw = (s.w + 1) / 2, ch = (s.h + 1) / 2;
        return QZXPlanes{s.w, s.h, base, base + size_t(s.w) * s.h, base + size_t(s.w) * s.h + size_t(cw) * ch,
                         s.w, cw, cw};
    };
    // Each input is its own copy of the same picture, taken from byte 40 of the frame, where the
    // luma plane starts. Equal content at different addresses changes only where the data is read
    // from. 16 frames of 1080p and 4 of 2160p both come to 49766400 bytes.
    std::vector<std::vector<uint8_t>> inputs(size_t(frames), std::vector<uint8_t>(dec.frame.begin() + 40, dec.frame.end()));
    std::vector<QZXPlanes> in;
    // These entries point into the vectors in inputs, which must not be resized or freed while the
    // loop runs.
    for (auto& f : inputs) in.push_back(planes(f.data(), src));
    // One luma row more than 3/2 of the pixel count: 1280 x 720 needs 1382400 bytes and gets
    // 1383680. The spare row leaves room for chroma sizes rounded up.
    std::vector<uint8_t> out(size_t(dst.w) * dst.h * 3 / 2 + dst.w);
    const QZXPlanes to = planes(out.data(), dst);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QZXProcessPlanes(vp, &in[next], &to));
        benchmark::ClobberMemory();
        // With one frame this stays 0 and the same source is read each time; with 16 it runs from
        // 0 to 15 and wraps.
        next = (next + 1) % in.size();
    }
    PCDestroyVideoProcess(vp);
}

void RunMemcpy(benchmark::State& state, Size s) {
    // Allows for the same leading 40 bytes as the decoder's frame, 3110440 bytes at 1080p. Both
    // vectors are filled here, so first-touch page faults stay out of the timing.
    std::vector<uint8_t> a(40 + size_t(s.w) * s.h * 3 / 2, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.counters["per_byte"] = benchmark::Counter(
        double(a.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Memcpy1080p(benchmark::State& state) { RunMemcpy(state, {1920, 1080}); }

void BM_GetFrame_Copy1080p_Adjusted(benchmark::State& state) {
    RunGetFrame(state, {1920, 1080}, {1920, 1080}, 2, kAdjust);
}
void BM_GetFrame_Copy1080p_Mirror(benchmark::State& state) {
    RunGetFrame(state, {1920, 1080}, {1920, 1080}, 2, kMirror);
}

// Frames of height 360 to 4320 (16:9), each scaled to 2/3 of its size.
Size FrameOfHeight(int64_t h) { return {int(h * 16 / 9), int(h)}; }
void BM_Growth_GetFrame_2of3_Bilinear(benchmark::State& state) {
    const Size in = FrameOfHeight(state.range(0));
    // Integer division truncates: height 720 gives 1280 x 720 in and 853 x 480 out, an odd width,
    // and 360 gives 426 x 240 out. per_out_px counts these truncated sizes.
    RunGetFrame(state, in, {in.w * 2 / 3, in.h * 2 / 3}, 2, kNothing);
}
void BM_Growth_Memcpy(benchmark::State& state) { RunMemcpy(state, FrameOfHeight(state.range(0))); }
void BM_GetFrame_1080to720_Bilinear(benchmark::State& state) {
    RunGetFrame(state, {1920, 1080}, {1280, 720}, 2, kNothing);
}
void BM_GetFrame_1080to720_Bilinear_Adjusted(benchmark::State& state) {
    RunGetFrame(state, {1920, 1080}, {1280, 720}, 2, kAdjust);
}
void BM_ProcessPlanes_1080to720_Bilinear_Adjusted(benchmark::State& state) {
    RunProcessPlanes(state, {1920, 1080}, {1280, 720}, 1);
}
void BM_ProcessPlanes_1080to720_Bilinear_Adjusted_Fresh(benchmark::State& state) {
    RunProcessPlanes(state, {1920, 1080}, {1280, 720}, 16);
}
void BM_GetFrame_2160to1080_Bilinear_Adjusted(benchmark::State& state) {
    RunGetFrame(state, {3840, 2160}, {1920, 1080}, 2, kAdjust);
}
void BM_ProcessPlanes_2160to1080_Bilinear_Adjusted(benchmark::State& state) {
    RunProcessPlanes(state, {3840, 2160}, {1920, 1080}, 1);
}
void BM_ProcessPlanes_2160to1080_Bilinear_Adjusted_Fresh(benchmark::State& state) {
    RunProcessPlanes(state, {3840, 2160}, {1920, 1080}, 4);
}
void BM_GetFrame_1080to720_Nearest(benchmark::State& state) {
    RunGetFrame(state, {1920, 1080}, {1280, 720}, 1, kNothing);
}
void BM_GetFrame_1080to360_Bilinear(benchmark::State& state) {
    RunGetFrame(state, {1920, 1080}, {640, 360}, 2, kNothing);
}
void BM_GetFrame_720to1080_Bilinear(benchmark::State& state) {
    RunGetFrame(state, {1280, 720}, {1920, 1080}, 2, kNothing);
}
void BM_GetFrame_720to1080_Nearest(benchmark::State& state) {
    RunGetFrame(state, {1280, 720}, {1920, 1080}, 1, kNothing);
}

void RunLibyuv(benchmark::State& state, Size src, Size dst, libyuv::FilterMode mode) {
    qztest::FakeVideoDecoder dec = MakeDecoder(src);
    std::vector<uint8_t> out(size_t(dst.w) * dst.h * 3 / 2 + dst.w);
    // The frame stores V before U, while I420Scale takes U before V, so the pointers are set by
    // plane and not by position. The halved sizes are exact because the sizes passed in here are
    // even.
    const uint8_t* sy = dec.frame.data() + 40;
    const uint8_t* sv = sy + src.w * src.h;
    const uint8_t* su = sv + (src.w / 2) * (src.h / 2);
    uint8_t* dy = out.data();
    uint8_t* dv = dy + dst.w * dst.h;
    uint8_t* du = dv + (dst.w / 2) * (dst.h / 2);
    for (auto _ : state) {
        libyuv::I420Scale(sy, src.w, su, src.w / 2, sv, src.w / 2, src.w, src.h, dy, dst.w, du, dst.w / 2, dv,
                          dst.w / 2, dst.w, dst.h, mode);
        benchmark::ClobberMemory();
    }
}

void BM_Libyuv_1080to720_Bilinear(benchmark::State& s) { RunLibyuv(s, {1920, 1080}, {1280, 720}, libyuv::kFilterBilinear); }
void BM_Libyuv_1080to720_None(benchmark::State& s) { RunLibyuv(s, {1920, 1080}, {1280, 720}, libyuv::kFilterNone); }
void BM_Libyuv_1080to360_Bilinear(benchmark::State& s) { RunLibyuv(s, {1920, 1080}, {640, 360}, libyuv::kFilterBilinear); }
void BM_Libyuv_720to1080_Bilinear(benchmark::State& s) { RunLibyuv(s, {1280, 720}, {1920, 1080}, libyuv::kFilterBilinear); }
void BM_Libyuv_720to1080_None(benchmark::State& s) { RunLibyuv(s, {1280, 720}, {1920, 1080}, libyuv::kFilterNone); }

}  // namespace

BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_Copy1080p_Adjusted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_Copy1080p_Mirror)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_1080to720_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_1080to720_Bilinear_Adjusted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPlanes_1080to720_Bilinear_Adjusted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPlanes_1080to720_Bilinear_Adjusted_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_2160to1080_Bilinear_Adjusted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPlanes_2160to1080_Bilinear_Adjusted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPlanes_2160to1080_Bilinear_Adjusted_Fresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv_1080to720_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_1080to720_Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv_1080to720_None)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_1080to360_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv_1080to360_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_720to1080_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv_720to1080_Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetFrame_720to1080_Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv_720to1080_None)->Unit(benchmark::kMillisecond);
// Both growth cases take the same five heights, so each scale figure has a memcpy figure for its
// source size.
BENCHMARK(BM_Growth_GetFrame_2of3_Bilinear)->Arg(360)->Arg(720)->Arg(1080)->Arg(2160)->Arg(4320)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth_Memcpy)->Arg(360)->Arg(720)->Arg(1080)->Arg(2160)->Arg(4320)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
