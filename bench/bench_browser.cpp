// SPDX-License-Identifier: BSD-2-Clause
// The native side of scripts/bench-wasm.sh: the strided entry on a 1080p
// frame scaled to 720p bilinear with brightness, contrast and saturation, at
// the SSE4.1 level (what the WebAssembly build has) and at the CPU's best.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "checkasm/levels.h"
#include "support/fake_decoder.h"

namespace {

// The bytes bench/browser_bench.mjs gives the module: the same formula.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((uint32_t(i) * 2654435761u) >> 13);
    return v;
}

void RunPlanes(benchmark::State& state, qz::KernelLevel level) {
    if (!qz::KernelLevelSupported(level)) {
        state.SkipWithError("level not supported here");
        return;
    }
    qz::SetKernelLevel(level);
    constexpr int kW = 1920, kH = 1080, kOutW = 1280, kOutH = 720;
    qztest::FakeVideoDecoder dec(kW, kH);
    OutputTarget target{kOutW, kOutH, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE};
    VideoDecoder* vp = PCCreateVideoProcess(&dec, &target);
    PCSetVideoBrightness(vp, 12);
    PCSetContrast(vp, 25);
    PCSetVideoSaturation(vp, 30);
    std::vector<uint8_t> in = Pattern(size_t(kW) * kH * 3 / 2), out(size_t(kOutW) * kOutH * 3 / 2);
    const QZXPlanes src{kW, kH, in.data(), in.data() + kW * kH, in.data() + kW * kH * 5 / 4, kW, kW / 2, kW / 2};
    const QZXPlanes dst{kOutW, kOutH, out.data(), out.data() + kOutW * kOutH, out.data() + kOutW * kOutH * 5 / 4,
                        kOutW, kOutW / 2, kOutW / 2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(QZXProcessPlanes(vp, &src, &dst));
        benchmark::ClobberMemory();
    }
    PCDestroyVideoProcess(vp);
    checkasm::RestoreDefaultLevel();
}

void BM_Planes_1080to720_Adjusted_SSE41(benchmark::State& s) { RunPlanes(s, qz::KernelLevel::kSse41); }
void BM_Planes_1080to720_Adjusted_Best(benchmark::State& s) { RunPlanes(s, qz::EffectiveKernelLevel()); }

}  // namespace

BENCHMARK(BM_Planes_1080to720_Adjusted_SSE41)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Planes_1080to720_Adjusted_Best)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
