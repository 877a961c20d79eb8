// SPDX-License-Identifier: BSD-2-Clause
#include "scale/plane_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scale/plane_reference.h"
#include "support/case_names.h"
#include "support/fake_decoder.h"

namespace {

using qz::PlaneView;

constexpr uint8_t kSentinel = 0xA5;

// A plane of w x h bytes with a stride of its own, and a view of a rectangle in it.
struct Plane {
    int width, height, stride;
    std::vector<uint8_t> bytes;
    Plane(int w, int h, uint8_t fill = kSentinel, int pad = 3)
        : width(w), height(h), stride(w + pad), bytes(size_t(w + pad) * h, fill) {}
    uint8_t& at(int x, int y) { return bytes[size_t(y) * stride + x]; }
    PlaneView View(int x, int y, int w, int h) {
        PlaneView v;
        v.pixels = bytes.data();
        v.planeWidth = width;
        v.planeHeight = height;
        v.stride = stride;
        v.bitsPerPixel = 8;
        v.x = x;
        v.y = y;
        v.width = w;
        v.height = h;
        return v;
    }
    PlaneView Whole() { return View(0, 0, width, height); }
};

// Values below 128, so that no blend of them can look like the sentinel.
void FillRandom(Plane& p, uint32_t seed) {
    for (auto& b : p.bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 25);
    }
}

TEST(ScaleStep, TruncatedOnce) {
    EXPECT_EQ(qz::ScaleStep(8, 4), 9557);
    EXPECT_EQ(qz::ScaleStep(2, 4), 1365);
    EXPECT_EQ(qz::ScaleStep(1, 7), 0);
    EXPECT_EQ(qz::ScaleStep(5, 5), 4096);
    EXPECT_EQ(qz::ScaleStep(9, 1), 0);  // 1-pixel target
    EXPECT_EQ(qz::ScaleStep(1 << 30, 2), (int64_t(1 << 30) - 1) * 4096);
}

// Sampled columns (from a ramp, nearest) and fractions (from 0/255 columns, bilinear).
struct ColumnCase {
    int sw, tw;
    std::vector<int> columns, fractions;
};

class SampledColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(SampledColumns, NearestAndBilinear) {
    const ColumnCase& k = GetParam();
    Plane ramp(k.sw, 1), zebra(k.sw, 1);
    for (int x = 0; x < k.sw; ++x) {
        ramp.at(x, 0) = uint8_t(10 + x);
        zebra.at(x, 0) = x % 2 ? 255 : 0;
    }
    Plane near(k.tw, 2), bil(k.tw, 2);
    ASSERT_EQ(qz::ScalePlane(ramp.Whole(), near.Whole(), 1), 1);
    ASSERT_EQ(qz::ScalePlane(zebra.Whole(), bil.Whole(), 2), 1);
    for (int c = 0; c < k.tw; ++c) {
        EXPECT_EQ(near.at(c, 0), 10 + k.columns[c]) << c;
        EXPECT_EQ(near.at(c, 1), 10 + k.columns[c]) << c;
        // Every sampled column is even (value 0), its right neighbour 255.
        EXPECT_EQ(bil.at(c, 0), (255 * k.fractions[c]) >> 12) << c;
        EXPECT_EQ(bil.at(c, 1), 0) << c;  // last row: nearest
    }
}

INSTANTIATE_TEST_SUITE_P(, SampledColumns,
                         ::testing::Values(ColumnCase{8, 4, {0, 2, 4, 6}, {0, 1365, 2730, 4095}},
                                           ColumnCase{2, 4, {0, 0, 0, 0}, {0, 1365, 2730, 4095}}),
                         qztest::NameBy([](const ColumnCase& c) {
                             return std::to_string(c.sw) + "to" + std::to_string(c.tw);
                         }));

