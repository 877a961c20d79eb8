// SPDX-License-Identifier: BSD-2-Clause
// Each family's vector rows against its C rows, one row function at a time:
// seeded random lengths, arguments within each row's contract and contents,
// guard bytes around every row written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "checkasm/families.h"

namespace {

using checkasm::GuardedBuffer;
using checkasm::SameBytes;
using checkasm::SeededRng;

// Lengths around every vector width and its tail, then random ones.
std::vector<size_t> Lengths(std::mt19937& rng) {
    // Each group steps around a multiple of 16, so that a row ends with a full vector, one element
    // short of it or one element over: 31, 32 and 33 for example. 0 checks that an empty row
    // writes nothing beyond what the C row does.
    std::vector<size_t> n = {0, 1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 96, 127, 128, 129};
    for (int i = 0; i < 40; ++i) n.push_back(rng() % 700);
    return n;
}

// Half of the draws fall in -200 to 700, the other half anywhere from -kFastFactorLimit to
// kFastFactorLimit, both ends included. The modulus is 2 * limit + 1 for that reason: remainder 0
// gives the lower end and 2 * limit the upper one.
int32_t Factor(std::mt19937& rng) {
    return rng() % 2 ? int32_t(rng() % 901) - 200
                     : int32_t(rng() % (2 * qz::kFastFactorLimit + 1)) - qz::kFastFactorLimit;
}

TEST(PictureRows, EveryRowMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(18);
    checkasm::ForEachVectorTable(qz::PictureKernelFamily(), [&](const qz::PictureKernels& v,
                                                                const qz::PictureKernels& c) {
        for (size_t n : Lengths(rng))
            for (int round = 0; round < 4; ++round) {
                const std::string what = "n " + std::to_string(n) + " round " + std::to_string(round);
                const GuardedBuffer src(n, rng);
                // One draw in four is an arbitrary int32_t, which tests that a row limits the
                // brightness the way the C row does; the rest lie in -300 to 300.
                const int32_t b = rng() % 4 == 0 ? int32_t(rng()) : int32_t(rng() % 601) - 300;
                const int32_t k1 = Factor(rng), k2 = Factor(rng);
                const int hi = rng() % 2 ? 235 : 240;
                // Rows from src to a separate row, and in place.
                auto both = [&](const char* name, auto row) {
                    // ev is a copy of ec, made before either row runs, so leftover random bytes
                    // match on both sides and only the rows' own writes can differ.
                    GuardedBuffer ec(n, rng), ev = ec;
                    row(c, ec.data(), src.data());
                    row(v, ev.data(), src.data());
                    // A failing ASSERT inside a lambda returns from that lambda alone. The rows
                    // checked after this call still run, so one run can report several rows of the
                    // same length.
                    ASSERT_TRUE(SameBytes(ec, ev)) << name << " " << what;
                    // Both pointers are equal in this pass, so a row that stores over samples it
                    // has yet to load gives other bytes than the C row.
                    GuardedBuffer ic = src, iv = src;
                    row(c, ic.data(), ic.data());
                    row(v, iv.data(), iv.data());
                    ASSERT_TRUE(SameBytes(ic, iv)) << name << " in place " << what;
                };
                both("brightness", [&](const auto& t, uint8_t* d, const uint8_t* s) { t.brightness(d, s, n, b); });
                both("scale", [&](const auto& t, uint8_t* d, const uint8_t* s) { t.scale(d, s, n, k1, hi); });
                both("brightnessScale",
                     [&](const auto& t, uint8_t* d, const uint8_t* s) { t.brightnessScale(d, s, n, b, k1); });
                both("scaleTwice", [&](const auto& t, uint8_t* d, const uint8_t* s) { t.scaleTwice(d, s, n, k1, k2); });

                // For the rows that take a single pointer and change it in place. Both copies are
                // taken from src, so each row starts from the original samples and not from the
                // result of an earlier one.
                auto inPlace = [&](const char* name, auto row) {
                    GuardedBuffer pc = src, pv = src;
                    row(c, pc.data());
                    row(v, pv.data());
                    ASSERT_TRUE(SameBytes(pc, pv)) << name << " " << what;
                };
                const uint8_t above = uint8_t(rng()), rest = uint8_t(rng());
                // The step is 1 to n + 40, never 0. Steps longer than the row are included, so a
                // row may not assume that the sample a step away lies inside it.
                const size_t step = 1 + rng() % (n + 40);
                inPlace("threshold", [&](const auto& t, uint8_t* p) { t.threshold(p, n, above, rest); });
                inPlace("invert", [&](const auto& t, uint8_t* p) { t.invert(p, n); });
                inPlace("emboss", [&](const auto& t, uint8_t* p) { t.emboss(p, n, step); });
                inPlace("mirror", [&](const auto& t, uint8_t* p) { t.mirror(p, n); });

                // The remainder of 101 gives 0 to 100 with both ends, so the fully transparent and
                // the fully opaque case both come up.
                const int32_t opacity = int32_t(rng() % 101);
                const GuardedBuffer s(n, rng), alpha(n, rng);
                inPlace("blendLuma",
                        [&](const auto& t, uint8_t* p) { t.blendLuma(p, s.data(), alpha.data(), n, opacity); });
                // Chroma: n samples weighed by the 2n - 1 alpha bytes they span.
                const size_t cn = (n + 1) / 2;
                // For n 17 there are 9 chroma samples and 17 alpha bytes, for n 16 there are 8 and
                // 15. The case of 0 is split off because 2 * 0 - 1 in size_t would wrap to a huge
                // size. The exact sizes leave no spare alpha byte at the end.
                const GuardedBuffer su(cn, rng), sv(cn, rng), calpha(cn ? 2 * cn - 1 : 0, rng);
                GuardedBuffer uc(cn, rng), vc(cn, rng), uv = uc, vv = vc;
                // This row writes two planes in one call, so it can't go through inPlace. uv and
                // vv were copied from uc and vc before this call, which keeps the starting
                // contents of both sides equal.
                c.blendChroma(uc.data(), vc.data(), su.data(), sv.data(), calpha.data(), cn, opacity);
                v.blendChroma(uv.data(), vv.data(), su.data(), sv.data(), calpha.data(), cn, opacity);
                ASSERT_TRUE(SameBytes(uc, uv)) << "blendChroma U " << what;
                ASSERT_TRUE(SameBytes(vc, vv)) << "blendChroma V " << what;
            }
    });
}

// The copy path's rows align their stores to the destination and look long
// rows up in a byte table: rows starting at every offset within a vector,
// short and long, separate and in place (the mirrored copy separate only).
TEST(PictureRows, CopyRowsMatchAtEveryStart) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(31);
    // 64 bytes is the width of an AVX-512 register. A run of 64 consecutive shifts meets each
    // position within such a vector, whatever alignment the buffer itself happens to have.
    constexpr size_t kShifts = 64;
    checkasm::ForEachVectorTable(qz::PictureKernelFamily(), [&](const qz::PictureKernels& v,
                                                                const qz::PictureKernels& c) {
        for (size_t n : {size_t(64), size_t(100), size_t(511), size_t(512), size_t(777), size_t(1920)})
            for (size_t shift = 0; shift < kShifts; ++shift) {
                const std::string what = "n " + std::to_string(n) + " shift " + std::to_string(shift);
                // 7 has no factor in common with 64, so as shift runs from 0 to 63 each source
                // offset comes up once: 3, 10, 17 and so on. It never equals shift, because 6 *
                // shift + 3 is odd, so source and destination always have different alignments
                // here.
                const size_t from = (shift * 7 + 3) % kShifts;
                const GuardedBuffer src(n + kShifts, rng);
                const int32_t b = int32_t(rng() % 601) - 300, k1 = Factor(rng), k2 = Factor(rng);
                auto rows = [&](const char* name, bool inPlace, auto row) {
                    // The buffers are kShifts longer than the row, since a row at shift 63 ends at
                    // n + 63. The comparison covers them whole, so a stray write before the row's
                    // start or after its end is caught inside the buffer as well as in the guards.
                    GuardedBuffer ec(n + kShifts, rng), ev = ec;
                    row(c, ec.data() + shift, src.data() + from);
                    row(v, ev.data() + shift, src.data() + from);
                    ASSERT_TRUE(SameBytes(ec, ev)) << name << " " << what;
                    if (!inPlace) return;
                    GuardedBuffer ic = src, iv = src;
                    // In place both pointers take the same shift; a source offset of from would
                    // make the two ranges overlap only in part, which is a different case.
                    row(c, ic.data() + shift, ic.data() + shift);
                    row(v, iv.data() + shift, iv.data() + shift);
                    ASSERT_TRUE(SameBytes(ic, iv)) << name << " in place " << what;
                };
                rows("scale", true, [&](const auto& t, uint8_t* d, const uint8_t* s) { t.scale(d, s, n, k1, 240); });
                rows("brightnessScale", true,
                     [&](const auto& t, uint8_t* d, const uint8_t* s) { t.brightnessScale(d, s, n, b, k1); });
                rows("scaleTwice", true,
                     [&](const auto& t, uint8_t* d, const uint8_t* s) { t.scaleTwice(d, s, n, k1, k2); });
                rows("scaleFull", true, [&](const auto& t, uint8_t* d, const uint8_t* s) { t.scaleFull(d, s, n, k1); });
                rows("mirrorCopy", false, [&](const auto& t, uint8_t* d, const uint8_t* s) { t.mirrorCopy(d, s, n); });
            }
    });
}

