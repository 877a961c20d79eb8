// SPDX-License-Identifier: BSD-2-Clause
#include "picture/blend.h"

#include <gtest/gtest.h>

#include "picture_test_util.h"

namespace {

using qztest::GuardedPicture;

// A watermark whose samples tell where they came from: luma 10 * row + column
// + 1, V 50 + 10 * row + column, U 150 + 10 * row + column.
GuardedPicture TracedWatermark(int w, int h, uint8_t alpha = 255) {
    // One alpha serves the whole watermark; the default 255 makes it opaque at opacity 100, so its
    // samples arrive in the target unchanged.
    GuardedPicture m(w, h, true, 0, 0, 0, alpha);
    // The + 1 keeps the first sample from being 0, the blank target's luma, which
    // ExpectLumaCovered reads as untouched.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) m.Y(x, r) = uint8_t(10 * r + x + 1);
    for (int r = 0; r < m.ch(); ++r)
        for (int x = 0; x < m.cw(); ++x) {
            m.V(x, r) = uint8_t(50 + 10 * r + x);
            m.U(x, r) = uint8_t(150 + 10 * r + x);
        }
    return m;
}

// Target luma 0 and chroma 255 everywhere, so that no watermark sample of
// TracedWatermark can be mistaken for an untouched one.
GuardedPicture BlankTarget(int w, int h) { return GuardedPicture(w, h, false, 0, 255, 255); }

TEST(Blend, OpacityZeroKeepsTarget) {
    GuardedPicture t(10, 8);
    t.FillRandom(5);
    GuardedPicture m(4, 4, true);
    m.FillRandom(6);
    const auto before = t.Planes();
    const RECT rect{1, 1, 5, 5};
    // Opacity 0 is tried both with a rectangle and, below, with a null rectangle and a position
    // code, as the two ways of placing follow different rules.
    qz::BlendOverlay(t.get(), m.get(), &rect, 0, 0);
    EXPECT_EQ(t.Planes(), before);
    qz::BlendOverlay(t.get(), m.get(), nullptr, 0, 5);
    EXPECT_EQ(t.Planes(), before);
}

// The weight is a = alpha * opacity / 100, and the result is s * a / 255 + t * (255 - a) / 255.
// Each division truncates on its own, so blending two equal samples can still lose a step or two.
TEST(Blend, PixelWeights) {
    struct Case {
        uint8_t alpha;
        int32_t opacity;
        uint8_t s, t, expected;
    } cases[] = {
        {255, 100, 200, 100, 200},  // opaque: the watermark's sample
        {0, 100, 200, 100, 100},    // transparent: the target's
        {255, 73, 255, 0, 186},     // a = 255 * 73 / 100 = 186
        {1, 50, 200, 100, 100},     // a = 1 * 50 / 100 = 0
        {128, 100, 200, 100, 149},  // 200 * 128 / 255 + 100 * 127 / 255 = 100 + 49
        {255, 50, 1, 1, 0},         // a = 127: 127 / 255 + 128 / 255, each truncated to 0
    };
    for (const auto& c : cases) {
        GuardedPicture t(2, 2, false, c.t, c.t, c.t);
        GuardedPicture m(2, 2, true, c.s, c.s, c.s, c.alpha);
        // The rectangle draws both rows; placing by code would leave out the last one, where Y(1,
        // 1) is read.
        const RECT rect{0, 0, 2, 2};
        qz::BlendOverlay(t.get(), m.get(), &rect, c.opacity, 0);
        SCOPED_TRACE(testing::Message() << int(c.alpha) << " at " << c.opacity);
        EXPECT_EQ(t.Y(1, 1), c.expected);
        EXPECT_EQ(t.V(0, 0), c.expected);
        EXPECT_EQ(t.U(0, 0), c.expected);
    }
}

// No blended value is expected for such opacities, only that writes stay inside the target, for
// both ways of placing.
TEST(Blend, OpacityOutsideRangeStaysInBounds) {
    for (int32_t opacity : {INT32_MAX, INT32_MIN, 1000, -1}) {
        GuardedPicture t(6, 4);
        t.FillRandom(1);
        GuardedPicture m(4, 3, true);
        m.FillRandom(2);
        const RECT rect{1, 1, 5, 4};
        qz::BlendOverlay(t.get(), m.get(), &rect, opacity, 0);
        qz::BlendOverlay(t.get(), m.get(), nullptr, opacity, 5);
        EXPECT_TRUE(t.GuardsIntact()) << opacity;
    }
}

// Which target luma samples a placement changed, as the covered rectangle.
void ExpectLumaCovered(GuardedPicture& t, int x, int y, int w, int h) {
    // Works only on a target that started with luma 0 and a watermark without zero samples. A w or
    // h of 0 means that no sample may have changed.
    for (int r = 0; r < t.h(); ++r)
        for (int c = 0; c < t.w(); ++c) {
            const bool inside = c >= x && c < x + w && r >= y && r < y + h;
            EXPECT_EQ(t.Y(c, r) != 0, inside) << "column " << c << " row " << r;
        }
}

TEST(Blend, PositionCodes) {
    // Target 10 x 8, watermark 4 x 3: wh - 1 = 2 rows are drawn.
    struct Case {
        // Codes 1 to 9 run row by row from the top left, and other values fall back to the centre.
        // The offsets use the full watermark size: x is 0, (10 - 4) / 2 = 3 or 6, and y is 0, (8 -
        // 3) / 2 = 2 or 5. Code 7 thus starts at row 5 and, with its last row left out, never
        // reaches row 7.
        int32_t code;
        int x, y;
    } cases[] = {{1, 0, 0}, {2, 3, 0}, {3, 6, 0}, {4, 0, 2}, {5, 3, 2},   {6, 6, 2},
                 {7, 0, 5}, {8, 3, 5}, {9, 6, 5}, {0, 3, 2}, {10, 3, 2}, {-1, 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        GuardedPicture t = BlankTarget(10, 8);
        GuardedPicture m = TracedWatermark(4, 3);
        qz::BlendOverlay(t.get(), m.get(), nullptr, 100, c.code);
        ExpectLumaCovered(t, c.x, c.y, 4, 2);
        // The first and the last drawn sample together show that the watermark is neither shifted
        // nor turned.
        EXPECT_EQ(t.Y(c.x, c.y), m.Y(0, 0));
        EXPECT_EQ(t.Y(c.x + 3, c.y + 1), m.Y(3, 1));
    }
}

TEST(Blend, OpaqueWatermarkByCodeSkipsItsLastRow) {
    GuardedPicture t = BlankTarget(8, 6);
    GuardedPicture m = TracedWatermark(4, 4);
    qz::BlendOverlay(t.get(), m.get(), nullptr, 100, 1);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(t.Y(c, r), r < 3 && c < 4 ? m.Y(c, r) : 0) << c << "," << r;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // Both chroma rows appear although luma row 3 is missing, because the three drawn rows
            // still include the even rows 0 and 2.
            const bool drawn = r < 2 && c < 2;
            EXPECT_EQ(t.V(c, r), drawn ? m.V(c, r) : 255) << c << "," << r;
            EXPECT_EQ(t.U(c, r), drawn ? m.U(c, r) : 255) << c << "," << r;
        }
}

TEST(Blend, OneRowWatermarkByCodeDrawsNothing) {
    GuardedPicture t(8, 6);
    t.FillRandom(3);
    GuardedPicture m(5, 1, true);
    const auto before = t.Planes();
    // Placing by code draws one row less than the watermark has, here 1 - 1 = 0.
    qz::BlendOverlay(t.get(), m.get(), nullptr, 100, 5);
    EXPECT_EQ(t.Planes(), before);
}

TEST(Blend, CodeChromaFollowsWatermarkParity) {
    // Target 12 x 10, watermark 5 x 4 centred at (3, 3): chroma rows from
    // (3 + 1) / 2 = 2, columns (3 + 0) / 2, (3 + 2) / 2, (3 + 4) / 2.
    GuardedPicture t = BlankTarget(12, 10);
    GuardedPicture m = TracedWatermark(5, 4);
    qz::BlendOverlay(t.get(), m.get(), nullptr, 100, 5);
    ExpectLumaCovered(t, 3, 3, 5, 3);
    for (int r = 0; r < t.ch(); ++r)
        for (int c = 0; c < t.cw(); ++c) {
            // The watermark's even rows 0 and 2 and even columns 0, 2 and 4 supply the chroma. Row
            // offsets round up and column offsets down, hence r - 2 but c - 1.
            const bool drawn = (r == 2 || r == 3) && c >= 1 && c <= 3;
            EXPECT_EQ(t.V(c, r), drawn ? m.V(c - 1, r - 2) : 255) << c << "," << r;
            EXPECT_EQ(t.U(c, r), drawn ? m.U(c - 1, r - 2) : 255) << c << "," << r;
        }
}

TEST(Blend, RectangleClippedAtTopLeft) {
    // (-2, -1, 3, 3): target columns 0..2 and rows 0..2 get watermark columns
    // 2..4 and rows 1..3.
    GuardedPicture t = BlankTarget(8, 6);
    GuardedPicture m = TracedWatermark(5, 4);
    const RECT rect{-2, -1, 3, 3};
    // The rectangle wins over the position code: code 9 would have put the watermark at (3, 2).
    qz::BlendOverlay(t.get(), m.get(), &rect, 100, 9);
    ExpectLumaCovered(t, 0, 0, 3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.Y(c, r), m.Y(c + 2, r + 1)) << c << "," << r;
    // Target chroma (c / 2, r / 2) for even c, r takes watermark chroma
    // ((c + 2) / 2, (r + 1) / 2).
    for (int r = 0; r < t.ch(); ++r)
        for (int c = 0; c < t.cw(); ++c) {
            // The covered even columns 0 and 2 and even rows 0 and 2 select target chroma 0 and 1
            // in each direction.
            const bool drawn = r < 2 && c < 2;
            EXPECT_EQ(t.V(c, r), drawn ? m.V(c + 1, r) : 255) << c << "," << r;
            EXPECT_EQ(t.U(c, r), drawn ? m.U(c + 1, r) : 255) << c << "," << r;
        }
}

TEST(Blend, RectangleAtOddLeftEdge) {
    // Columns 3..7: the target's even columns 4 and 6 pick chroma columns 2
    // and 3, from watermark chroma columns (4 - 3) / 2 = 0 and (6 - 3) / 2 = 1.
    GuardedPicture t = BlankTarget(10, 4);
    GuardedPicture m = TracedWatermark(5, 2);
    const RECT rect{3, 0, 8, 2};
    qz::BlendOverlay(t.get(), m.get(), &rect, 100, 0);
    ExpectLumaCovered(t, 3, 0, 5, 2);
    for (int c = 0; c < t.cw(); ++c) {
        // With a rectangle the target's parity decides, not the watermark's: column 3 is odd, so
        // chroma column 1 stays blank. Rows 0 and 1 hold one even row, so chroma row 1 stays blank
        // too.
        const bool drawn = c == 2 || c == 3;
        EXPECT_EQ(t.V(c, 0), drawn ? m.V(c - 2, 0) : 255) << c;
        EXPECT_EQ(t.V(c, 1), 255) << c;
    }
}

TEST(Blend, RectangleOutsideOrLargerThanWatermark) {
    struct Case {
        RECT rect;
        int x, y, w, h;
    } cases[] = {
        {{20, 0, 30, 4}, 0, 0, 0, 0},   // wholly right of the target
        {{-9, -9, -1, -1}, 0, 0, 0, 0},  // wholly above and left
        {{2, 1, 20, 20}, 2, 1, 4, 3},   // larger than the watermark: its size
        {{0, 0, -1, -1}, 0, 0, 4, 3},   // -1: the target's full size, clipped to the watermark
    };
    for (const auto& c : cases) {
        GuardedPicture t = BlankTarget(10, 8);
        GuardedPicture m = TracedWatermark(4, 3);
        qz::BlendOverlay(t.get(), m.get(), &c.rect, 100, 0);
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top);
        // Placing by rectangle draws all 3 watermark rows, where a position code would draw 2.
        ExpectLumaCovered(t, c.x, c.y, c.w, c.h);
        EXPECT_TRUE(t.GuardsIntact());
    }
}

