// SPDX-License-Identifier: BSD-2-Clause
// The turn and tone families' vector rows against their C rows: random block
// sizes around the 16 x 16 blocks, strides of either sign, random samples
// and coefficients; guard bytes around every buffer written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "checkasm/families.h"
#include "picture/tone.h"

namespace {

using checkasm::GuardedBuffer;
using checkasm::SameBytes;
using checkasm::SeededRng;

TEST(TurnRows, TransposeMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(61);
    checkasm::ForEachVectorTable(qz::TurnKernelFamily(), [&](const qz::TurnKernels& v, const qz::TurnKernels& c) {
        std::vector<std::pair<int, int>> sizes = {{0, 0}, {1, 1}, {16, 16}, {15, 17}, {32, 16}, {64, 16},
                                                  {65, 33}, {17, 80}, {128, 48}, {200, 7}};
        for (int i = 0; i < 40; ++i) sizes.push_back({int(rng() % 150), int(rng() % 150)});
        for (const auto& size : sizes)
            for (int signs = 0; signs < 4; ++signs) {
                const int w = size.first, h = size.second;
                const int srcPad = int(rng() % 9), dstPad = int(rng() % 9);
                const ptrdiff_t ss = w + srcPad, ds = h + dstPad;
                const GuardedBuffer src(size_t(ss) * h + 1, rng);
                GuardedBuffer ec(size_t(ds) * w + 1, rng), ev = ec;
                // A negative stride walks its plane from the last row.
                const bool srcUp = signs & 1, dstUp = signs & 2;
                auto run = [&](const qz::TurnKernels& t, GuardedBuffer& dst) {
                    const uint8_t* s = src.data() + (srcUp && h > 0 ? ptrdiff_t(h - 1) * ss : 0);
                    uint8_t* d = dst.data() + (dstUp && w > 0 ? ptrdiff_t(w - 1) * ds : 0);
                    t.transpose(d, dstUp ? -ds : ds, s, srcUp ? -ss : ss, w, h);
                };
                run(c, ec);
                run(v, ev);
                ASSERT_TRUE(SameBytes(ec, ev)) << w << "x" << h << " signs " << signs;
            }
    });
}

TEST(ToneRows, HueAndLookupMatchTheirCRows) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(62);
    checkasm::ForEachVectorTable(qz::ToneKernelFamily(), [&](const qz::ToneKernels& v, const qz::ToneKernels& c) {
        std::vector<size_t> lengths = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129};
        for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 700);
        for (size_t n : lengths)
            for (int round = 0; round < 4; ++round) {
                const std::string what = "n " + std::to_string(n) + " round " + std::to_string(round);
                // Angles and the extremes of the 16-bit terms the rows take.
                int32_t cs = int32_t(rng() % 65536) - 32768, sn = int32_t(rng() % 65535) - 32767;
                if (round == 0) cs = -32768, sn = 32767;
                if (round == 1) cs = 32767, sn = -32767;
                GuardedBuffer uc(n, rng), vc(n, rng), uv = uc, vv = vc;
                c.hue(uc.data(), vc.data(), uc.data(), vc.data(), n, cs, sn);
                v.hue(uv.data(), vv.data(), uv.data(), vv.data(), n, cs, sn);
                ASSERT_TRUE(SameBytes(uc, uv)) << "hue U " << what;
                ASSERT_TRUE(SameBytes(vc, vv)) << "hue V " << what;
                const GuardedBuffer table(256, rng);
                GuardedBuffer pc(n, rng), pv = pc;
                c.lookup(pc.data(), pc.data(), n, table.data());
                v.lookup(pv.data(), pv.data(), n, table.data());
                ASSERT_TRUE(SameBytes(pc, pv)) << "lookup " << what;
                // From other rows: the sources stay as they were.
                const GuardedBuffer su(n, rng), sv(n, rng), sp(n, rng);
                GuardedBuffer ouc(n, rng), ovc(n, rng), ouv = ouc, ovv = ovc, opc(n, rng), opv = opc;
                c.hue(ouc.data(), ovc.data(), su.data(), sv.data(), n, cs, sn);
                v.hue(ouv.data(), ovv.data(), su.data(), sv.data(), n, cs, sn);
                ASSERT_TRUE(SameBytes(ouc, ouv)) << "hue U from other rows " << what;
                ASSERT_TRUE(SameBytes(ovc, ovv)) << "hue V from other rows " << what;
                c.lookup(opc.data(), sp.data(), n, table.data());
                v.lookup(opv.data(), sp.data(), n, table.data());
                ASSERT_TRUE(SameBytes(opc, opv)) << "lookup from another row " << what;
            }
    });
}

// Every table the process makes (gamma 1..1000) on every sample value, and
// every (U, V) pair at every angle whose terms the vector rows take: the
// lookup's parts and the hue's folded constants hold for all of them, not
// only for the random tables and coefficients above.
TEST(ToneRows, EveryGammaTableAndEveryHueAngleMatchTheCRows) {
    QZ_REQUIRE_FAST_LEVELS();
    // Each value 0..255 twice, in an order that puts both halves of the
    // table and every nibble in each vector, then a tail for the C row.
    std::vector<uint8_t> values(515);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i * 167 + (i >> 8));
    std::vector<uint8_t> u(256 * 256 + 5), v(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = uint8_t(i >> 8);
        v[i] = uint8_t(i);
    }
    checkasm::ForEachVectorTable(qz::ToneKernelFamily(), [&](const qz::ToneKernels& fast, const qz::ToneKernels& c) {
        std::vector<uint8_t> want(values.size()), got(values.size());
        for (int32_t g = 1; g <= 1000; ++g) {
            uint8_t table[256];
            qz::GammaTable(g, table);
            c.lookup(want.data(), values.data(), values.size(), table);
            fast.lookup(got.data(), values.data(), values.size(), table);
            ASSERT_EQ(want, got) << "gamma " << g;
        }
        std::vector<uint8_t> wu(u.size()), wv(u.size()), gu(u.size()), gv(u.size());
        for (int32_t d = -180; d <= 180; ++d) {
            int32_t cs = 0, sn = 0;
            qz::HueCosSin(d, &cs, &sn);
            if (cs > 32767 || sn > 32767 || sn < -32767) continue;  // the C row's alone
            c.hue(wu.data(), wv.data(), u.data(), v.data(), u.size(), cs, sn);
            fast.hue(gu.data(), gv.data(), u.data(), v.data(), u.size(), cs, sn);
            ASSERT_EQ(wu, gu) << "hue U " << d;
            ASSERT_EQ(wv, gv) << "hue V " << d;
        }
    });
}

}  // namespace
