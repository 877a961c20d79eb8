// SPDX-License-Identifier: BSD-2-Clause
// The turn, the hue and the gamma as GetFrame runs them, beside their
// anchors in the same run: libyuv's I420Rotate for a 1080p frame turned by
// 90 degrees, the same scale without a turn, and the copy path with
// brightness alone.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "checkasm/levels.h"
#include "support/fake_decoder.h"

namespace {

qztest::FakeVideoDecoder MakeDecoder(int w, int h) {
    qztest::FakeVideoDecoder dec(w, h);
    qztest::FillRandom(dec.frame, 2024);
    return dec;
}

void Report(benchmark::State& state, int w, int h) {
    state.counters["per_out_px"] = benchmark::Counter(
        double(w) * h, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 1920 x 1080 turned 90 degrees clockwise onto 1080 x 1920, no target: the copy path.
void BM_Turn90_1080p(benchmark::State& state) {
    checkasm::RestoreDefaultLevel();
    qztest::FakeVideoDecoder dec = MakeDecoder(1920, 1080);
    VideoDecoder* vp = PCCreateVideoProcess(&dec, nullptr);
    QZXSetOrientation(vp, QZX_ORIENTATION_90R);
    for (auto _ : state) benchmark::DoNotOptimize(vp->GetFrame());
    Report(state, 1080, 1920);
    PCDestroyVideoProcess(vp);
}

void BM_Libyuv_I420Rotate90_1080p(benchmark::State& state) {
    const int w = 1920, h = 1080;
    std::vector<uint8_t> src(size_t(w) * h * 3 / 2, 77), dst(src.size());
    uint8_t* sy = src.data();
    uint8_t* su = sy + w * h;
    uint8_t* sv = su + w * h / 4;
    uint8_t* dy = dst.data();
    uint8_t* du = dy + w * h;
    uint8_t* dv = du + w * h / 4;
    for (auto _ : state) {
        libyuv::I420Rotate(sy, w, su, w / 2, sv, w / 2, dy, h, du, h / 2, dv, h / 2, w, h, libyuv::kRotate90);
        benchmark::DoNotOptimize(dst.data());
    }
    Report(state, h, w);
}

// 1920 x 1080 turned and scaled to 720 x 1280, against the same scale to 1280 x 720 without a turn.
void RunScale(benchmark::State& state, int method, int tw, int th) {
    checkasm::RestoreDefaultLevel();
    qztest::FakeVideoDecoder dec = MakeDecoder(1920, 1080);
    const OutputTarget target{tw, th, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
    VideoDecoder* vp = PCCreateVideoProcess(&dec, &target);
    QZXSetOrientation(vp, method);
    for (auto _ : state) benchmark::DoNotOptimize(vp->GetFrame());
    Report(state, tw, th);
    PCDestroyVideoProcess(vp);
}
void BM_Turn90Scale_1080pTo720x1280(benchmark::State& s) { RunScale(s, QZX_ORIENTATION_90R, 720, 1280); }
void BM_Scale_1080pTo1280x720(benchmark::State& s) { RunScale(s, QZX_ORIENTATION_IDENTITY, 1280, 720); }

// The copy path with hue and gamma (each alone, to show what costs, and with
// brightness, which shares their pass), and with brightness alone, its
// anchor: at the default level or capped at AVX2, 1080p (in cache) and 4K
// and 8K (bound by memory).
enum class Tone { kHueGamma, kHue, kGamma, kBrightnessHueGamma, kBrightness };

void RunCopy(benchmark::State& state, Tone tone, int w, int h, bool avx2) {
    checkasm::RestoreDefaultLevel();
    if (avx2 && !checkasm::Supported(checkasm::KernelLevel::kAvx2)) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
    }
    const checkasm::LevelScope scope(avx2 ? checkasm::KernelLevel::kAvx2 : checkasm::DefaultLevel());
    qztest::FakeVideoDecoder dec = MakeDecoder(w, h);
    VideoDecoder* vp = PCCreateVideoProcess(&dec, nullptr);
    const bool all = tone == Tone::kBrightnessHueGamma;
    if (all || tone == Tone::kHueGamma || tone == Tone::kHue) QZXSetHue(vp, 30);
    if (all || tone == Tone::kHueGamma || tone == Tone::kGamma) QZXSetGamma(vp, 180);
    if (all || tone == Tone::kBrightness) PCSetVideoBrightness(vp, 12);
    for (auto _ : state) benchmark::DoNotOptimize(vp->GetFrame());
    Report(state, w, h);
    PCDestroyVideoProcess(vp);
}

#define QZ_COPY_BENCHES(size, w, h)                                                                          \
    void BM_CopyHueGamma_##size(benchmark::State& s) { RunCopy(s, Tone::kHueGamma, w, h, false); }         \
    void BM_CopyBrightness_##size(benchmark::State& s) { RunCopy(s, Tone::kBrightness, w, h, false); }     \
    void BM_CopyHueGamma_##size##_AVX2(benchmark::State& s) { RunCopy(s, Tone::kHueGamma, w, h, true); }   \
    void BM_CopyBrightness_##size##_AVX2(benchmark::State& s) { RunCopy(s, Tone::kBrightness, w, h, true); } \
    BENCHMARK(BM_CopyHueGamma_##size)->Unit(benchmark::kMillisecond);                                     \
    BENCHMARK(BM_CopyBrightness_##size)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK(BM_CopyHueGamma_##size##_AVX2)->Unit(benchmark::kMillisecond);                              \
    BENCHMARK(BM_CopyBrightness_##size##_AVX2)->Unit(benchmark::kMillisecond)

QZ_COPY_BENCHES(1080p, 1920, 1080);
QZ_COPY_BENCHES(4K, 3840, 2160);
QZ_COPY_BENCHES(8K, 7680, 4320);

void BM_CopyHue_1080p(benchmark::State& s) { RunCopy(s, Tone::kHue, 1920, 1080, false); }
void BM_CopyGamma_1080p(benchmark::State& s) { RunCopy(s, Tone::kGamma, 1920, 1080, false); }
void BM_CopyHue_1080p_AVX2(benchmark::State& s) { RunCopy(s, Tone::kHue, 1920, 1080, true); }
void BM_CopyGamma_1080p_AVX2(benchmark::State& s) { RunCopy(s, Tone::kGamma, 1920, 1080, true); }
BENCHMARK(BM_CopyHue_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyGamma_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyHue_1080p_AVX2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyGamma_1080p_AVX2)->Unit(benchmark::kMillisecond);
void BM_CopyBrightnessHueGamma_1080p(benchmark::State& s) { RunCopy(s, Tone::kBrightnessHueGamma, 1920, 1080, false); }
void BM_CopyBrightnessHueGamma_1080p_AVX2(benchmark::State& s) {
    RunCopy(s, Tone::kBrightnessHueGamma, 1920, 1080, true);
}
BENCHMARK(BM_CopyBrightnessHueGamma_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBrightnessHueGamma_1080p_AVX2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK(BM_Turn90_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libyuv_I420Rotate90_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turn90Scale_1080pTo720x1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale_1080pTo1280x720)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