// The usual factors (-100 < k < 700) take the vector rows' short paths, some
// of them a level's own: every sample value under every such factor and a
// grid of pairs of chroma steps, with a tail after whole vectors and pairs.
TEST(PictureRows, UsualFactorsOnEverySampleValue) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::ForEachVectorTable(qz::PictureKernelFamily(), [&](const qz::PictureKernels& v,
                                                                const qz::PictureKernels& c) {
        constexpr size_t n = 256 + 49;
        GuardedBuffer src(n);
        // 167 is odd, so the first 256 bytes take each value exactly once, in a scattered order:
        // 13, 180, 91 and on. The remaining 49 repeat the start of the sequence and supply the
        // tail after whole vectors. No generator is needed, so the test is the same whatever seed
        // is set.
        for (size_t i = 0; i < n; ++i) src[i] = uint8_t(i * 167 + 13);
        for (int32_t k1 = -99; k1 < 700; ++k1) {
            for (int hi : {235, 240}) {
                // Both outputs start as zeros, so they agree until the rows write to them.
                GuardedBuffer ec(n), ev(n);
                c.scale(ec.data(), src.data(), n, k1, hi);
                v.scale(ev.data(), src.data(), n, k1, hi);
                ASSERT_TRUE(SameBytes(ec, ev)) << "scale " << k1 << " to " << hi;
            }
            for (int32_t b : {-300, -12, 1, 12, 300}) {
                GuardedBuffer ec(n), ev(n);
                c.brightnessScale(ec.data(), src.data(), n, b, k1);
                v.brightnessScale(ev.data(), src.data(), n, b, k1);
                ASSERT_TRUE(SameBytes(ec, ev)) << "brightnessScale b " << b << " c " << k1;
            }
            // Testing each pair of factors would cost far more, so k2 moves in steps of 11 and its
            // start shifts with k1. k1 0 gives -99, -88, -77; k1 1 gives -98, -87, -76. Eleven
            // consecutive k1 from 0 up thus cover all k2 from -99 to 699 between them.
            for (int32_t k2 = k1 % 11 - 99; k2 < 700; k2 += 11) {
                GuardedBuffer ec(n), ev(n);
                c.scaleTwice(ec.data(), src.data(), n, k1, k2);
                v.scaleTwice(ev.data(), src.data(), n, k1, k2);
                ASSERT_TRUE(SameBytes(ec, ev)) << "scaleTwice " << k1 << " " << k2;
            }
        }
    });
}

