// SPDX-License-Identifier: BSD-2-Clause
// The harness's bench mode: every row function of every kernel family at
// each level the family has and the CPU supports, on one 1920-sample row (a
// row pair for the converters), so that a vector row is timed beside its C row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "checkasm/bench.h"
#include "checkasm/families.h"

namespace {

using checkasm::LevelName;
using qz::KernelLevel;

// Times single row functions taken straight from each kernel family's table, without going through
// the frame or audio entry points. A static initializer calls Register once per row function.
// Register looks up the family's table at each level and stores a closure that fills its buffers
// first, then times only the kernel call. The plane scaler's rows also need column tables, which
// PlaneRowTables builds before the timed loop. The row length below must stay a multiple of 64,
// because those tables are cut into blocks of 16, 32 and 64 columns.
constexpr size_t kRow = 1920;

// The fixed seed gives every level and every run the same bytes, so timings differ by the kernel
// and not by the data. Each draw keeps only the low 8 bits.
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
        // A null table means the family has nothing of its own at this level. The second test
        // keeps a table that was built, but whose instructions this CPU lacks, from being run.
        if (table == nullptr || !checkasm::Supported(level)) continue;
        // The closure runs long after Register has returned, so it copies the table pointer and
        // run; capturing by reference would dangle.
        benchmark::RegisterBenchmark((name + "/" + LevelName(level)).c_str(), [table, run](benchmark::State& s) {
            run(*table, s);
            // One pass counts as 1920 items whatever the row does, row pairs included, so item
            // rates compare levels of one row and not different rows.
            s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kRow));
        });
    }
}

// Column tables of kRow target columns over a source row, every form built
// as plane_fast.cpp builds it: positions c * step (12 fraction bits), the
// shuffle windows, the gather loads and the 128-byte permute blocks.
struct PlaneRowTables {
    static constexpr int kPadded = int(kRow);  // a multiple of 32
    alignas(64) int16_t weight[kRow];
    alignas(64) int16_t out[kRow];
    alignas(64) int32_t gatherIndex[kRow];
    alignas(64) int32_t gatherShift[kRow];
    // Two windows fill this exactly: 120 groups of 16 columns times 2 windows times 32 bytes is
    // 7680, or 4 * 1920. More windows would overrun it.
    alignas(64) uint8_t mask[4 * kRow];
    int32_t i0[kRow], i1[kRow], base[kRow / 2], permBase[kRow / 32];
    uint8_t permIndex[2 * kRow];
    int32_t nearBase[kRow / 64];
    uint8_t nearIndex[kRow];
    std::vector<uint8_t> row;
    // Holds pointers into this object's own arrays, so a copied or moved object would still point
    // at the old one. Callers keep it in a unique_ptr and pass t by reference to the row.
    qz::ColumnTable t;

