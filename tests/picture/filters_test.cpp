// SPDX-License-Identifier: BSD-2-Clause
#include "picture/filters.h"

#include <gtest/gtest.h>

#include "picture_test_util.h"

namespace {

using qztest::GuardedPicture;

// Every sample of a plane holds the given value.
bool Filled(const uint8_t* plane, size_t size, uint8_t value) {
    // An empty plane counts as filled. The scan ignores rows, so it suits planes stored without
    // padding.
    for (size_t i = 0; i < size; ++i)
        if (plane[i] != value) return false;
    return true;
}

// Samples numbered by position, so that moved samples can be traced.
void FillByPosition(GuardedPicture& p) {
    // Values are unique within a plane only up to 10 columns, which the 7 x 5 pictures of the
    // mirror and flip tests respect.
    for (int r = 0; r < p.h(); ++r)
        for (int x = 0; x < p.w(); ++x) p.Y(x, r) = uint8_t(x + 10 * r);
    for (int r = 0; r < p.ch(); ++r)
        for (int x = 0; x < p.cw(); ++x) {
            p.V(x, r) = uint8_t(x + 10 * r);
            // The 100 sets U apart from V, so that samples landing in the wrong chroma plane are
            // noticed.
            p.U(x, r) = uint8_t(100 + x + 10 * r);
        }
}

// 128 itself still counts as dark: the threshold gives 16 up to 128 and 235 from 129, and the
// inverse one swaps the two results.
TEST(Filters, ThresholdSplitsAt128) {
    struct Case {
        uint8_t y, threshold, inverse;
    } cases[] = {{128, 16, 235}, {129, 235, 16}, {0, 16, 235}, {255, 235, 16}, {16, 16, 235}, {235, 235, 16}};
    for (const auto& c : cases) {
        GuardedPicture a(3, 3, false, c.y, 40, 200), b(3, 3, false, c.y, 40, 200);
        qz::ApplyThreshold(a.get());
        qz::ApplyInverseThreshold(b.get());
        EXPECT_TRUE(Filled(a.PlaneY(), a.LumaSize(), c.threshold)) << int(c.y);
        EXPECT_TRUE(Filled(b.PlaneY(), b.LumaSize(), c.inverse)) << int(c.y);
        for (GuardedPicture* p : {&a, &b}) {
            // U follows V directly in memory, so one scan of twice the chroma size covers both
            // planes.
            EXPECT_TRUE(Filled(p->PlaneV(), 2 * p->ChromaSize(), 128));
            EXPECT_TRUE(p->GuardsIntact());
        }
    }
}

// Negation is modulo 256: 200 becomes 256 - 200 = 56, while 0 and the neutral 128 map to
// themselves.
TEST(Filters, InvertChromaNegatesBytes) {
    const uint8_t in[] = {128, 0, 1, 200, 255, 16};
    const uint8_t out[] = {128, 0, 255, 56, 1, 240};
    for (size_t i = 0; i < sizeof in; ++i) {
        GuardedPicture p(2, 2, false, 77, in[i], in[i]);
        qz::InvertChroma(p.get());
        EXPECT_EQ(p.V(0, 0), out[i]) << int(in[i]);
        EXPECT_EQ(p.U(0, 0), out[i]) << int(in[i]);
        EXPECT_EQ(p.Y(1, 1), 77);
    }
}

TEST(Filters, GreyAndSepiaFillChromaOnly) {
    GuardedPicture p(5, 3, false, 3, 40, 200);
    qz::ApplyGrey(p.get());
    EXPECT_TRUE(Filled(p.PlaneV(), 2 * p.ChromaSize(), 128));
    // Sepia runs on the picture that grey has just set to 128 and must replace both chroma planes.
    // Luma 3 lies below 16 and still stays, so neither filter clamps it.
    qz::ApplySepia(p.get());
    EXPECT_TRUE(Filled(p.PlaneV(), p.ChromaSize(), 137));
    EXPECT_TRUE(Filled(p.PlaneU(), p.ChromaSize(), 116));
    EXPECT_TRUE(Filled(p.PlaneY(), p.LumaSize(), 3));
    EXPECT_TRUE(p.GuardsIntact());
}

TEST(Filters, EmbossFlatPicture) {
    for (uint8_t level : {uint8_t(16), uint8_t(100), uint8_t(235)}) {
        GuardedPicture p(5, 4, false, level, 20, 220);
        qz::ApplyEmboss(p.get());
        for (int r = 0; r < 4; ++r)
            for (int x = 0; x < 5; ++x) {
                // A sample's neighbour is one row down and one column right, found as index +
                // width + 1. In 5 x 4 that passes the last index, 19, from sample 14 on, which is
                // column 4 of row 2. With a neighbour, equal levels give 128.
                const bool noNeighbour = r == 3 || (r == 2 && x == 4);
                EXPECT_EQ(p.Y(x, r), noNeighbour ? level : 128) << x << "," << r;
            }
        EXPECT_TRUE(Filled(p.PlaneV(), 2 * p.ChromaSize(), 128));
        EXPECT_TRUE(p.GuardsIntact());
    }
}

TEST(Filters, EmbossOneRowOnlyClamps) {
    GuardedPicture p(5, 1);
    // In a single row no sample has a neighbour; 128 stands in for it, so the result is the sample
    // itself, clamped to 16..235.
    const uint8_t in[] = {0, 16, 100, 235, 255}, out[] = {16, 16, 100, 235, 235};
    for (int x = 0; x < 5; ++x) p.Y(x, 0) = in[x];
    qz::ApplyEmboss(p.get());
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p.Y(x, 0), out[x]) << x;
}