TEST(Yv12ToRgb24Rows, RowPairMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(24);
    checkasm::ForEachVectorTable(qz::Yv12ToRgb24KernelFamily(), [&](const qz::Yv12ToRgb24Kernels& v,
                                                                    const qz::Yv12ToRgb24Kernels& c) {
        for (size_t w : Lengths(rng)) {
            const size_t cw = (w + 1) / 2;
            const GuardedBuffer y0(w, rng), y1(w, rng), u(cw, rng), vv(cw, rng);
            // In the single case both luma pointers name the same row and both outputs the same
            // buffer, so a picture row can be converted without a partner. The vector row must
            // give the C row's bytes even though its two destinations coincide.
            for (bool single : {false, true}) {
                const GuardedBuffer base0(3 * w, rng), base1(3 * w, rng);
                // All four are copies of the two bases, so the C and the vector side start equal.
                // In the single case c1 and v1 are not passed to the rows and keep base1.
                GuardedBuffer c0 = base0, c1 = base1, v0 = base0, v1 = base1;
                const uint8_t* lower = single ? y0.data() : y1.data();
                c.rowPair(c0.data(), single ? c0.data() : c1.data(), y0.data(), lower, u.data(), vv.data(), int64_t(w));
                v.rowPair(v0.data(), single ? v0.data() : v1.data(), y0.data(), lower, u.data(), vv.data(), int64_t(w));
                // One plane of one row, so a difference is reported as a column in bytes; column /
                // 3 is the pixel. With w 0 the stride is 0, but no byte is compared then, so
                // Locate is not reached and never divides by it.
                const checkasm::Layout bgr = {checkasm::PlaneAt("BGR", 0, 3 * w, 1, 3 * w)};
                ASSERT_TRUE(SameBytes(c0, v0, bgr)) << "upper row, w " << w << (single ? " single" : "");
                ASSERT_TRUE(SameBytes(c1, v1, bgr)) << "lower row, w " << w << (single ? " single" : "");
            }
        }
    });
}

TEST(Rgb32ToYv12AlphaRows, RowPairMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(32);
    checkasm::ForEachVectorTable(qz::Rgb32ToYv12AlphaKernelFamily(), [&](const qz::Rgb32ToYv12AlphaKernels& v,
                                                                         const qz::Rgb32ToYv12AlphaKernels& c) {
        for (size_t w : Lengths(rng)) {
            const size_t cw = (w + 1) / 2;
            // Four bytes per pixel, sized exactly. The two source rows are const and shared by
            // both runs.
            const GuardedBuffer s0(4 * w, rng), s1(4 * w, rng);
            // Y, Y, alpha, alpha, U, V of the pair, each in its own guards.
            std::vector<GuardedBuffer> cOut = {GuardedBuffer(w, rng), GuardedBuffer(w, rng),  GuardedBuffer(w, rng),
                                               GuardedBuffer(w, rng), GuardedBuffer(cw, rng), GuardedBuffer(cw, rng)};
            // Taken before the C row runs, so that both sets of outputs hold the same random bytes
            // at the start.
            std::vector<GuardedBuffer> vOut = cOut;
            auto run = [&](const qz::Rgb32ToYv12AlphaKernels& t, std::vector<GuardedBuffer>& o) {
                t.rowPair(o[0].data(), o[1].data(), o[2].data(), o[3].data(), o[4].data(), o[5].data(), s0.data(),
                          s1.data(), int(w));
            };
            run(c, cOut);
            run(v, vOut);
            // The names follow the order in which run passes the buffers to rowPair; the two have
            // to change together.
            const char* names[] = {"Y upper", "Y lower", "alpha upper", "alpha lower", "U", "V"};
            for (int i = 0; i < 6; ++i) ASSERT_TRUE(SameBytes(cOut[i], vOut[i])) << names[i] << ", w " << w;
        }
    });
}

