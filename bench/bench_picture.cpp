// SPDX-License-Identifier: BSD-2-Clause
// AdjustColor, the filters and the blend at 1080p, on the reference kernels and
// on each vector level the CPU has, beside memcpy of one 1080p YV12 frame in
// the same run. GetFrame on the copy path with all three adjustments is timed
// too, since its budget is stated in memcpys of the frame.
// QZ_FORCE_REFERENCE=1 pins the default level to the reference kernels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "QZ_DataProcess.h"
#include "checkasm/bench.h"
#include "picture/adjust.h"
#include "picture/blend.h"
#include "picture/filters.h"
#include "support/fake_decoder.h"

namespace {

constexpr int kW = 1920, kH = 1080;

std::vector<uint8_t> RandomFrame(int w, int h, uint32_t seed) {
    std::vector<uint8_t> f = qztest::MakePicture(w, h);
    qztest::FillRandom(f, seed);
    return f;
}

void BM_Memcpy1080p(benchmark::State& state) {
    const std::vector<uint8_t> a = RandomFrame(kW, kH, 1);
    std::vector<uint8_t> b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}

// An in-place operation on a fresh copy of the same frame every iteration;
// the copy is not timed, but it leaves the frame where memcpy leaves it (for
// a frame of this size glibc's memcpy may write past the caches), as the
// frame pipeline's own copy does.
void RunInPlace(benchmark::State& state, qz::KernelLevel level, const std::function<void(YV12Picture*)>& op) {
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    const std::vector<uint8_t> source = RandomFrame(kW, kH, 2);
    std::vector<uint8_t> work = source;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), source.data(), source.size());
        state.ResumeTiming();
        op(qztest::AsPicture(work));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_AdjustColor(benchmark::State& state, qz::KernelLevel level) {
    RunInPlace(state, level, [](YV12Picture* p) { qz::AdjustColor(p, 12, 25, 30); });
}

// The copy path of GetFrame without the process object: copy, then adjust.
void BM_CopyThenAdjustColor(benchmark::State& state, qz::KernelLevel level) {
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    const std::vector<uint8_t> source = RandomFrame(kW, kH, 3);
    std::vector<uint8_t> out(source.size());
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), source.size());
        qz::AdjustColor(qztest::AsPicture(out), 12, 25, 30);
        benchmark::ClobberMemory();
    }
}

// The same in one pass: AdjustColorCopy from the frame into the output.
void BM_AdjustColorCopy(benchmark::State& state, qz::KernelLevel level) {
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    const std::vector<uint8_t> source = RandomFrame(kW, kH, 3);
    std::vector<uint8_t> out = qztest::MakePicture(kW, kH);
    for (auto _ : state) {
        qz::AdjustColorCopy(qztest::AsPicture(out), qztest::AsPicture(const_cast<std::vector<uint8_t>&>(source)), 12,
                            25, 30);
        benchmark::ClobberMemory();
    }
}

void BM_GetFrameCopyAdjusted(benchmark::State& state, qz::KernelLevel level) {
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    qztest::FakeVideoDecoder dec(kW, kH);
    qztest::FillRandom(dec.frame, 4);
    OutputTarget target{kW, kH, 2, 0};
    VideoDecoder* vp = PCCreateVideoProcess(&dec, &target);
    PCSetVideoBrightness(vp, 12);
    PCSetContrast(vp, 25);
    PCSetVideoSaturation(vp, 30);
    for (auto _ : state) benchmark::DoNotOptimize(vp->GetFrame());
    PCDestroyVideoProcess(vp);
}

void BM_Filter(benchmark::State& state, qz::KernelLevel level, void (*op)(YV12Picture*)) {
    RunInPlace(state, level, op);
}

// A 400 x 200 watermark with a mixed alpha plane, at 73 % opacity.
std::vector<uint8_t> MakeWatermark() {
    const int w = 400, h = 200;
    std::vector<uint8_t> m = qztest::MakePicture(w, h);
    m.resize(m.size() + size_t(w) * h);
    qztest::FillRandom(m, 5);
    return m;
}

void BM_BlendByCode(benchmark::State& state, qz::KernelLevel level) {
    std::vector<uint8_t> mark = MakeWatermark();
    RunInPlace(state, level, [&](YV12Picture* p) { qz::BlendOverlay(p, qztest::AsPicture(mark), nullptr, 73, 9); });
}

void BM_BlendByRect(benchmark::State& state, qz::KernelLevel level) {
    std::vector<uint8_t> mark = MakeWatermark();
    const RECT rect{101, 51, 501, 251};
    RunInPlace(state, level, [&](YV12Picture* p) { qz::BlendOverlay(p, qztest::AsPicture(mark), &rect, 73, 0); });
}

using L = qz::KernelLevel;

void RegisterLevels(const char* name, void (*fn)(benchmark::State&, L)) {
    const std::pair<const char*, L> levels[] = {
        {"ref", L::kReference}, {"sse41", L::kSse41}, {"avx2", L::kAvx2}, {"avx512", L::kAvx512}, {"neon", L::kNeon}, {"wasm", L::kWasm}};
    for (auto [suffix, level] : levels)
        if (qz::KernelLevelBuilt(level))
            benchmark::RegisterBenchmark((std::string(name) + "/" + suffix).c_str(), fn, level)
            ->Unit(benchmark::kMicrosecond);
}

void RegisterFilter(const char* name, void (*op)(YV12Picture*)) {
    const std::pair<const char*, L> levels[] = {
        {"ref", L::kReference}, {"sse41", L::kSse41}, {"avx2", L::kAvx2}, {"avx512", L::kAvx512}, {"neon", L::kNeon}, {"wasm", L::kWasm}};
    for (auto [suffix, level] : levels)
        if (qz::KernelLevelBuilt(level))
            benchmark::RegisterBenchmark((std::string("BM_Filter_") + name + "/" + suffix).c_str(), BM_Filter, level,
                                         op)
            ->Unit(benchmark::kMicrosecond);
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("BM_Memcpy1080p", BM_Memcpy1080p)->Unit(benchmark::kMicrosecond);
    RegisterLevels("BM_AdjustColor1080p", BM_AdjustColor);
    RegisterLevels("BM_CopyThenAdjustColor1080p", BM_CopyThenAdjustColor);
    RegisterLevels("BM_AdjustColorCopy1080p", BM_AdjustColorCopy);
    RegisterLevels("BM_GetFrameCopyAdjusted1080p", BM_GetFrameCopyAdjusted);
    RegisterFilter("Grey", qz::ApplyGrey);
    RegisterFilter("Emboss", qz::ApplyEmboss);
    RegisterFilter("InvertChroma", qz::InvertChroma);
    RegisterFilter("Threshold", qz::ApplyThreshold);
    RegisterFilter("InverseThreshold", qz::ApplyInverseThreshold);
    RegisterFilter("Sepia", qz::ApplySepia);
    RegisterFilter("Mirror", qz::MirrorPicture);
    RegisterFilter("Flip", qz::FlipPicture);
    RegisterLevels("BM_BlendByCode400x200", BM_BlendByCode);
    RegisterLevels("BM_BlendByRect400x200", BM_BlendByRect);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
