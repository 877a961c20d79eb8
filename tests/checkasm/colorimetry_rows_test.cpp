// SPDX-License-Identifier: BSD-2-Clause
// The rows that take a coefficient set or the full range, against their C
// rows: every matrix and range, lengths around the vector widths, guard
// bytes around every row written. The C rows given the defined set must
// give the defined rows' bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "checkasm/families.h"
#include "interface/color_tables.h"

namespace {

using checkasm::GuardedBuffer;
using checkasm::SameBytes;
using checkasm::SeededRng;

// The lengths sit on both sides of multiples of 16 and 32, so whole vectors, a lone tail and no
// pixels at all each occur. The 20 extra widths of 0 to 499 come from the caller's generator, so
// each call moves it on and all later contents depend on that.
std::vector<size_t> Widths(std::mt19937& rng) {
    std::vector<size_t> n = {0, 1, 2, 3, 15, 16, 17, 30, 31, 32, 33, 34, 63, 64, 65, 66, 127};
    for (int i = 0; i < 20; ++i) n.push_back(rng() % 500);
    return n;
}

// Takes the same two indices that select a set in kYuvToRgb and kRgbToYuv, so a failure names the
// set in use: (1, 1) gives "BT.709 full". matrix must be 0 to 2, as nothing checks it before the
// array read; a nonzero range reads as full.
std::string SetName(int matrix, int range) {
    static const char* const kMatrix[] = {"BT.601", "BT.709", "BT.2020"};
    return std::string(kMatrix[matrix]) + (range ? " full" : " limited");
}

// Runs row(table, outputs) on the C table and on t, fresh outputs of the
// given sizes for each, and names the first output that differs.
template <class Table, class Row>
::testing::AssertionResult SameOutputs(const Table& t, const Table& c, const std::vector<size_t>& sizes,
                                       std::mt19937& rng, Row row) {
    // Holds one guarded buffer per output, oc for the C table and ov for the table under test, in
    // the order of sizes. The row callable gets the table and the buffers and must pick them by
    // that same order.
    std::vector<GuardedBuffer> oc, ov;
    for (size_t n : sizes) oc.emplace_back(n, rng);
    // The copy has to come before either row runs. Both sides then start from the same random
    // bytes, so a byte that neither row writes compares equal, while a byte that just one of them
    // writes can show up as a difference.
    ov = oc;
    row(c, oc);
    row(t, ov);
    // SameBytes on guarded buffers checks the guards of both first, so a write just outside an
    // output fails here too. The result carries the output's index; the caller adds the set and
    // the width.
    for (size_t i = 0; i < oc.size(); ++i)
        if (!SameBytes(oc[i], ov[i])) return ::testing::AssertionFailure() << "output " << i;
    return ::testing::AssertionSuccess();
}

TEST(ColorimetryRows, Yv12ToRgb24WithEverySetMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(71);
    checkasm::ForEachVectorTable(qz::Yv12ToRgb24KernelFamily(), [&](const qz::Yv12ToRgb24Kernels& v,
                                                                    const qz::Yv12ToRgb24Kernels& c) {
        for (size_t w : Widths(rng))
            for (int m = 0; m < 3; ++m)
                for (int r = 0; r < 2; ++r) {
                    const qz::YuvToRgbCoefs& k = qz::kYuvToRgb[m][r];
                    // Two pixels share a chroma sample and an odd last pixel has one of its own,
                    // so the half is rounded up: w 17 gives 9, w 1 gives 1 and w 0 gives 0.
                    const size_t cw = (w + 1) / 2;
                    const GuardedBuffer y0(w, rng), y1(w, rng), u(cw, rng), vv(cw, rng);
                    // The sources are const and shared by both runs, so the outputs can differ
                    // only through the rows. Each of the two outputs holds 3 bytes per pixel,
                    // without padding, so a store past the last pixel lands in the guard.
                    EXPECT_TRUE(SameOutputs(v, c, {3 * w, 3 * w}, rng, [&](const auto& t, auto& o) {
                        t.rowPairWith(o[0].data(), o[1].data(), y0.data(), y1.data(), u.data(), vv.data(),
                                      int64_t(w), k);
                    })) << SetName(m, r) << ", w " << w;
                }
    });
}

TEST(ColorimetryRows, Rgb32ToYv12AlphaWithEverySetMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(72);
    checkasm::ForEachVectorTable(qz::Rgb32ToYv12AlphaKernelFamily(), [&](const qz::Rgb32ToYv12AlphaKernels& v,
                                                                         const qz::Rgb32ToYv12AlphaKernels& c) {
        for (size_t w : Widths(rng))
            for (int m = 0; m < 3; ++m)
                for (int r = 0; r < 2; ++r) {
                    const qz::RgbToYuvCoefs& k = qz::kRgbToYuv[m][r];
                    const size_t cw = (w + 1) / 2;
                    const GuardedBuffer s0(4 * w, rng), s1(4 * w, rng);
                    // Y, Y, alpha, alpha, U, V of the pair.
                    EXPECT_TRUE(SameOutputs(v, c, {w, w, w, w, cw, cw}, rng, [&](const auto& t, auto& o) {
                        // The buffers are handed over in the order of the size list above: four
                        // full-width rows, then two of cw samples. Changing one order without the
                        // other would give a row a buffer of the wrong length.
                        t.rowPairWith(o[0].data(), o[1].data(), o[2].data(), o[3].data(), o[4].data(), o[5].data(),
                                      s0.data(), s1.data(), int(w), k);
                    })) << SetName(m, r) << ", w " << w;
                }
    });
}

TEST(ColorimetryRows, PictureFullRangeRowsMatchTheirCRows) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(73);
    checkasm::ForEachVectorTable(qz::PictureKernelFamily(), [&](const qz::PictureKernels& v,
                                                                const qz::PictureKernels& c) {
        for (size_t n : Widths(rng))
            for (int round = 0; round < 4; ++round) {
                const std::string what = "n " + std::to_string(n) + " round " + std::to_string(round);
                const GuardedBuffer src(n, rng);
                // Round 0 takes a brightness from the whole int32_t range, so sums that would
                // overflow narrow arithmetic are tried. The other rounds stay within -300 to 300,
                // which still passes both ends of a byte.
                const int32_t b = round == 0 ? int32_t(rng()) : int32_t(rng() % 601) - 300;
                // Round 1 pins the factor to one end of the range, plus or minus kFastFactorLimit.
                // The other rounds draw from -200 to 700: a remainder of 0 gives -200 and 900
                // gives 700.
                const int32_t k = round == 1 ? (rng() % 2 ? qz::kFastFactorLimit : -qz::kFastFactorLimit)
                                             : int32_t(rng() % 901) - 200;
                // The step is at least 1 and at most n + 40, so it can exceed the row's length;
                // with n 0 it is still 1 to 40.
                const size_t step = 1 + rng() % (n + 40);
                // From src to a separate row, and in place.
                auto both = [&](const char* name, auto row) {
                    GuardedBuffer ec(n, rng), ev = ec;
                    row(c, ec.data(), src.data());
                    row(v, ev.data(), src.data());
                    EXPECT_TRUE(SameBytes(ec, ev)) << name << " " << what;
                    // With source and destination the same, a row that stores before it has loaded
                    // all it needs from that place would read its own output. Fresh copies of src
                    // keep each run independent of the one before.
                    GuardedBuffer ic = src, iv = src;
                    row(c, ic.data(), ic.data());
                    row(v, iv.data(), iv.data());
                    EXPECT_TRUE(SameBytes(ic, iv)) << name << " in place " << what;
                };
                both("brightnessFull",
                     [&](const auto& t, uint8_t* d, const uint8_t* s) { t.brightnessFull(d, s, n, b); });
                both("scaleFull", [&](const auto& t, uint8_t* d, const uint8_t* s) { t.scaleFull(d, s, n, k); });
                GuardedBuffer pc = src, pv = src;
                c.embossFull(pc.data(), n, step);
                v.embossFull(pv.data(), n, step);
                EXPECT_TRUE(SameBytes(pc, pv)) << "embossFull " << what;
            }
    });
}