TEST(VolumeRows, EveryRowMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(20);
    checkasm::ForEachVectorTable(qz::VolumeKernelFamily(), [&](const qz::VolumeKernels& v, const qz::VolumeKernels& c) {
        for (size_t n : Lengths(rng)) {
            // Volumes cover -kFastVolumeLimit to kFastVolumeLimit with both ends. The row is
            // called directly here, so the volume has to stay inside the range the vector rows are
            // made for.
            const int32_t volume = int32_t(rng() % (2 * qz::kFastVolumeLimit + 1)) - qz::kFastVolumeLimit;
            // base16 has two bytes for each sample, while the rows below are given the number of
            // samples: n 17 means 34 bytes and a count of 17.
            const GuardedBuffer base16(2 * n, rng), base8(n, rng);
            GuardedBuffer c16 = base16, v16 = base16, c8 = base8, v8 = base8;
            c.scale16(reinterpret_cast<int16_t*>(c16.data()), int32_t(n), volume);
            v.scale16(reinterpret_cast<int16_t*>(v16.data()), int32_t(n), volume);
            c.scale8(reinterpret_cast<int8_t*>(c8.data()), int32_t(n), volume);
            v.scale8(reinterpret_cast<int8_t*>(v8.data()), int32_t(n), volume);
            ASSERT_TRUE(SameBytes(c16, v16)) << "16-bit, n " << n << " volume " << volume;
            ASSERT_TRUE(SameBytes(c8, v8)) << "8-bit, n " << n << " volume " << volume;
        }
    });
}

TEST(ResampleRows, FilterRowsMatchTheirCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(27);
    std::uniform_real_distribution<float> sample(-32768.0f, 32767.0f), tap(-0.3f, 1.0f);
    checkasm::ForEachVectorTable(qz::ResampleKernelFamily(), [&](const qz::ResampleKernels& v,
                                                                 const qz::ResampleKernels& c) {
        for (int round = 0; round < 60; ++round) {
            const int32_t channels = 1 + int32_t(rng() % 2);
            // The length is a whole number of tap blocks, 1 to 20 of them, so a row may work block
            // by block without a tail of single taps.
            const int32_t length = qz::kResampleTapBlock * int32_t(1 + rng() % 20);
            const int32_t count = int32_t(rng() % 40);
            const int32_t phases = 1 + int32_t(rng() % 5);
            // Signals sized exactly for the furthest window: a read past it would be out of bounds.
            std::vector<int32_t> starts(static_cast<size_t>(count));
            int32_t furthest = 0;
            // The inner assignment stores each random start and passes it on to max, so furthest
            // ends as the largest one. The starts are in no order, so a row may not count on them
            // rising. With count 0 it stays 0.
            for (auto& s : starts) furthest = std::max(furthest, s = int32_t(rng() % 300));
            // A window covers length samples from its start, so furthest + length is the smallest
            // size that holds the last one: furthest 250 and length 32 need 282. Both signals are
            // filled even when one channel is used.
            std::vector<std::vector<float>> signal(2, std::vector<float>(size_t(furthest + length)));
            for (auto& ch : signal)
                for (auto& x : ch) x = rng() % 16 == 0 ? 0.0f : sample(rng);
            std::vector<float> table(size_t(phases * length));
            for (auto& h : table) h = tap(rng);
            std::vector<const float*> rows(static_cast<size_t>(count));
            // Each output points at the first tap of a randomly chosen phase, so several outputs
            // can share a row of taps. The pointers refer into table, which must not be resized
            // after this.
            for (auto& r : rows) r = table.data() + (rng() % phases) * length;
            const float* signals[2] = {signal[0].data(), signal[1].data()};
            const size_t n = size_t(count * channels);
            // Four floats beyond the count * channels results stay at -7 unless a row writes too
            // far. They are part of the comparison below, as the C row's copy has them too.
            std::vector<float> sc(n + 4, -7.0f), sv(n + 4, -7.0f);
            c.filterRows(signals, channels, starts.data(), rows.data(), count, length, sc.data());
            v.filterRows(signals, channels, starts.data(), rows.data(), count, length, sv.data());
            // The bytes are compared, not the values, so 0.0 and -0.0 count as different and no
            // rounding error is tolerated. A vector row must therefore add up its products in a
            // way that rounds exactly like the C row.
            ASSERT_EQ(std::memcmp(sc.data(), sv.data(), sc.size() * sizeof(float)), 0)
                << "channels " << channels << " length " << length << " count " << count;
        }
    });
}

TEST(ResampleRows, SharpBlocksMatchTheirCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(29);
    std::uniform_real_distribution<float> value(-32768.0f, 32767.0f), unit(-1.0f, 1.0f);
    checkasm::ForEachVectorTable(qz::ResampleKernelFamily(), [&](const qz::ResampleKernels& v,
                                                                 const qz::ResampleKernels& c) {
        for (int32_t size : {256, 512, 1024, 2048})
            for (int32_t inputs : {1, 2}) {
                // The twiddles are random numbers and not true sines and cosines. The test
                // compares the arithmetic of two rows, not the quality of a transform, so both
                // only need the same input.
                std::vector<float> twr(static_cast<size_t>(size)), twi(static_cast<size_t>(size));
                for (size_t i = 0; i < twr.size(); ++i) twr[i] = unit(rng), twi[i] = unit(rng);
                std::vector<float> kr[2], ki[2], data[2][2][2];  // [c or v][stream][re or im]
                for (int s = 0; s < 2; ++s) {
                    kr[s].resize(size_t(size));
                    ki[s].resize(size_t(size));
                    // Dividing by the size bounds each kernel part by 1 / size, for example 1/256
                    // in a block of 256.
                    for (size_t i = 0; i < kr[s].size(); ++i) kr[s][i] = unit(rng) / float(size), ki[s][i] = unit(rng) / float(size);
                    for (int part = 0; part < 2; ++part) {
                        data[0][s][part].resize(size_t(size));
                        for (auto& x : data[0][s][part]) x = rng() % 16 == 0 ? 0.0f : value(rng);
                        // The block is changed in place, so each table needs a copy of its own,
                        // taken here before either of them runs.
                        data[1][s][part] = data[0][s][part];
                    }
                }
                // Pass 0 runs the C row on data[0], pass 1 the vector row on data[1]. Kernels and
                // twiddles are the same arrays in both passes, so a row that wrote to them would
                // disturb the second one.
                for (int which = 0; which < 2; ++which) {
                    qz::SharpBlock b{};
                    b.size = size;
                    b.inputs = inputs;
                    // Both streams get valid pointers even when inputs is 1. The block only
                    // borrows them, so the vectors behind them must keep their size until the row
                    // returns.
                    for (int s = 0; s < 2; ++s) {
                        b.re[s] = data[which][s][0].data();
                        b.im[s] = data[which][s][1].data();
                        b.kernelRe[s] = kr[s].data();
                        b.kernelIm[s] = ki[s].data();
                    }
                    b.twiddleRe = twr.data();
                    b.twiddleIm = twi.data();
                    (which == 0 ? c : v).sharpBlock(b);
                }
                // Both streams are compared for inputs 1 as well, so whatever the C row does with
                // the second stream, the vector row has to do too.
                for (int s = 0; s < 2; ++s)
                    for (int part = 0; part < 2; ++part)
                        ASSERT_EQ(std::memcmp(data[0][s][part].data(), data[1][s][part].data(), size_t(size) * sizeof(float)), 0)
                            << "size " << size << " inputs " << inputs << " stream " << s << " part " << part;
            }
    });
}

