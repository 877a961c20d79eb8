// SPDX-License-Identifier: BSD-2-Clause
// The turned scale's rows against their C rows, and the turned scale at every
// fast level against turning the plane first and running the reference
// scaler on the turned plane: every method, rectangles from narrower than a
// vector load to wider than the permute window, both kernels, full and
// chroma planes, with and without a row hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "picture/turn.h"
#include "picture/turn_kernels.h"
#include "scale/plane_kernels.h"
#include "scale/plane_scaler.h"

namespace {

using checkasm::GuardedBuffer;
using checkasm::SameBytes;
using checkasm::SeededRng;

TEST(PlaneRows, BlendBytesMatchesItsCRow) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(71);
    checkasm::ForEachVectorTable(qz::PlaneKernelFamily(), [&](const qz::PlaneKernels& v, const qz::PlaneKernels& c) {
        std::vector<int> lengths = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129};
        for (int i = 0; i < 40; ++i) lengths.push_back(int(rng() % 2000));
        for (int n : lengths)
            for (int w : {0, 1, 2048, 4095, int(rng() % 4096)}) {
                const GuardedBuffer a(size_t(n), rng), b(size_t(n), rng), base(size_t(n), rng);
                GuardedBuffer oc = base, ov = base;
                c.blendBytes(a.data(), b.data(), w, oc.data(), n);
                v.blendBytes(a.data(), b.data(), w, ov.data(), n);
                ASSERT_TRUE(SameBytes(oc, ov)) << "n " << n << " w " << w;
            }
    });
}

// The hook the check runs: a map of every sample on its own.
void Invert(const void*, uint8_t* row, size_t n) {
    for (size_t i = 0; i < n; ++i) row[i] = uint8_t(255 - row[i]);
}

struct Geometry {
    int method, w, h;          // the plane before the turn
    qz::PlaneView src, dst;    // rectangles in turned coordinates (luma units)
    int dstWidth, dstHeight;   // target plane, luma units
    int mode;
    bool chroma;
};

std::string Describe(const Geometry& g) {
    auto rect = [](const qz::PlaneView& v) {
        return std::to_string(v.x) + "," + std::to_string(v.y) + " " + std::to_string(v.width) + "x" +
               std::to_string(v.height);
    };
    return "method " + std::to_string(g.method) + " plane " + std::to_string(g.w) + "x" + std::to_string(g.h) +
           " src " + rect(g.src) + " dst " + rect(g.dst) + " mode " + std::to_string(g.mode) +
           (g.chroma ? " chroma" : "");
}

Geometry RandomGeometry(std::mt19937& rng, int round) {
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    Geometry g{};
    g.method = 1 + round % 7;
    // Sizes below a vector load, around the blocks, and past the permute window.
    const int sizes[] = {1, 2, 5, 17, 40, 70, 129, 200, 300};
    g.w = sizes[pick(0, 8)] + pick(0, 3), g.h = sizes[pick(0, 8)] + pick(0, 3);
    g.chroma = rng() % 2 == 0;
    g.mode = rng() % 4 == 0 ? QZ_SCALE_NEAREST : QZ_SCALE_BILINEAR;
    int tw = 0, th = 0;
    qz::TurnedSize(g.method, g.w, g.h, &tw, &th);
    g.src.planeWidth = tw, g.src.planeHeight = th;
    g.src.x = pick(0, tw - 1), g.src.y = pick(0, th - 1);
    g.src.width = pick(1, tw - g.src.x), g.src.height = pick(1, th - g.src.y);
    if (rng() % 3 == 0) g.src.x = 0, g.src.y = 0, g.src.width = tw, g.src.height = th;
    g.dstWidth = pick(1, 330), g.dstHeight = pick(1, 330);
    g.dst.planeWidth = g.dstWidth, g.dst.planeHeight = g.dstHeight;
    g.dst.x = pick(0, g.dstWidth - 1), g.dst.y = pick(0, g.dstHeight - 1);
    g.dst.width = pick(1, g.dstWidth - g.dst.x), g.dst.height = pick(1, g.dstHeight - g.dst.y);
    // Same sizes on either side: the crop path's copy of a rectangle.
    if (rng() % 4 == 0 && g.src.width <= g.dstWidth && g.src.height <= g.dstHeight) {
        g.dst.x = 0, g.dst.y = 0, g.dst.width = g.src.width, g.dst.height = g.src.height;
    }
    return g;
}

