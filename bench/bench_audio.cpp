// SPDX-License-Identifier: BSD-2-Clause
// Converter throughput, 44100 -> 48000 Hz stereo, beside libswresample doing
// the same conversion: seconds of audio converted per second of run time.
// The volume steps at the reference level and at AVX2, side by side.
// QZ_FORCE_REFERENCE=1 pins the default level to the reference kernels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/audio_process.h"
#include "audio/audio_resampler.h"
#include "checkasm/bench.h"

namespace {

// Times a streaming audio converter against libswresample on identical noise, then an in-place
// volume step at several kernel levels. Both converter benchmarks take the block size from
// state.range(0), build input and converter before the timed loop, keep one converter through it,
// and report through SetAudioRate, so their audio_s_per_s figures compare directly. The volume
// cases share the Volume template, which picks the level before it calls the step.
constexpr int kInRate = 44100;
constexpr int kOutRate = 48000;

// The fixed seed gives both converters the same samples, and the range leaves headroom below the
// int16_t limits of -32768 and 32767.
std::vector<int16_t> Noise(size_t n) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-20000, 20000);
    std::vector<int16_t> s(n);
    for (auto& v : s) v = int16_t(value(rng));
    return s;
}

void SetAudioRate(benchmark::State& state, int64_t samplesPerIteration) {
    // Two channels share the count: a block of 1024 samples is 512 frames, or 512 / 44100 = 0.0116
    // s of audio. Call it after the loop, when state.iterations() is final.
    const double seconds = double(samplesPerIteration) / (2.0 * kInRate);
    state.counters["audio_s_per_s"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// block: interleaved samples pushed per call (two per stereo frame).
void BM_AudioResampler(benchmark::State& state) {
    const int32_t block = int32_t(state.range(0));
    const std::vector<int16_t> in = Noise(size_t(block));
    // The output grows by 48000 / 44100, so 1024 samples give about 1115; this buffer holds 2112.
    std::vector<int16_t> out(size_t(block) * 2 + 64);
    qz::AudioResampler r(2, 2, kInRate, kOutRate);
    for (auto _ : state) {
        r.Push(in.data(), block);
        benchmark::DoNotOptimize(r.Pop(out.data(), int32_t(out.size())));
        benchmark::ClobberMemory();
    }
    SetAudioRate(state, block);
}
BENCHMARK(BM_AudioResampler)->Arg(1024)->Arg(64);

void BM_Swresample(benchmark::State& state) {
    const int32_t block = int32_t(state.range(0));
    // libswresample counts samples per channel, so the interleaved block is halved: 1024 becomes
    // 512 frames, 64 becomes 32.
    const int frames = block / 2;
    const std::vector<int16_t> in = Noise(size_t(block));
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // The output layout, format and rate come before the input ones. A failed allocation skips
    // swr_init, and swr_free accepts a null context.
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &stereo, AV_SAMPLE_FMT_S16, kInRate, 0,
                            nullptr) < 0 ||
        swr_init(swr) < 0) {
        state.SkipWithError("swr_init failed");
        swr_free(&swr);
        return;
    }
    // Room for more than twice the input frames, so swr_convert need not hold audio back for lack
    // of space.
    const int outFrames = frames * 2 + 256;
    std::vector<int16_t> out(size_t(outFrames) * 2);
    for (auto _ : state) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(in.data());
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        benchmark::DoNotOptimize(swr_convert(swr, &dst, outFrames, &src, frames));
        benchmark::ClobberMemory();
    }
    swr_free(&swr);
    SetAudioRate(state, block);
}
BENCHMARK(BM_Swresample)->Arg(1024)->Arg(64);

// One volume step over n samples at a kernel level, in place; volume -100
// negates them, so repeated passes keep the same spread of values.
template <class T>
void Volume(benchmark::State& state, qz::KernelLevel level, void (*step)(T*, int32_t, int32_t)) {
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    const int32_t n = int32_t(state.range(0));
    std::mt19937 rng(9);
    std::vector<T> samples(static_cast<size_t>(n));
    // Narrowing a 32-bit draw covers the whole range of T, the minimum included.
    for (auto& s : samples) s = T(rng());
    for (auto _ : state) {
        step(samples.data(), n, -100);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ScaleVolume16_Reference(benchmark::State& s) {
    Volume<int16_t>(s, qz::KernelLevel::kReference, qz::ScaleVolume16);
}
void BM_ScaleVolume16_Avx2(benchmark::State& s) { Volume<int16_t>(s, qz::KernelLevel::kAvx2, qz::ScaleVolume16); }
void BM_ScaleVolume8_Reference(benchmark::State& s) {
    Volume<int8_t>(s, qz::KernelLevel::kReference, qz::ScaleVolume8);
}
void BM_ScaleVolume8_Avx2(benchmark::State& s) { Volume<int8_t>(s, qz::KernelLevel::kAvx2, qz::ScaleVolume8); }
void BM_ScaleVolume16_Neon(benchmark::State& s) { Volume<int16_t>(s, qz::KernelLevel::kNeon, qz::ScaleVolume16); }
void BM_ScaleVolume8_Neon(benchmark::State& s) { Volume<int8_t>(s, qz::KernelLevel::kNeon, qz::ScaleVolume8); }
BENCHMARK(BM_ScaleVolume16_Reference)->Arg(65536);
BENCHMARK(BM_ScaleVolume16_Avx2)->Arg(65536);
BENCHMARK(BM_ScaleVolume8_Reference)->Arg(65536);
BENCHMARK(BM_ScaleVolume8_Avx2)->Arg(65536);
BENCHMARK(BM_ScaleVolume16_Neon)->Arg(65536);
BENCHMARK(BM_ScaleVolume8_Neon)->Arg(65536);

}  // namespace

CHECKASM_BENCHMARK_MAIN()