TEST(ResampleRows, RoundRowsMatchTheirCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(28);
    std::uniform_real_distribution<float> wide(-40000.0f, 40000.0f);
    checkasm::ForEachVectorTable(qz::ResampleKernelFamily(), [&](const qz::ResampleKernels& v,
                                                                 const qz::ResampleKernels& c) {
        for (size_t n : Lengths(rng)) {
            std::vector<float> in(n);
            for (auto& x : in) {
                // Halves, the ends of the range and beyond, and what is not a number.
                switch (rng() % 8) {
                    // The values run from -32767.5 to 32767.5 in whole steps, and a float holds
                    // each of them exactly. They are true ties, where rounding to even and
                    // rounding away from zero part: 2.5 gives 2 or 3.
                    case 0: x = float(int32_t(rng() % 65536) - 32768) + 0.5f; break;
                    // 32767.49 lies just under the tie above the largest int16_t and -32768.51
                    // just past the tie below the smallest, so rounding and clamping in the wrong
                    // order or with the wrong bounds shows.
                    case 1: x = rng() % 2 ? 32767.49f : -32768.51f; break;
                    // Comparisons with a NaN are false, so the result of a clamp depends on the
                    // order of its operands, and -1e30 does not fit an int32_t. The vector row has
                    // to end up with the C row's sample for both.
                    case 2: x = rng() % 2 ? std::numeric_limits<float>::quiet_NaN() : -1e30f; break;
                    default: x = wide(rng);
                }
            }
            // Two bytes for each rounded sample, all zero at the start and without spare room, so
            // a full vector stored for a partial tail would reach the guard.
            GuardedBuffer oc(2 * n), ov(2 * n);
            c.roundRow(in.data(), int32_t(n), reinterpret_cast<int16_t*>(oc.data()));
            v.roundRow(in.data(), int32_t(n), reinterpret_cast<int16_t*>(ov.data()));
            ASSERT_TRUE(SameBytes(oc, ov)) << "n " << n;
        }
    });
}

// 32-byte aligned 16-bit rows inside a guarded buffer, as the scaler's scratch holds them.
struct AlignedRow {
    // Owns the memory that row points into. A copy of the struct would keep the old row pointer,
    // into the original's buffer, so pass it by reference.
    GuardedBuffer buffer;
    int16_t* row;
    explicit AlignedRow(size_t samples) : buffer(2 * samples + 32) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(buffer.data());
        // Moves up to the next multiple of 32: an address ending in 16 modulo 32 moves by 16. The
        // outer & 31 turns the 32 of an already aligned address into 0. The move is at most 31
        // bytes, which the 32 spare bytes of the buffer absorb.
        row = reinterpret_cast<int16_t*>(buffer.data() + ((32 - (p & 31)) & 31));
    }
};

// A column table's fields every form has; each test adds its form's own.
qz::ColumnTable TableOf(int count, int padded, std::vector<int32_t>& i0, std::vector<int32_t>& i1,
                        const AlignedRow& weight) {
    // The table only points at the caller's vectors and weights, so these must outlive it and must
    // not be resized. padded is the number of columns that hold valid entries, count the number
    // that is wanted.
    qz::ColumnTable t;
    t.count = count;
    t.padded = padded;
    t.i0 = i0.data();
    t.i1 = i1.data();
    t.weight = weight.row;
    return t;
}

// A random permute table of its documented form (BuildPermute in
// plane_fast.cpp): block B of 32 columns reads the 128 bytes from
// permBase[B] = min(i0 of its first column, end - 128), the offsets of i0
// and i1 of its column k at permIndex[64 * B + 2k] and [64 * B + 2k + 1].
// t points into the members, so the table is neither copied nor moved.
struct RandomPermuteTable {
    // The constructor's initializers give these arrays their final size, and t takes their
    // addresses only at its end.
    std::vector<int32_t> i0, i1, base;
    std::vector<uint8_t> index;
    AlignedRow weight;
    qz::ColumnTable t;

