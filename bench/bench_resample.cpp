// SPDX-License-Identifier: BSD-2-Clause
// The high-quality converter beside libsoxr's very-high-quality one, in the
// same run on the same signal: 44100 -> 48000 Hz stereo, 16-bit in and out,
// one thread, conversion only. audio_s_per_s is seconds of audio converted
// per second of run time; the converter runs at each kernel level. At the
// end the program prints each level's speed against soxr's of the same run
// (medians when repeated).
#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "audio/filter_resampler.h"
#include "checkasm/bench.h"

namespace {

constexpr int kInRate = 44100;
constexpr int kOutRate = 48000;
constexpr int kFrames = 4096;  // frames pushed per call

// Music-like: a few tones and some noise, well below full scale.
std::vector<int16_t> Signal() {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1500.0);
    std::vector<int16_t> s(size_t(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < 2; ++c) {
            const double t = double(i) / kInRate;
            const double v = 8000 * std::sin(2 * 3.14159265 * 440 * t + c) + 5000 * std::sin(2 * 3.14159265 * 3100 * t) +
                             noise(rng);
            s[size_t(2 * i + c)] = int16_t(std::lround(v));
        }
    return s;
}

void SetAudioRate(benchmark::State& state) {
    state.counters["audio_s_per_s"] =
        benchmark::Counter(double(kFrames) / kInRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Soxr_VeryHighQuality(benchmark::State& state) {
    const std::vector<int16_t> in = Signal();
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(kInRate, kOutRate, 2, &error, &io, &quality, &runtime);
    if (error != nullptr) {
        state.SkipWithError(error);
        return;
    }
    std::vector<int16_t> out(size_t(kFrames) * 4);
    for (auto _ : state) {
        size_t used = 0, made = 0;
        soxr_process(soxr, in.data(), kFrames, &used, out.data(), out.size() / 2, &made);
        benchmark::DoNotOptimize(made);
        benchmark::ClobberMemory();
    }
    soxr_delete(soxr);
    SetAudioRate(state);
}
BENCHMARK(BM_Soxr_VeryHighQuality);

void Filter(benchmark::State& state, qz::KernelLevel level) {
    const checkasm::BenchLevel at(state, level);
    if (!at.ok()) return;
    const std::vector<int16_t> in = Signal();
    qz::FilterResampler r(2, 2, kInRate, kOutRate);
    std::vector<int16_t> out(size_t(kFrames) * 4);
    for (auto _ : state) {
        r.Push(in.data(), int32_t(in.size()));
        benchmark::DoNotOptimize(r.Pop(out.data(), int32_t(out.size())));
        benchmark::ClobberMemory();
    }
    SetAudioRate(state);
}

void BM_FilterResampler_Reference(benchmark::State& s) { Filter(s, qz::KernelLevel::kReference); }
void BM_FilterResampler_Sse41(benchmark::State& s) { Filter(s, qz::KernelLevel::kSse41); }
void BM_FilterResampler_Avx2(benchmark::State& s) { Filter(s, qz::KernelLevel::kAvx2); }
void BM_FilterResampler_Avx512(benchmark::State& s) { Filter(s, qz::KernelLevel::kAvx512); }
BENCHMARK(BM_FilterResampler_Reference);
BENCHMARK(BM_FilterResampler_Sse41);
BENCHMARK(BM_FilterResampler_Avx2);
BENCHMARK(BM_FilterResampler_Avx512);

// The console's report, and every run's rate kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("audio_s_per_s");
            if (r.error_occurred || it == r.counters.end()) continue;
            // Repeated runs may be reported as their aggregates only.
            if (r.run_type == Run::RT_Iteration)
                rates_[r.run_name.function_name].push_back(it->second.value);
            else if (r.aggregate_name == "median")
                medians_[r.run_name.function_name] = it->second.value;
        }
    }
    void PrintRatios() {
        const double soxr = Median("BM_Soxr_VeryHighQuality");
        if (!(soxr > 0)) return;
        std::printf("\nAgainst libsoxr very high quality (%.0f s of audio per s), same run:\n", soxr);
        for (const char* level : {"Reference", "Sse41", "Avx2", "Avx512"}) {
            const double r = Median(std::string("BM_FilterResampler_") + level);
            if (r > 0) std::printf("  %-9s %8.0f s/s  %.2f x\n", level, r, r / soxr);
        }
    }

private:
    double Median(const std::string& name) {
        if (medians_.count(name)) return medians_[name];
        std::vector<double>& v = rates_[name];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> rates_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    checkasm::RestoreDefaultLevel();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
