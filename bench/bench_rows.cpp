// The harness's bench mode: every row function of every kernel family at
// each level the family has and the CPU supports, on one 1920-sample row (a
// row pair for the converters), so that a vector row is timed beside its C row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "checkasm/bench.h"
#include "checkasm/families.h"

namespace {

using checkasm::LevelName;
using qz::KernelLevel;

constexpr size_t kRow = 1920;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

// A benchmark named Family/Row/LEVEL for each level with a table of its own.
template <class Table>
void Register(const qz::KernelFamily<Table>& family, const std::string& name,
              std::function<void(const Table&, benchmark::State&)> run) {
    for (KernelLevel level :
         {KernelLevel::kReference, KernelLevel::kSse41, KernelLevel::kAvx2, KernelLevel::kAvx512, KernelLevel::kNeon,
          KernelLevel::kWasm}) {
        const Table* table = family.AtLevel(level);
        if (table == nullptr || !checkasm::Supported(level)) continue;
        benchmark::RegisterBenchmark((name + "/" + LevelName(level)).c_str(), [table, run](benchmark::State& s) {
            run(*table, s);
            s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kRow));
        });
    }
}

const bool kRegistered = [] {
    using qz::PictureKernels;
    const auto& picture = qz::PictureKernelFamily();
    // Source rows are copied back each pass so that in-place rows keep their input.
    auto unary = [&](const char* row, std::function<void(const PictureKernels&, uint8_t*, const uint8_t*)> f) {
        Register<PictureKernels>(picture, std::string("Picture/") + row,
                                 [f](const PictureKernels& t, benchmark::State& s) {
                                     const std::vector<uint8_t> src = RandomBytes(kRow, 1);
                                     std::vector<uint8_t> dst(kRow);
                                     for (auto _ : s) {
                                         f(t, dst.data(), src.data());
                                         benchmark::ClobberMemory();
                                     }
                                 });
    };
    unary("Brightness", [](const PictureKernels& t, uint8_t* d, const uint8_t* s) { t.brightness(d, s, kRow, 20); });
    unary("Scale", [](const PictureKernels& t, uint8_t* d, const uint8_t* s) { t.scale(d, s, kRow, 25, 235); });
    unary("BrightnessScale",
          [](const PictureKernels& t, uint8_t* d, const uint8_t* s) { t.brightnessScale(d, s, kRow, 12, 25); });
    unary("ScaleTwice",
          [](const PictureKernels& t, uint8_t* d, const uint8_t* s) { t.scaleTwice(d, s, kRow, 25, 90); });
    unary("Threshold", [](const PictureKernels& t, uint8_t* d, const uint8_t*) { t.threshold(d, kRow, 235, 16); });
    unary("Invert", [](const PictureKernels& t, uint8_t* d, const uint8_t*) { t.invert(d, kRow); });
    unary("Emboss", [](const PictureKernels& t, uint8_t* d, const uint8_t*) { t.emboss(d, kRow, 641); });
    unary("Mirror", [](const PictureKernels& t, uint8_t* d, const uint8_t*) { t.mirror(d, kRow); });
    Register<PictureKernels>(picture, "Picture/BlendLuma", [](const PictureKernels& t, benchmark::State& s) {
        const std::vector<uint8_t> src = RandomBytes(kRow, 2), alpha = RandomBytes(kRow, 3);
        std::vector<uint8_t> dst = RandomBytes(kRow, 4);
        for (auto _ : s) {
            t.blendLuma(dst.data(), src.data(), alpha.data(), kRow, 73);
            benchmark::ClobberMemory();
        }
    });
    Register<PictureKernels>(picture, "Picture/BlendChroma", [](const PictureKernels& t, benchmark::State& s) {
        const std::vector<uint8_t> su = RandomBytes(kRow / 2, 5), sv = RandomBytes(kRow / 2, 6),
                                   alpha = RandomBytes(kRow, 7);
        std::vector<uint8_t> tu = RandomBytes(kRow / 2, 8), tv = RandomBytes(kRow / 2, 9);
        for (auto _ : s) {
            t.blendChroma(tu.data(), tv.data(), su.data(), sv.data(), alpha.data(), kRow / 2, 73);
            benchmark::ClobberMemory();
        }
    });

    Register<qz::Yv12ToRgb24Kernels>(
        qz::Yv12ToRgb24KernelFamily(), "Yv12ToRgb24/RowPair", [](const qz::Yv12ToRgb24Kernels& t, benchmark::State& s) {
            const std::vector<uint8_t> y = RandomBytes(2 * kRow, 10), c = RandomBytes(kRow, 11);
            std::vector<uint8_t> out(6 * kRow);
            for (auto _ : s) {
                t.rowPair(out.data(), out.data() + 3 * kRow, y.data(), y.data() + kRow, c.data(), c.data() + kRow / 2,
                          int64_t(kRow));
                benchmark::ClobberMemory();
            }
        });
    Register<qz::Rgb32ToYv12AlphaKernels>(qz::Rgb32ToYv12AlphaKernelFamily(), "Rgb32ToYv12Alpha/RowPair",
                                          [](const qz::Rgb32ToYv12AlphaKernels& t, benchmark::State& s) {
                                              const std::vector<uint8_t> bits = RandomBytes(8 * kRow, 12);
                                              std::vector<uint8_t> out(5 * kRow);
                                              uint8_t* o = out.data();
                                              for (auto _ : s) {
                                                  t.rowPair(o, o + kRow, o + 2 * kRow, o + 3 * kRow, o + 4 * kRow,
                                                            o + 4 * kRow + kRow / 2, bits.data(),
                                                            bits.data() + 4 * kRow, int(kRow));
                                                  benchmark::ClobberMemory();
                                              }
                                          });
    Register<qz::VolumeKernels>(qz::VolumeKernelFamily(), "Volume/Row16",
                                [](const qz::VolumeKernels& t, benchmark::State& s) {
                                    std::vector<uint8_t> b = RandomBytes(2 * kRow, 13);
                                    // -100 negates: the spread of values stays the same pass after pass.
                                    for (auto _ : s) {
                                        t.scale16(reinterpret_cast<int16_t*>(b.data()), int32_t(kRow), -100);
                                        benchmark::ClobberMemory();
                                    }
                                });
    Register<qz::VolumeKernels>(qz::VolumeKernelFamily(), "Volume/Row8",
                                [](const qz::VolumeKernels& t, benchmark::State& s) {
                                    std::vector<uint8_t> b = RandomBytes(kRow, 14);
                                    for (auto _ : s) {
                                        t.scale8(reinterpret_cast<int8_t*>(b.data()), int32_t(kRow), -100);
                                        benchmark::ClobberMemory();
                                    }
                                });
    Register<qz::PlaneKernels>(qz::PlaneKernelFamily(), "Plane/BlendRows",
                               [](const qz::PlaneKernels& t, benchmark::State& s) {
                                   alignas(32) static int16_t h0[kRow], h1[kRow];
                                   std::mt19937 rng(15);
                                   for (size_t i = 0; i < kRow; ++i)
                                       h0[i] = int16_t(rng() % 256), h1[i] = int16_t(rng() % 256);
                                   std::vector<uint8_t> out(kRow);
                                   for (auto _ : s) {
                                       t.blendRows(h0, h1, 1234, out.data(), int(kRow));
                                       benchmark::ClobberMemory();
                                   }
                               });
    return true;
}();

}  // namespace

CHECKASM_BENCHMARK_MAIN()