    // end must be at least 128, or end - 127 is no longer positive. The first column b is then at
    // most end - 128, so the furthest column b + 126 and its neighbour b + 127 still lie inside
    // the source row.
    RandomPermuteTable(int end, int count, std::mt19937& rng)
        : i0(Padded(count)), i1(Padded(count)), base(Padded(count) / 32), index(2 * Padded(count)),
          weight(Padded(count)) {
        const int padded = int(Padded(count));
        // The blocks run to the padded width and not to count, because a row works on whole blocks
        // and reads the entries of the padding columns too.
        for (int first = 0; first < padded; first += 32) {
            // A block's first column at b, the others within b .. b + 126.
            const int b = int(rng() % uint32_t(end - 127));
            const int load = std::min(b, end - 128);
            base[size_t(first / 32)] = load;
            for (int k = 0; k < 32; ++k) {
                const size_t col = size_t(first + k);
                i0[col] = k == 0 ? b : b + int(rng() % 127);
                // Three columns in four blend two neighbouring samples with a weight of 0 to 4095.
                // The others read one sample: i1 equals i0 and the weight is 0.
                const bool two = rng() % 4 != 0;
                i1[col] = i0[col] + (two ? 1 : 0);
                weight.row[col] = int16_t(two ? rng() % 4096 : 0);
                // Offsets count from the block's load position, so with load 100 a column at 180
                // stores 80 and its neighbour 81. The largest is 127, which fits a 7-bit index
                // into 128 bytes.
                index[2 * col] = uint8_t(i0[col] - load);
                index[2 * col + 1] = uint8_t(i1[col] - load);
            }
        }
        t = TableOf(count, padded, i0, i1, weight);
        t.permute = true;
        t.permBase = base.data();
        t.permIndex = index.data();
    }
    RandomPermuteTable(const RandomPermuteTable&) = delete;
    RandomPermuteTable& operator=(const RandomPermuteTable&) = delete;

    // Rounds up to a multiple of 32: 1 gives 32, 32 stays and 33 gives 64. It is static, so the
    // initializer list can call it before the object is complete.
    static size_t Padded(int count) { return size_t((count + 31) & ~31); }
};

// The C row and the vector row on one random source row of end bytes: the
// same 16-bit samples, and nothing written past the padded row.
testing::AssertionResult SameFilterRows(qz::ScaleFilterRowFn cRow, qz::ScaleFilterRowFn vRow,
                                        const qz::ColumnTable& t, int end, SeededRng& rng) {
    const GuardedBuffer row(size_t(end), rng);
    // Outputs have room for the padded width, since the rows write whole groups of columns, and
    // start as zeros on both sides.
    AlignedRow oc{size_t(t.padded)}, ov{size_t(t.padded)};
    cRow(row.data(), t, t.weight, oc.row);
    vRow(row.data(), t, t.weight, ov.row);
    // The two rows may begin at different distances into their buffers, depending on where each
    // was allocated. So the samples are compared from the aligned pointers, over the padding
    // columns too, and the guards are checked separately below.
    if (!SameBytes(reinterpret_cast<const uint8_t*>(oc.row), reinterpret_cast<const uint8_t*>(ov.row),
                   2 * size_t(t.padded)))
        return testing::AssertionFailure() << "the rows differ";
    if (!oc.buffer.Intact() || !ov.buffer.Intact()) return testing::AssertionFailure() << "written past the row";
    return testing::AssertionSuccess();
}

TEST(PlaneRows, BlendRowsMatchTheirCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(51);
    checkasm::ForEachVectorTable(qz::PlaneKernelFamily(), [&](const qz::PlaneKernels& v, const qz::PlaneKernels& c) {
        for (size_t count : Lengths(rng)) {
            // The input rows are rounded up to 16 samples, 17 to 32 for example, so a vector row
            // may load a full group for the last columns. The output has no such room.
            const size_t padded = (count + 15) & ~size_t(15);
            AlignedRow h0(padded), h1(padded);
            // Filtered samples are bytes.
            for (size_t i = 0; i < padded; ++i) h0.row[i] = int16_t(rng() % 256), h1.row[i] = int16_t(rng() % 256);
            // A random weight, 0, and every power of two (rows may take a
            // shift for those).
            std::vector<int> weights = {rng() % 8 == 0 ? 0 : int(rng() % 4096), 0};
            // Adds 1, 2, 4 and so on up to 2048, the powers of two below 4096.
            for (int j = 0; j < 12; ++j) weights.push_back(1 << j);
            for (int wy : weights) {
                // Exactly count bytes, so the last partial vector must be stored without touching
                // the guard, even though the inputs are longer.
                const GuardedBuffer base(count, rng);
                GuardedBuffer oc = base, ov = base;
                c.blendRows(h0.row, h1.row, wy, oc.data(), int(count));
                v.blendRows(h0.row, h1.row, wy, ov.data(), int(count));
                ASSERT_TRUE(SameBytes(oc, ov)) << "count " << count << " wy " << wy;
            }
        }
    });
}