TEST(Filters, EmbossNeighbourWrapsToRowTwoBelow) {
    // 4 x 3: Y[3] meets Y[8], the first sample of row 2; Y[7] and row 2 meet 128.
    GuardedPicture p(4, 3);
    const uint8_t in[] = {10, 20, 30, 40, 50, 60, 70, 80, 250, 0, 5, 100};
    // Each result is 128 + sample - neighbour, clamped: Y[0] is 128 + 10 - 60 = 78, and Y[3] is
    // 128 + 40 - 250 = -82, cut to 16. The neighbours are input values, so a pass that works in
    // place must read each one before rewriting it.
    const uint8_t out[] = {78, 78, 78, 16, 178, 183, 98, 80, 235, 16, 16, 100};
    std::memcpy(p.PlaneY(), in, sizeof in);
    qz::ApplyEmboss(p.get());
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p.PlaneY()[i], out[i]) << i;
}

TEST(Filters, InvertMirrorFlipUndoThemselves) {
    void (*const ops[])(YV12Picture*) = {qz::InvertChroma, qz::MirrorPicture, qz::FlipPicture};
    // The sizes include single columns, a single sample and odd widths and heights, where a middle
    // column or row has no partner to swap with.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {16, 9}, {1, 6}, {33, 2}};
    for (auto op : ops)
        for (auto [w, h] : sizes) {
            GuardedPicture p(w, h);
            p.FillRandom(uint32_t(w * 31 + h));
            const auto before = p.Planes();
            op(p.get());
            op(p.get());
            EXPECT_EQ(p.Planes(), before) << w << "x" << h;
            EXPECT_TRUE(p.GuardsIntact());
        }
}

TEST(Filters, MirrorOddWidth) {
    GuardedPicture p(7, 5);
    FillByPosition(p);
    qz::MirrorPicture(p.get());
    // Column 3 is the middle of 7 and keeps its samples. Chroma mirrors within its own 4 columns,
    // so x comes from 3 - x.
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(p.Y(x, r), 6 - x + 10 * r) << x << "," << r;
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(p.V(x, r), 3 - x + 10 * r) << x << "," << r;
            EXPECT_EQ(p.U(x, r), 100 + 3 - x + 10 * r) << x << "," << r;
        }
}

