// SPDX-License-Identifier: BSD-2-Clause
// The harness's bench mode: a Google Benchmark runs at a kernel level (or
// is skipped when the CPU lacks it) and the run's own level comes back after.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "checkasm/levels.h"

namespace checkasm {

class BenchLevel {
public:
    // False from ok() when the CPU lacks level; the benchmark is then marked skipped.
    BenchLevel(benchmark::State& state, KernelLevel level) : ok_(Supported(level)) {
        if (!ok_) {
            state.SkipWithError((std::string("CPU lacks ") + LevelName(level)).c_str());
            return;
        }
        qz::SetKernelLevel(level);
    }
    ~BenchLevel() { RestoreDefaultLevel(); }
    bool ok() const { return ok_; }
    BenchLevel(const BenchLevel&) = delete;
    BenchLevel& operator=(const BenchLevel&) = delete;

private:
    bool ok_;
};

}  // namespace checkasm

// main() of a benchmark program whose benchmarks run at the run's own level
// (the reference under QZ_FORCE_REFERENCE=1) unless they name one.
#define CHECKASM_BENCHMARK_MAIN()                                           \
    int main(int argc, char** argv) {                                       \
        checkasm::RestoreDefaultLevel();                                    \
        ::benchmark::Initialize(&argc, argv);                               \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        ::benchmark::RunSpecifiedBenchmarks();                              \
        ::benchmark::Shutdown();                                            \
        return 0;                                                           \
    }