// The gather row from a column table of its documented form: i1 = i0 + 1
// where the weight is not 0, the 4-byte load at min(i0, end - 4).
TEST(PlaneRows, GatherRowMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(52);
    checkasm::ForEachVectorTable(qz::PlaneKernelFamily(), [&](const qz::PlaneKernels& v, const qz::PlaneKernels& c) {
        for (int round = 0; round < 200; ++round) {
            // end is at least 4, so that a 4-byte load always fits in the source row and end - 4
            // is not negative.
            const int end = 4 + int(rng() % 600), count = 1 + int(rng() % 400);
            const int padded = (count + 15) & ~15;
            std::vector<int32_t> i0(size_t(padded) + 8), i1(i0.size()), index(i0.size()), shift(i0.size());
            AlignedRow weight{size_t(padded)};
            for (int k = 0; k < padded; ++k) {
                i0[size_t(k)] = int32_t(rng() % uint32_t(end));
                // The last sample of the row has no right neighbour, so a column there must read
                // one sample with weight 0. Without the first condition i1 would point past the
                // source.
                const bool two = i0[size_t(k)] + 1 < end && rng() % 4 != 0;
                i1[size_t(k)] = i0[size_t(k)] + (two ? 1 : 0);
                weight.row[k] = int16_t(two ? rng() % 4096 : 0);
            }
            // The gather loads these 32-byte aligned, 16 columns at a time.
            AlignedRow indexRow(2 * size_t(padded)), shiftRow(2 * size_t(padded));
            // An AlignedRow counts 16-bit samples, so twice the padded width holds one int32_t per
            // column.
            int32_t* gi = reinterpret_cast<int32_t*>(indexRow.row);
            int32_t* gs = reinterpret_cast<int32_t*>(shiftRow.row);
            for (int k = 0; k < padded; ++k) {
                // Near the end of the row the load moves back and the shift makes up for it, in
                // bits. With end 10 and i0 8 the load starts at 6 and the shift is 16. For i0 9 it
                // is 24, which leaves one byte, enough because such a column has no neighbour.
                gi[k] = std::min(i0[size_t(k)], int32_t(end - 4));
                gs[k] = 8 * (i0[size_t(k)] - gi[k]);
            }
            qz::ColumnTable t = TableOf(count, padded, i0, i1, weight);
            t.gather = true;
            t.gatherIndex = gi;
            t.gatherShift = gs;
            ASSERT_TRUE(SameFilterRows(c.filterGather, v.filterGather, t, end, rng))
                << "end " << end << " count " << count;
        }
    });
}

// The shuffle rows from column tables of the documented form (BuildShuffle
// in plane_fast.cpp): the columns of each window within 16 source bytes from
// its load offset min(i0 of its first column, end - 16); block G of 16
// columns keeps window w of its group h at mask + 32 * windows * G + 32 * w +
// 16 * h, with the load offset at base[2 * windows * G + 2 * w + h].
TEST(PlaneRows, ShuffleRowsMatchTheirCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(53);
    checkasm::ForEachVectorTable(qz::PlaneKernelFamily(), [&](const qz::PlaneKernels& v, const qz::PlaneKernels& c) {
        for (int round = 0; round < 300; ++round) {
            // Rounds alternate between one window of 8 columns and two windows of 4 columns for
            // each group of 8.
            const int windows = 1 + round % 2, per = 8 / windows;
            const int end = 16 + int(rng() % 500), count = 1 + int(rng() % 300);
            const int padded = (count + 15) & ~15;
            const size_t columns = size_t(padded);
            std::vector<int32_t> i0(columns), i1(columns);
            AlignedRow weight{columns}, mask{columns * size_t(windows)};
            // Each block of 16 columns has 2 load offsets per window. With two windows that makes
            // 4 per block, which is padded / 4 in total.
            std::vector<int32_t> base(size_t(padded) / 4 + 4);
            uint8_t* m = reinterpret_cast<uint8_t*>(mask.row);
            // In a pshufb byte shuffle an index with its top bit set yields zero. Slots that a
            // window does not own keep this value, so the results of two windows can be merged
            // without disturbing each other.
            std::memset(m, 0x80, 2 * columns * size_t(windows));
            for (int first = 0; first < padded; first += per) {
                // A window's first column at b, the others within b .. b + 14.
                const int b = int(rng() % uint32_t(end - 15));
                for (int k = 0; k < per; ++k) {
                    const size_t col = size_t(first + k);
                    // b is at most end - 16, so i0 reaches end - 2 and its neighbour end - 1, both
                    // inside the row and within the 16 bytes loaded.
                    i0[col] = k == 0 ? b : b + int(rng() % 15);
                    const bool two = rng() % 4 != 0;
                    i1[col] = i0[col] + (two ? 1 : 0);
                    weight.row[col] = int16_t(two ? rng() % 4096 : 0);
                }
                // With two windows and first 28, per is 4, so G is 1, h is 1 and w is 1. The load
                // offset goes to base[7] and the mask starts at byte 64 + 32 + 16 = 112.
                const int G = first / 16, h = (first % 16) / 8, w = (first % 8) / per;
                const int load = std::min(b, end - 16);
                base[size_t(2 * windows * G + 2 * w + h)] = load;
                uint8_t* at = m + 32 * windows * G + 32 * w + 16 * h;
                for (int k = 0; k < per; ++k) {
                    // A window fills the pairs of its own columns only: window 1 of two starts at
                    // pair 4, so the bytes 8 to 15 of its mask, and leaves the first 8 as they
                    // were set above. Each pair holds the offset of i0, then that of i1.
                    at[2 * (per * w + k)] = uint8_t(i0[size_t(first + k)] - load);
                    at[2 * (per * w + k) + 1] = uint8_t(i1[size_t(first + k)] - load);
                }
            }
            qz::ColumnTable t = TableOf(count, padded, i0, i1, weight);
            t.windows = windows;
            t.base = base.data();
            t.mask = m;
            const qz::ScaleFilterRowFn cRow = windows == 1 ? c.filterShuffle : c.filterShuffle2;
            const qz::ScaleFilterRowFn vRow = windows == 1 ? v.filterShuffle : v.filterShuffle2;
            ASSERT_TRUE(SameFilterRows(cRow, vRow, t, end, rng))
                << "windows " << windows << " end " << end << " count " << count;
        }
    });
}