TEST(Bilinear, EnlargingRisesAndLastRowRepeats) {
    Plane src(2, 2);
    src.at(0, 0) = 0;
    src.at(1, 0) = 255;
    src.at(0, 1) = 100;
    src.at(1, 1) = 200;
    Plane dst(4, 4);
    ASSERT_EQ(qz::ScalePlane(src.Whole(), dst.Whole(), 0), 1);
    const std::vector<int> row0 = {0, 84, 169, 254};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(dst.at(c, 0), row0[c]);
    for (int r = 0; r < 3; ++r)
        for (int c = 1; c < 4; ++c) EXPECT_GT(dst.at(c, r), dst.at(c - 1, r)) << r << "," << c;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(dst.at(c, 3), 100);
}

// The last target row comes from the last source row even where the step falls short of it.
TEST(Bilinear, LastRowFromLastSourceRow) {
    for (int sh : {8, 2, 37}) {
        Plane src(3, sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < 3; ++x) src.at(x, y) = uint8_t(7 * y + x);
        Plane dst(3, 4);
        ASSERT_EQ(qz::ScalePlane(src.Whole(), dst.Whole(), 2), 1);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.at(x, 3), 7 * (sh - 1) + x) << sh;
    }
    // sh 8 onto th 4: row 3 maps to row 6 + 4095/4096; blending would give 48, not 49.
}

TEST(BothModes, EqualSizesCopy) {
    for (int mode : {0, 1, 2}) {
        Plane src(13, 9), dst(13, 9);
        FillRandom(src, 42);
        ASSERT_EQ(qz::ScalePlane(src.View(2, 1, 7, 5), dst.View(4, 3, 7, 5), mode), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.at(4 + x, 3 + y), src.at(2 + x, 1 + y)) << mode;

        // Chroma: even source origin, rectangles in luma units.
        Plane cs(8, 6), cd(8, 6);
        FillRandom(cs, 7);
        ASSERT_EQ(qz::ScaleChromaPlane(cs.View(2, 2, 10, 8), cd.View(0, 0, 10, 8), mode), 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(cd.at(x, y), cs.at(1 + x, 1 + y)) << mode;
    }
}

TEST(BothModes, OneSourceRowFeedsEveryTargetRow) {
    for (int mode : {0, 1}) {
        Plane src(4, 3);
        FillRandom(src, 3);
        Plane dst(6, 5);
        ASSERT_EQ(qz::ScalePlane(src.View(0, 1, 4, 1), dst.Whole(), mode), 1);
        for (int y = 1; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, y), dst.at(x, 0));
        // The last row is nearest in both modes.
        const int64_t stepX = qz::ScaleStep(4, 6);
        for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, 4), src.at(int((x * stepX) >> 12), 1));
        if (mode == 1) {
            for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, 0), dst.at(x, 4));
        }
    }
}

// Chroma rows written for th 4 and 5 at ty 0, and columns for tw 5.
struct ChromaCase {
    int tw, th;
    int rowsWritten, colsWritten;
    bool lastRowFromLastSource;
};

class ChromaGridSizes : public ::testing::TestWithParam<ChromaCase> {};