    // end is the number of source samples and step the distance between target columns in 1/4096
    // sample. end must be at least 128, or the clamped block starts below become negative.
    PlaneRowTables(int end, int64_t step, int windows) : row(RandomBytes(size_t(end), 16)) {
        for (int c = 0; c < kPadded; ++c) {
            // With step 10240 (2.5 samples), column 3 gives pos 30720, so x is 7 and the weight is
            // 2048: halfway between samples 7 and 8.
            const int64_t pos = c * step, x = pos >> 12;
            // At the last sample there is no right neighbour, so i1 repeats i0 and the weight is
            // 0. With 1280 samples and step 2730, column 1919 lands on sample 1279 and its
            // fraction of 86 is dropped.
            const bool two = x + 1 < end;
            i0[c] = int32_t(x);
            i1[c] = int32_t(two ? x + 1 : x);
            weight[c] = int16_t(two ? pos & 4095 : 0);
            // A gather loads 4 bytes, so the index is held back to end - 4 and the shift brings
            // the wanted byte down to the bottom. Sample 1279 of 1280 is loaded from 1276 with a
            // shift of 24.
            gatherIndex[c] = std::min(i0[c], end - 4);
            gatherShift[c] = 8 * (i0[c] - gatherIndex[c]);
        }
        // In a byte shuffle a mask byte with its top bit set yields zero. With two windows each
        // one fills only half of its 16 mask bytes, and the rest must stay zeroing so that the two
        // results can be merged.
        std::fill(std::begin(mask), std::end(mask), uint8_t(0x80));
        // Columns served by one 16-byte window. At 2.5 samples per column, eight columns need
        // offsets 0 to 18, too many for one window, while four need only 0 to 8; hence two windows
        // for the 4800-sample row.
        const int per = 8 / windows;
        // G is a group of 16 target columns, h its lower or upper eight and w the window within
        // those eight. For two windows, G = 1, h = 1, w = 1 starts at column 28, uses base[7] and
        // writes its mask from byte 120.
        for (int G = 0; G < kPadded / 16; ++G)
            for (int h = 0; h < 2; ++h)
                for (int w = 0; w < windows; ++w) {
                    // The clamp keeps the 16-byte load inside the row. For 4800 samples, column
                    // 1916 sits at sample 4790; loading there would run to 4805, so the window
                    // starts at 4784 and the offsets begin at 6.
                    const int first = 16 * G + 8 * h + per * w, b = std::min(i0[first], end - 16);
                    base[2 * windows * G + 2 * w + h] = b;
                    for (int k = 0; k < per; ++k) {
                        uint8_t* m = mask + 32 * windows * G + 32 * w + 16 * h + 2 * (per * w + k);
                        m[0] = uint8_t(i0[first + k] - b);
                        m[1] = uint8_t(i1[first + k] - b);
                    }
                }
        for (int B = 0; B < kPadded / 32; ++B) {
            // The same clamp for a 128-byte block. For 4800 samples the last block starts at
            // column 1888, sample 4720, but loads from 4672, so its offsets run from 48 to 126.
            const int b = std::min(i0[32 * B], end - 128);
            permBase[B] = b;
            for (int k = 0; k < 32; ++k) {
                // Left and right neighbours alternate, so each column's two bytes end up side by
                // side, in the same order as in the shuffle mask.
                permIndex[64 * B + 2 * k] = uint8_t(i0[32 * B + k] - b);
                permIndex[64 * B + 2 * k + 1] = uint8_t(i1[32 * B + k] - b);
            }
        }
        // The nearest samples are i0 here (no plane met from its end).
        t.nearPermute = true;
        for (int B = 0; B < kPadded / 64; ++B) {
            const int b = std::min(i0[64 * B], end - 128);
            nearBase[B] = b;
            for (int k = 0; k < 64; ++k) {
                const int o = i0[64 * B + k] - b;
                // One offset outside 0 to 127 rules the form out for the whole row. At 1.5 samples
                // per column 64 columns reach offset 94 and fit; at 2.5 they reach 157 and do not.
                t.nearPermute = t.nearPermute && o >= 0 && o < 128;
                // The cast can wrap for wide steps, so these bytes mean something only while
                // nearPermute is true.
                nearIndex[64 * B + k] = uint8_t(o);
            }
        }
        // The row length is already a whole number of blocks, so no columns are added as padding.
        t.count = t.padded = kPadded;
        t.i0 = i0;
        t.i1 = i1;
        t.weight = weight;
        t.windows = windows;
        t.base = base;
        t.mask = mask;
        t.gather = true;
        t.gatherIndex = gatherIndex;
        t.gatherShift = gatherShift;
        // Unlike nearPermute, this flag is set without checking the offsets, so the caller must
        // choose a step that fits. At 2.5, 32 columns reach offset 78; at 5 they would reach 156,
        // beyond the 128-byte block.
        t.permute = true;
        t.permBase = permBase;
        t.permIndex = permIndex;
        t.nearest = i0;
        t.nearBase = nearBase;
        t.nearIndex = nearIndex;
    }
};