TEST(Blend, BlendAtRejectsNullAndNegativeSource) {
    GuardedPicture t(6, 4);
    t.FillRandom(4);
    GuardedPicture m(4, 4, true);
    const auto before = t.Planes();
    qz::BlendOverlayAt(nullptr, m.get(), 0, 0, 4, 4, 0, 0, 100);
    qz::BlendOverlayAt(t.get(), nullptr, 0, 0, 4, 4, 0, 0, 100);
    qz::BlendOverlayAt(t.get(), m.get(), 0, 0, 4, 4, -1, 0, 100);
    qz::BlendOverlayAt(t.get(), m.get(), 0, 0, 4, 4, 0, -1, 100);
    EXPECT_EQ(t.Planes(), before);
    // A valid source offset must change the target, which shows that the calls above were turned
    // away and did not just blend without visible effect.
    qz::BlendOverlayAt(t.get(), m.get(), 0, 0, 2, 2, 1, 1, 100);
    EXPECT_NE(t.Planes(), before);
}

// Offsets go negative when the watermark is larger, and halving truncates toward zero: (6 - 9) / 2
// is -1, not -2. For 20 x 20, code 5 gives (6 - 20) / 2 = -7 and (4 - 20) / 2 = -8.
TEST(Blend, OversizedWatermarkByCodeIsClipped) {
    struct Case {
        int32_t code;
        int mw, mh;
        int x, y;  // offset of the watermark
    } cases[] = {{5, 9, 7, -1, -1}, {9, 9, 7, -3, -3}, {1, 9, 7, 0, 0},  {5, 8, 6, -1, -1},
                 {3, 9, 3, -3, 0},  {7, 3, 9, 0, -5},  {5, 20, 20, -7, -8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.mw << "x" << c.mh);
        GuardedPicture t = BlankTarget(6, 4);
        GuardedPicture m = TracedWatermark(c.mw, c.mh);
        // TracedWatermark's luma repeats between rows once a watermark is wider than 10 columns,
        // so it is numbered anew here, from 1 to 250 and never 0.
        for (int r = 0; r < c.mh; ++r)
            for (int x = 0; x < c.mw; ++x) m.Y(x, r) = uint8_t(1 + (r * c.mw + x) % 250);
        qz::BlendOverlay(t.get(), m.get(), nullptr, 100, c.code);
        EXPECT_TRUE(t.GuardsIntact());
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 6; ++col) {
                const int i = r - c.y, j = col - c.x;
                // The last watermark row is left out even when the top is clipped: for 9 x 7 with
                // code 9, target row 3 would take row 6 and so stays 0.
                const bool drawn = i >= 0 && i < c.mh - 1 && j >= 0 && j < c.mw;
                EXPECT_EQ(t.Y(col, r), drawn ? m.Y(j, i) : 0) << col << "," << r;
            }
    }
}

TEST(Blend, CentredTrimsAndIgnoresOpacity) {
    // Wider and taller: offset (-1, -1), trimmed to the target.
    GuardedPicture t = BlankTarget(4, 2);
    GuardedPicture m = TracedWatermark(6, 4);
    // This call takes neither opacity nor code. The offsets are (4 - 6) / 2 = -1 and (2 - 4) / 2 =
    // -1, so target (0, 0) shows watermark (1, 1).
    qz::BlendOverlayCentred(t.get(), m.get());
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.Y(c, r), m.Y(c + 1, r + 1)) << c << "," << r;
    EXPECT_TRUE(t.GuardsIntact());
    // Smaller: centred at (3, 2), every row drawn.
    GuardedPicture u = BlankTarget(10, 8);
    GuardedPicture n = TracedWatermark(4, 3);
    qz::BlendOverlayCentred(u.get(), n.get());
    // All 3 rows are covered, unlike position code 5, which draws 2 of them at the same place.
    ExpectLumaCovered(u, 3, 2, 4, 3);
}

}  // namespace
