// SPDX-License-Identifier: BSD-2-Clause
// Frames on several threads (QZXSetThreads) beside one thread and beside a
// memcpy of the same bytes on as many threads of the same pool. Run pinned
// to 8 cores (taskset -c 0-7) and compare the figures of one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "checkasm/levels.h"
#include "support/fake_decoder.h"
#include "video/band_pool.h"

namespace {

qztest::FakeVideoDecoder MakeDecoder(int w, int h) {
    qztest::FakeVideoDecoder dec(w, h);
    qztest::FillRandom(dec.frame, 2027);
    return dec;
}

// A scale from w x h to tw x th, bilinear; with adjust, brightness,
// contrast and saturation on the way.
void RunScale(benchmark::State& state, int w, int h, int tw, int th, bool adjust) {
    checkasm::RestoreDefaultLevel();
    qztest::FakeVideoDecoder dec = MakeDecoder(w, h);
    const OutputTarget target{tw, th, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
    VideoDecoder* vp = PCCreateVideoProcess(&dec, &target);
    QZXSetThreads(vp, int(state.range(0)));
    if (adjust) {
        PCSetVideoBrightness(vp, 12);
        PCSetContrast(vp, 20);
        PCSetVideoSaturation(vp, -15);
    }
    for (auto _ : state) benchmark::DoNotOptimize(vp->GetFrame());
    PCDestroyVideoProcess(vp);
}

void BM_Scale4KTo1080pAdjust(benchmark::State& s) { RunScale(s, 3840, 2160, 1920, 1080, true); }
void BM_Scale8KTo4K(benchmark::State& s) { RunScale(s, 7680, 4320, 3840, 2160, false); }
void BM_Scale1080pTo720p(benchmark::State& s) { RunScale(s, 1920, 1080, 1280, 720, false); }

// The copy path of a 4K frame with brightness, contrast and saturation.
void BM_Copy4KAdjust(benchmark::State& state) {
    checkasm::RestoreDefaultLevel();
    qztest::FakeVideoDecoder dec = MakeDecoder(3840, 2160);
    VideoDecoder* vp = PCCreateVideoProcess(&dec, nullptr);
    QZXSetThreads(vp, int(state.range(0)));
    PCSetVideoBrightness(vp, 12);
    PCSetContrast(vp, 20);
    PCSetVideoSaturation(vp, -15);
    for (auto _ : state) benchmark::DoNotOptimize(vp->GetFrame());
    PCDestroyVideoProcess(vp);
}

// A frame's bytes copied in as many parts on the same pool: what memory
// alone allows. An object holds the pool, as a process would.
void BM_Memcpy(benchmark::State& state, int w, int h) {
    qztest::FakeVideoDecoder dec = MakeDecoder(w, h);
    VideoDecoder* holder = PCCreateVideoProcess(&dec, nullptr);
    const size_t n = dec.frame.size() - 40;
    std::vector<uint8_t> dst(n);
    const uint8_t* src = dec.frame.data() + 40;
    const int parts = int(state.range(0));
    auto copy = [&](int part) {
        const size_t begin = n * size_t(part) / size_t(parts), end = n * size_t(part + 1) / size_t(parts);
        std::memcpy(dst.data() + begin, src + begin, end - begin);
    };
    for (auto _ : state) {
        qz::RunParts(parts, copy);
        benchmark::DoNotOptimize(dst.data());
    }
    PCDestroyVideoProcess(holder);
}
void BM_Memcpy4K(benchmark::State& s) { BM_Memcpy(s, 3840, 2160); }
void BM_Memcpy8K(benchmark::State& s) { BM_Memcpy(s, 7680, 4320); }

}  // namespace

BENCHMARK(BM_Scale4KTo1080pAdjust)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale8KTo4K)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy8K)->ArgName("threads")->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy4KAdjust)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy4K)->ArgName("threads")->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale1080pTo720p)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