// The plane scaler's filter rows: 1280 to 1920 columns (one shuffle window
// per 8 columns), 4800 to 1920 (two windows, the permute form) and 9600 to
// 1920 (the gather). A level without a row of a form is skipped.
void RegisterPlaneFilters() {
    struct Form {
        const char* name;
        int end;
        int windows;
        // A pointer to member, so that one closure can pick the same row out of any level's table.
        qz::ScaleFilterRowFn qz::PlaneKernels::*row;
        qz::ScaleFilterRowFn plain;
    };
    // Static because the closures below keep a reference to their entry and run after this
    // function has returned.
    static const Form forms[] = {
        {"Plane/FilterShuffle", 1280, 1, &qz::PlaneKernels::filterShuffle, qz::ScaleFilterRowShuffle_C},
        {"Plane/FilterShuffle2", 4800, 2, &qz::PlaneKernels::filterShuffle2, qz::ScaleFilterRowShuffle2_C},
        {"Plane/FilterPermute", 4800, 2, &qz::PlaneKernels::filterPermute, qz::ScaleFilterRowPermute_C},
        {"Plane/FilterGather", 9600, 1, &qz::PlaneKernels::filterGather, qz::ScaleFilterRowGather_C},
    };
    for (const Form& f : forms)
        Register<qz::PlaneKernels>(qz::PlaneKernelFamily(), f.name, [&f](const qz::PlaneKernels& k, benchmark::State& s) {
            // The reference level is recognised by its table's address and timed with the C row
            // named in the form, not with the table's own entry.
            const bool plain = &k == qz::PlaneKernelFamily().AtLevel(KernelLevel::kReference);
            const qz::ScaleFilterRowFn row = plain ? f.plain : k.*f.row;
            // A vector table may have no such row, or may hold the C row itself. Timing the latter
            // would report C speed under a vector level's name, so both are skipped.
            if (row == nullptr || (!plain && row == f.plain)) {
                s.SkipWithError("no row of this form at this level");
                return;
            }
            // The division truncates: 1280 samples give a step of 2730 rather than 2730.67, 4800
            // give exactly 10240 and 9600 give 20480. Building the tables here keeps that work out
            // of the timed loop.
            const auto tables = std::make_unique<PlaneRowTables>(f.end, (int64_t(f.end) << 12) / int64_t(kRow), f.windows);
            for (auto _ : s) {
                row(tables->row.data(), tables->t, tables->weight, tables->out);
                // Makes the compiler treat the written row as observed, so the stores cannot be
                // dropped as dead.
                benchmark::ClobberMemory();
            }
        });
}

// The rows straight to bytes: two rows filtered and blended (4800 to 1920
// columns, the permute form) and a nearest row (2880 to 1920).
void RegisterPlaneByteRows() {
    Register<qz::PlaneKernels>(qz::PlaneKernelFamily(), "Plane/FilterBlendPermute",
                               [](const qz::PlaneKernels& k, benchmark::State& s) {
                                   const bool plain = &k == qz::PlaneKernelFamily().AtLevel(KernelLevel::kReference);
                                   const qz::ScaleFilterBlendFn row =
                                       plain ? qz::ScaleFilterBlendPermute_C : k.filterBlendPermute;
                                   // Only a missing row is skipped here; there is no comparison
                                   // with the C row as in the filter forms.
                                   if (row == nullptr) return s.SkipWithError("no row of this form at this level");
                                   const auto t0 = std::make_unique<PlaneRowTables>(4800, (4800 << 12) / int(kRow), 2);
                                   // The second source row has its own seed, since the row inside
                                   // the tables is drawn with 16; the two blended rows therefore
                                   // differ. One column table serves both.
                                   const std::vector<uint8_t> row1 = RandomBytes(4800, 17);
                                   std::vector<uint8_t> out(kRow);
                                   for (auto _ : s) {
                                       row(t0->row.data(), row1.data(), t0->t, 1234, out.data(), nullptr, nullptr);
                                       benchmark::ClobberMemory();
                                   }
                               });
    Register<qz::PlaneKernels>(qz::PlaneKernelFamily(), "Plane/NearestPermute",
                               [](const qz::PlaneKernels& k, benchmark::State& s) {
                                   const bool plain = &k == qz::PlaneKernelFamily().AtLevel(KernelLevel::kReference);
                                   const qz::ScaleNearestRowFn row = plain ? qz::ScaleNearestPermute_C : k.nearestPermute;
                                   if (row == nullptr) return s.SkipWithError("no row of this form at this level");
                                   // The step is 6144, or 1.5 samples per column, narrow enough
                                   // for 64 columns to share one 128-byte block.
                                   const auto t0 = std::make_unique<PlaneRowTables>(2880, (2880 << 12) / int(kRow), 1);
                                   std::vector<uint8_t> out(kRow);
                                   for (auto _ : s) {
                                       row(t0->row.data(), t0->t, out.data(), nullptr, nullptr);
                                       benchmark::ClobberMemory();
                                   }
                               });
}