// The permute row from random tables of its documented form against its C
// row. Tables without a permute row (null there) have nothing to check.
TEST(PlaneRows, PermuteRowMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(54);
    checkasm::ForEachVectorTable(qz::PlaneKernelFamily(), [&](const qz::PlaneKernels& v, const qz::PlaneKernels&) {
        if (v.filterPermute == nullptr) return;
        for (int round = 0; round < 200; ++round) {
            // A source of at least 128 bytes is a precondition of RandomPermuteTable, whose loads
            // cover 128 bytes.
            const int end = 128 + int(rng() % 600), count = 1 + int(rng() % 300);
            const RandomPermuteTable p(end, count, rng);
            // The C side is a function called by name and not an entry of the reference table, so
            // that table is left unnamed in the lambda.
            ASSERT_TRUE(SameFilterRows(qz::ScaleFilterRowPermute_C, v.filterPermute, p.t, end, rng))
                << "end " << end << " count " << count;
        }
    });
}

// The rows straight to bytes, from tables of their documented forms: the
// filter-and-blend row on a permute table (as above) against its C row,
// which is the C permute row on each source row and then the C blend; the
// nearest row on blocks of 64 columns whose samples lie within the 128 bytes
// from nearBase[B] = min(lowest sample of the block, end - 128), offsets at
// nearIndex[64 * B + k]. Every byte past count keeps its value.
TEST(PlaneRows, ByteRowsMatchTheirCRows) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(55);
    checkasm::ForEachVectorTable(qz::PlaneKernelFamily(), [&](const qz::PlaneKernels& v, const qz::PlaneKernels& c) {
        for (int round = 0; round < 200; ++round) {
            const int end = 128 + int(rng() % 600), count = 1 + int(rng() % 300);
            const RandomPermuteTable p(end, count, rng);
            // The nearest row works in blocks of 64 columns, the filter table in blocks of 32, so
            // each has its own padded width: count 70 gives 128 here and 96 there.
            const int padded64 = (count + 63) & ~63;
            const size_t columns = size_t(p.t.padded);
            std::vector<int32_t> nearest(static_cast<size_t>(padded64)), nearBase(static_cast<size_t>(padded64 / 64));
            std::vector<uint8_t> nearIndex(static_cast<size_t>(padded64));
            for (int first = 0; first < padded64; first += 64) {
                const int b = int(rng() % uint32_t(end - 127));
                const int load = std::min(b, end - 128);
                nearBase[size_t(first / 64)] = load;
                for (int k = 0; k < 64; ++k) {
                    const size_t col = size_t(first + k);
                    // Other columns lie 0 to 127 above b, one more than in the filter table, since
                    // a nearest sample needs no right neighbour. With b at most end - 128 the
                    // highest is end - 1.
                    nearest[col] = k == 0 ? b : b + int(rng() % 128);
                    nearIndex[col] = uint8_t(nearest[col] - load);
                }
            }
            // The copy still points at the arrays inside p, and the nearest fields added here
            // point at local vectors. Both have to live until the last row of this round has run.
            qz::ColumnTable t = p.t;
            t.nearPermute = true;
            t.nearest = nearest.data();
            t.nearBase = nearBase.data();
            t.nearIndex = nearIndex.data();
            const std::string what = "end " + std::to_string(end) + " count " + std::to_string(count);

            const GuardedBuffer row0(size_t(end), rng), row1(size_t(end), rng);
            const int wy = rng() % 4 == 0 ? 0 : int(rng() % 4096);
            AlignedRow h0{columns}, h1{columns};
            qz::ScaleFilterRowPermute_C(row0.data(), t, t.weight, h0.row);
            qz::ScaleFilterRowPermute_C(row1.data(), t, t.weight, h1.row);
            // Sized to count and not to the padded width. As each output starts as a copy, a byte
            // written past count breaks a guard.
            const GuardedBuffer before(size_t(count), rng);
            GuardedBuffer expect = before, oc = before, ov = before;
            // Builds the expected bytes in two passes, filter then blend, and holds the one-pass C
            // row to them first. Only after that does the C row serve as the reference for the
            // vector row, so a failure tells which of the two is off.
            c.blendRows(h0.row, h1.row, wy, expect.data(), count);
            qz::ScaleFilterBlendPermute_C(row0.data(), row1.data(), t, wy, oc.data());
            ASSERT_TRUE(SameBytes(expect, oc)) << "C filter-and-blend row, wy " << wy << " " << what;
            // A table may lack this row, in which case the pointer is null and only the C row has
            // been checked.
            if (v.filterBlendPermute != nullptr) {
                // The rows ahead are only asked for, never read into the result.
                v.filterBlendPermute(row0.data(), row1.data(), t, wy, ov.data(), row1.data(),
                                     round % 2 ? row0.data() : nullptr);
                ASSERT_TRUE(SameBytes(oc, ov)) << "filter-and-blend row, wy " << wy << " " << what;
            }
            if (v.nearestPermute != nullptr) {
                GuardedBuffer nc = before, nv = before;
                qz::ScaleNearestPermute_C(row0.data(), t, nc.data());
                // The last two arguments are rows ahead as well. Odd rounds pass a real row and
                // even ones null, so the row has to accept a null there, as it does at the end of
                // a picture, and give the same bytes either way.
                v.nearestPermute(row0.data(), t, nv.data(), round % 2 ? row1.data() : nullptr, nullptr);
                ASSERT_TRUE(SameBytes(nc, nv)) << "nearest row " << what;
            }
        }
    });
}

}  // namespace