TEST_P(ChromaGridSizes, RowsAndColumns) {
    const ChromaCase& k = GetParam();
    for (int mode : {0, 1}) {
        // Source chroma: each row a constant, 10 * row; luma size 8 x 8.
        Plane src(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) src.at(x, y) = uint8_t(10 * y + 1);
        Plane dst(6, 6);
        ASSERT_EQ(qz::ScaleChromaPlane(src.View(0, 0, 8, 8), dst.View(0, 0, k.tw, k.th), mode), 1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool written = y < k.rowsWritten && x < k.colsWritten;
                if (!written) {
                    EXPECT_EQ(dst.at(x, y), kSentinel) << x << "," << y;
                } else {
                    EXPECT_NE(dst.at(x, y), kSentinel) << x << "," << y;
                }
            }
        if (k.lastRowFromLastSource) {
            for (int x = 0; x < k.colsWritten; ++x) EXPECT_EQ(dst.at(x, k.rowsWritten - 1), 31);
        }
        if (k.rowsWritten > 1) {
            EXPECT_EQ(dst.at(0, 0), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, ChromaGridSizes,
                         ::testing::Values(ChromaCase{4, 4, 2, 2, false}, ChromaCase{4, 5, 3, 2, true},
                                           ChromaCase{5, 4, 2, 3, false}, ChromaCase{5, 5, 3, 3, true},
                                           ChromaCase{1, 1, 1, 1, true}),
                         qztest::NameBy([](const ChromaCase& c) { return qztest::SizeName(c.tw, c.th); }));

TEST(ChromaGrid, MainRowsBlendOddLumaPositions) {
    // Luma source 4 high onto 4 rows: stepY 4096, the grid advances 2 luma rows a chroma row.
    // Source 3 x 2 luma onto 6 x 2: stepX 1638, chroma column 1 at luma 3276 (x 0, fx 3276):
    // x even, so both chroma columns are the same sample.
    Plane src(2, 1);
    src.at(0, 0) = 0;
    src.at(1, 0) = 200;
    Plane dst(3, 1);
    ASSERT_EQ(qz::ScaleChromaPlane(src.View(0, 0, 3, 2), dst.View(0, 0, 6, 2), 0), 1);
    // k 0: x 0; k 1: luma 3276 -> x 0; k 2: luma 6552 -> x 1 (odd), fx 2456: (200*2456)>>12.
    EXPECT_EQ(dst.at(0, 0), 0);
    EXPECT_EQ(dst.at(1, 0), 0);
    EXPECT_EQ(dst.at(2, 0), (200 * 2456) >> 12);
}

TEST(Refusal, UnknownModeWritesNothing) {
    for (int mode : {3, -1, 4}) {
        Plane src(8, 8), dst(5, 5);
        FillRandom(src, 1);
        EXPECT_EQ(qz::ScalePlane(src.Whole(), dst.Whole(), mode), 0);
        EXPECT_EQ(qz::ScaleChromaPlane(src.Whole(), dst.Whole(), mode), 0);
        EXPECT_EQ(qz::ScaleWholePlane(dst.bytes.data(), 5, 5, 8, src.bytes.data(), 8, 8, 11, mode), 0);
        for (uint8_t b : dst.bytes) ASSERT_EQ(b, kSentinel);

        std::vector<uint8_t> a = qztest::MakePicture(16, 10), b = qztest::MakePicture(9, 7, 1, 2, 3);
        qztest::FillRandom(a, 5);
        const std::vector<uint8_t> before = b;
        Plane dummy(1, 1);
        PlaneView sv, dv;
        sv.pixels = a.data() + 40;
        sv.planeWidth = sv.stride = sv.width = 16;
        sv.planeHeight = sv.height = 10;
        dv.pixels = b.data() + 40;
        dv.planeWidth = dv.stride = dv.width = 9;
        dv.planeHeight = dv.height = 7;
        EXPECT_EQ(qz::ScalePicture(sv, dv, mode), 0);
        EXPECT_EQ(b, before);
    }
}

TEST(Refusal, EmptyTargetWritesNothing) {
    Plane src(8, 8), dst(5, 5);
    FillRandom(src, 1);
    for (auto [w, h] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{-2, 4}}) {
        EXPECT_EQ(qz::ScalePlane(src.Whole(), dst.View(1, 1, w, h), 0), 1);
        EXPECT_EQ(qz::ScaleChromaPlane(src.Whole(), dst.View(1, 1, w, h), 1), 1);
    }
    for (uint8_t b : dst.bytes) ASSERT_EQ(b, kSentinel);
}

// Every mode and form writes inside the target rectangle only.
TEST(BothModes, NothingOutsideTheTargetRectangle) {
    for (int mode : {0, 1}) {
        Plane src(23, 17);
        FillRandom(src, 9);
        Plane dst(30, 20);
        ASSERT_EQ(qz::ScalePlane(src.View(3, 2, 17, 11), dst.View(5, 4, 19, 13), mode), 1);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside = x >= 5 && x < 24 && y >= 4 && y < 17;
                if (!inside) {
                    EXPECT_EQ(dst.at(x, y), kSentinel) << x << "," << y;
                } else {
                    EXPECT_NE(dst.at(x, y), kSentinel) << x << "," << y;
                }
            }
        // Chroma at an even origin: chroma columns 2..11, rows 2..8 of the luma rect (4,4,19,13).
        Plane cd(15, 10);
        ASSERT_EQ(qz::ScaleChromaPlane(src.View(2, 2, 20, 14), cd.View(4, 4, 19, 13), mode), 1);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 15; ++x) {
                const bool inside = x >= 2 && x <= 11 && y >= 2 && y <= 8;
                if (!inside) {
                    EXPECT_EQ(cd.at(x, y), kSentinel) << x << "," << y;
                } else {
                    EXPECT_NE(cd.at(x, y), kSentinel) << x << "," << y;
                }
            }
    }
}