TEST(TurnedScale, EveryLevelGivesTheBytesOfTurningFirst) {
    QZ_REQUIRE_FAST_LEVELS();
    SeededRng rng(72);
    for (int round = 0; round < 700; ++round) {
        const Geometry g = RandomGeometry(rng, round);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + Describe(g));
        // The plane and the target in samples of their own (chroma planes are half).
        const int pw = g.chroma ? (g.w + 1) / 2 : g.w, ph = g.chroma ? (g.h + 1) / 2 : g.h;
        const int tw = g.chroma ? (g.dstWidth + 1) / 2 : g.dstWidth;
        const int thh = g.chroma ? (g.dstHeight + 1) / 2 : g.dstHeight;
        const int srcStride = pw + int(rng() % 5), dstStride = tw + int(rng() % 5);
        const GuardedBuffer plane(size_t(srcStride) * size_t(ph), rng);
        int ttw = 0, tth = 0;
        qz::TurnedSize(g.method, pw, ph, &ttw, &tth);

        // Expected: the plane turned, then the reference scaler.
        std::vector<uint8_t> turned(size_t(ttw) * size_t(tth));
        checkasm::AtLevel(qz::KernelLevel::kReference,
                          [&] { qz::TurnPlane(turned.data(), ttw, plane.data(), srcStride, pw, ph, g.method); });
        const size_t dstBytes = size_t(dstStride) * size_t(thh);
        auto expected = [&](uint8_t fill, bool hooked) {
            GuardedBuffer out(dstBytes, fill);
            qz::PlaneView s = g.src, d = g.dst;
            s.pixels = turned.data(), s.stride = ttw;
            d.pixels = out.data(), d.stride = dstStride;
            g.chroma ? qz::ScaleChromaPlane(s, d, g.mode) : qz::ScalePlane(s, d, g.mode);
            if (hooked) {
                // The written samples are those both fills agree on.
                GuardedBuffer other(dstBytes, uint8_t(~fill));
                d.pixels = other.data();
                g.chroma ? qz::ScaleChromaPlane(s, d, g.mode) : qz::ScalePlane(s, d, g.mode);
                for (size_t i = 0; i < dstBytes; ++i)
                    if (out[i] == other[i]) out[i] = uint8_t(255 - out[i]);
            }
            return out;
        };
        for (qz::KernelLevel level : checkasm::FastLevels()) {
            SCOPED_TRACE(checkasm::LevelName(level));
            for (const bool hooked : {false, true}) {
                const uint8_t fill = uint8_t(rng());
                const GuardedBuffer want = expected(fill, hooked);
                // Twice on one scratch: the second run on the tables the first kept.
                GuardedBuffer first(dstBytes, fill), got(dstBytes, fill);
                bool ran = true;
                checkasm::AtLevel(level, [&] {
                    qz::PlaneView d = g.dst;
                    if (!qz::TurnedScaleRuns(d)) {
                        ran = false;
                        return;
                    }
                    qz::PlaneTurn turn;
                    qz::TurnAxes(g.method, &turn.swap, &turn.reverseRows, &turn.reverseColumns);
                    turn.width = pw, turn.height = ph;
                    turn.transpose = qz::ActiveTurnKernels().transpose;
                    qz::PlaneView s = g.src;
                    s.pixels = const_cast<uint8_t*>(plane.data()), s.stride = srcStride;
                    d.stride = dstStride;
                    qz::RowHook hook;
                    hook.fn = Invert;
                    qz::ScaleScratch scratch;
                    for (GuardedBuffer* out : {&first, &got}) {
                        d.pixels = out->data();
                        g.chroma ? qz::ScaleChromaPlaneTurned(s, d, g.mode, turn, scratch, hooked ? &hook : nullptr)
                                 : qz::ScalePlaneTurned(s, d, g.mode, turn, scratch, hooked ? &hook : nullptr);
                    }
                });
                ASSERT_TRUE(ran);
                ASSERT_TRUE(SameBytes(want, first)) << (hooked ? "hooked" : "plain") << ", new tables";
                ASSERT_TRUE(SameBytes(want, got)) << (hooked ? "hooked" : "plain") << ", kept tables";
            }
        }
    }
}

}  // namespace