// Registration is a side effect of this initializer, which gives the lambda a place to run before
// main looks for benchmarks.
const bool kRegistered = [] {
    using qz::PictureKernels;
    const auto& picture = qz::PictureKernelFamily();
    // Source rows are copied back each pass so that in-place rows keep their input.
    auto unary = [&](const char* row, std::function<void(const PictureKernels&, uint8_t*, const uint8_t*)> f) {
        // f is copied into the stored closure because unary and its arguments are gone by the time
        // the benchmark runs.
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
    // These wrappers fix the row's parameters, so every level does the same work. Source and
    // destination are separate buffers here, and the source stays const.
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
        // Filled once before the loop and not refilled, so a pass starts from whatever the
        // previous one left.
        std::vector<uint8_t> dst = RandomBytes(kRow, 4);
        for (auto _ : s) {
            t.blendLuma(dst.data(), src.data(), alpha.data(), kRow, 73);
            benchmark::ClobberMemory();
        }
    });
    Register<PictureKernels>(picture, "Picture/BlendChroma", [](const PictureKernels& t, benchmark::State& s) {
        // The chroma rows have 960 samples but alpha keeps all 1920, two for each chroma sample.
        // The count passed below is the chroma one.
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
            // Two full luma rows, and one buffer split into two chroma rows of 960 bytes that both
            // luma rows share.
            const std::vector<uint8_t> y = RandomBytes(2 * kRow, 10), c = RandomBytes(kRow, 11);
            // Two output rows of 3 bytes per pixel: 2 * 3 * 1920 = 11520 bytes.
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
                                              // Four full rows and two half rows lie end to end: 4
                                              // * 1920 + 2 * 960 = 9600 bytes, which is 5 * 1920.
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
                                        // The length is in samples, not bytes: 1920 samples of 2
                                        // bytes use the whole 3840-byte buffer.
                                        t.scale16(reinterpret_cast<int16_t*>(b.data()), int32_t(kRow), -100);
                                        benchmark::ClobberMemory();
                                    }
                                });
    Register<qz::VolumeKernels>(qz::VolumeKernelFamily(), "Volume/Row8",
                                [](const qz::VolumeKernels& t, benchmark::State& s) {
                                    std::vector<uint8_t> b = RandomBytes(kRow, 14);
                                    for (auto _ : s) {
                                        // In place again, with the same factor as the 16-bit row;
                                        // here a sample is one byte, so the length equals the
                                        // buffer size.
                                        t.scale8(reinterpret_cast<int8_t*>(b.data()), int32_t(kRow), -100);
                                        benchmark::ClobberMemory();
                                    }
                                });
    RegisterPlaneFilters();
    RegisterPlaneByteRows();
    Register<qz::PlaneKernels>(qz::PlaneKernelFamily(), "Plane/BlendRows",
                               [](const qz::PlaneKernels& t, benchmark::State& s) {
                                   // Static storage keeps the two rows off the stack and shares
                                   // them between levels. They are refilled from the same seed on
                                   // each call, so every level blends the same values.
                                   alignas(32) static int16_t h0[kRow], h1[kRow];
                                   std::mt19937 rng(15);
                                   // Values stay within 0 to 255, the range of byte samples,
                                   // although the rows hold 16-bit integers.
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