TEST(Filters, FlipOddHeight) {
    GuardedPicture p(7, 5);
    FillByPosition(p);
    qz::FlipPicture(p.get());
    // Luma row 2 and chroma row 1 are the middle rows and stay in place.
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(p.Y(x, r), x + 10 * (4 - r)) << x << "," << r;
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(p.V(x, r), x + 10 * (2 - r)) << x << "," << r;
            EXPECT_EQ(p.U(x, r), 100 + x + 10 * (2 - r)) << x << "," << r;
        }
}

TEST(Filters, FlagsRunInFixedOrder) {
    // Grey and sepia: sepia comes last.
    GuardedPicture a(6, 4);
    a.FillRandom(1);
    // Luma is saved before the call, since neither grey nor sepia may change it.
    const auto lumaA = std::vector<uint8_t>(a.PlaneY(), a.PlaneY() + a.LumaSize());
    qz::ApplyFilterAndFlipFlags(a.get(), 0x21, 0);
    EXPECT_TRUE(Filled(a.PlaneV(), a.ChromaSize(), 137));
    EXPECT_TRUE(Filled(a.PlaneU(), a.ChromaSize(), 116));
    EXPECT_EQ(std::vector<uint8_t>(a.PlaneY(), a.PlaneY() + a.LumaSize()), lumaA);

    // Both thresholds: the inverse one sees only 16 and 235.
    GuardedPicture b(6, 4), c(6, 4);
    // Both pictures use seed 2, as the comparison needs equal starting samples. A sample of 200
    // goes to 235 and then 16 with both flags, and straight to 16 with the inverse threshold
    // alone.
    b.FillRandom(2);
    c.FillRandom(2);
    qz::ApplyFilterAndFlipFlags(b.get(), 0x18, 0);
    qz::ApplyFilterAndFlipFlags(c.get(), 0x10, 0);
    EXPECT_EQ(b.Planes(), c.Planes());

    // Grey with mirror and flip: the grey picture turned by 180 degrees.
    GuardedPicture d(7, 5);
    d.FillRandom(3);
    // The filters work in place, so the copy has to be taken before the call and keep its own
    // samples.
    GuardedPicture original = d;
    qz::ApplyFilterAndFlipFlags(d.get(), 0x01, 0x03);
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(d.Y(x, r), original.Y(6 - x, 4 - r)) << x << "," << r;
    EXPECT_TRUE(Filled(d.PlaneV(), 2 * d.ChromaSize(), 128));

    // Emboss then inversion: the inverted chroma is still 128.
    GuardedPicture e(5, 5, false, 90, 30, 30);
    // Inversion alone would turn chroma 30 into 226; emboss sets it to 128, which negation leaves
    // as it is.
    qz::ApplyFilterAndFlipFlags(e.get(), 0x06, 0);
    EXPECT_TRUE(Filled(e.PlaneV(), 2 * e.ChromaSize(), 128));
}

TEST(Filters, UnknownAndZeroFlagsDoNothing) {
    // The filter flags use the low six bits and the flip flags the low two. The negative values
    // set every bit above these, which must be ignored and not taken for a request.
    const std::pair<int32_t, int32_t> flags[] = {{0, 0}, {0x40, 0}, {int32_t(0xFFFFFFC0), 0}, {0, 0x04},
                                                 {0, int32_t(0xFFFFFFFC)}};
    for (auto [filter, flip] : flags) {
        GuardedPicture p(5, 3);
        p.FillRandom(9);
        const auto before = p.Planes();
        qz::ApplyFilterAndFlipFlags(p.get(), filter, flip);
        EXPECT_EQ(p.Planes(), before) << filter << " " << flip;
    }
}

TEST(Filters, EmptyPictureTouchesNothing) {
    for (auto [w, h] : {std::pair{0, 3}, std::pair{3, 0}}) {
        GuardedPicture p(w, h);
        // All known filter and flip bits are set, so each operation has to cope with a width or
        // height of 0.
        qz::ApplyFilterAndFlipFlags(p.get(), 0x3F, 0x03);
        EXPECT_TRUE(p.GuardsIntact());
    }
}

}  // namespace