// The rows given the defined coefficients are the defined rows, at every level.
TEST(ColorimetryRows, DefinedSetGivesTheDefinedRows) {
    // There is no skip for a missing vector unit here: the reference level alone still has two
    // rows to compare, rowPair and rowPairWith, and both come from the same table.
    SeededRng rng(74);
    const qz::KernelFamily<qz::Yv12ToRgb24Kernels>& toRgb = qz::Yv12ToRgb24KernelFamily();
    const qz::KernelFamily<qz::Rgb32ToYv12AlphaKernels>& toYuv = qz::Rgb32ToYv12AlphaKernelFamily();
    for (qz::KernelLevel level : checkasm::AllLevels()) {
        SCOPED_TRACE(checkasm::LevelName(level));
        for (size_t w : Widths(rng)) {
            const size_t cw = (w + 1) / 2;
            // AtLevel gives null where the family has no table of its own for this level, and then
            // there is nothing to compare.
            if (const qz::Yv12ToRgb24Kernels* t = toRgb.AtLevel(level)) {
                const GuardedBuffer y0(w, rng), y1(w, rng), u(cw, rng), v(cw, rng);
                GuardedBuffer a0(3 * w, rng), a1(3 * w, rng), b0 = a0, b1 = a1;
                t->rowPair(a0.data(), a1.data(), y0.data(), y1.data(), u.data(), v.data(), int64_t(w));
                // Entry [0][0] is the set that SetName calls "BT.601 limited". Changing the
                // coefficients built into rowPair, or that table entry, without the other makes
                // this test fail.
                t->rowPairWith(b0.data(), b1.data(), y0.data(), y1.data(), u.data(), v.data(), int64_t(w),
                               qz::kYuvToRgb[0][0]);
                EXPECT_TRUE(SameBytes(a0, b0) && SameBytes(a1, b1)) << "to RGB, w " << w;
            }
            if (const qz::Rgb32ToYv12AlphaKernels* t = toYuv.AtLevel(level)) {
                const GuardedBuffer s0(4 * w, rng), s1(4 * w, rng);
                std::vector<GuardedBuffer> a;
                for (size_t n : {w, w, w, w, cw, cw}) a.emplace_back(n, rng);
                // Copied before rowPair writes into a, so both calls start from equal bytes.
                std::vector<GuardedBuffer> b = a;
                t->rowPair(a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(), s0.data(),
                           s1.data(), int(w));
                t->rowPairWith(b[0].data(), b[1].data(), b[2].data(), b[3].data(), b[4].data(), b[5].data(),
                               s0.data(), s1.data(), int(w), qz::kRgbToYuv[0][0]);
                for (int i = 0; i < 6; ++i)
                    EXPECT_TRUE(SameBytes(a[i], b[i])) << "to YCbCr output " << i << ", w " << w;
            }
        }
    }
}

}  // namespace