TEST(OnePixelTargets, SampleTheFirstColumnOrRow) {
    Plane src(6, 5);
    FillRandom(src, 11);
    for (int mode : {0, 1}) {
        Plane col(1, 4);
        ASSERT_EQ(qz::ScalePlane(src.View(1, 1, 5, 4), col.Whole(), mode), 1);
        for (int y = 0; y < 3; ++y) {
            // Width 1: fraction 0 at the first source column; rows as usual.
            const int64_t pos = int64_t(y) * qz::ScaleStep(4, 4);
            EXPECT_EQ(col.at(0, y), src.at(1, 1 + int(pos >> 12)));
        }
        EXPECT_EQ(col.at(0, 3), src.at(1, 4));
        Plane row(4, 1);
        ASSERT_EQ(qz::ScalePlane(src.View(1, 1, 5, 4), row.Whole(), mode), 1);
        // Height 1: nearest samples the first source row; bilinear keeps its last-row rule.
        const int sourceRow = mode == 1 ? 1 : 4;
        const int64_t stepX = qz::ScaleStep(5, 4);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(row.at(x, 0), src.at(1 + int((x * stepX) >> 12), sourceRow));
        Plane one(1, 1);
        ASSERT_EQ(qz::ScalePlane(src.View(2, 1, 4, 3), one.Whole(), mode), 1);
        EXPECT_EQ(one.at(0, 0), src.at(2, mode == 1 ? 1 : 3));
    }
}

TEST(WholePlane, TargetFirstSourceSecond) {
    Plane src(4, 2);
    for (int x = 0; x < 4; ++x) src.at(x, 0) = src.at(x, 1) = uint8_t(x * 10);
    Plane dst(2, 2);
    ASSERT_EQ(qz::ScaleWholePlane(dst.bytes.data(), 2, 2, dst.stride, src.bytes.data(), 4, 2, src.stride, 1), 1);
    EXPECT_EQ(dst.at(0, 0), 0);
    EXPECT_EQ(dst.at(1, 0), 30);
    Plane cdst(2, 1);
    ASSERT_EQ(
        qz::ScaleWholeChromaPlane(cdst.bytes.data(), 3, 2, cdst.stride, src.bytes.data(), 7, 2, src.stride, 1), 1);
    EXPECT_EQ(cdst.at(0, 0), 0);
    EXPECT_EQ(cdst.at(1, 0), 30);  // luma 6 -> chroma 3
    EXPECT_EQ(cdst.at(2, 0), kSentinel);
}

TEST(Picture, ChromaPlanesFoundFromPlaneWidth) {
    std::vector<uint8_t> a = qztest::MakePicture(7, 5, 50, 60, 70), b = qztest::MakePicture(5, 3, 1, 2, 3);
    PlaneView sv, dv;
    sv.pixels = a.data() + 40;
    sv.planeWidth = sv.stride = sv.width = 7;
    sv.planeHeight = sv.height = 5;
    dv.pixels = b.data() + 40;
    dv.planeWidth = dv.stride = dv.width = 5;
    dv.planeHeight = dv.height = 3;
    for (int mode : {0, 1}) {
        ASSERT_EQ(qz::ScalePicture(sv, dv, mode), 1);
        const std::vector<uint8_t> y(15, 50), v(6, 60), u(6, 70);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 40, b.begin() + 55), y);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 55, b.begin() + 61), v);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 61, b.end()), u);
    }
}

}  // namespace
