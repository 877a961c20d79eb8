// SPDX-License-Identifier: BSD-2-Clause
#include "picture/adjust.h"

#include <gtest/gtest.h>

#include <climits>

#include "picture_test_util.h"

namespace {

using qztest::GuardedPicture;

// Checks the brightness, contrast and saturation steps of AdjustColor on small pictures filled
// with chosen samples, against results worked out by hand. AdjustColor takes the three settings in
// that order, and most tests set one and leave the others at 0, so a changed sample belongs to one
// step. Other tests cover the order of the steps, odd and empty sizes, extreme settings, and
// padding when the per-step functions run on raw planes. Luma is held to 16..235 and chroma to
// 16..240, which is why the two can end at different values.
enum class Step { kBrightness, kContrast, kSaturation };

// One step applied to one sample value; expected holds for each plane the step changes, unless
// chroma is set.
struct WorkedValue {
    Step step;
    int32_t value;
    uint8_t input;
    uint8_t expected;
    int chroma = -1;  // when chroma ends elsewhere than luma (its wider range)
};

// A 2 x 2 picture holding the input in every sample; the step's planes must
// all hold the expected value afterwards and the others stay as they were.
TEST(AdjustColor, WorkedValues) {
    // Contrast 50 scales the distance from 128 by 1.5: 100 gives 128 - 42 = 86, and 200 gives 236,
    // which luma cuts to 235. The saturation rows fit a steeper factor above zero, 1 + 3 * value /
    // 100: at 50, 100 gives 128 - 70 = 58.
    const WorkedValue cases[] = {
        {Step::kBrightness, 20, 230, 235},   {Step::kContrast, 50, 200, 235, 236},    {Step::kContrast, 50, 100, 86},
        {Step::kContrast, 50, 127, 127},     {Step::kContrast, 50, 129, 129},    {Step::kContrast, -100, 0, 128},
        {Step::kContrast, -100, 255, 128},   {Step::kContrast, -100, 17, 128},   {Step::kSaturation, 50, 200, 240},
        {Step::kSaturation, 50, 100, 58},    {Step::kSaturation, 50, 127, 126},  {Step::kSaturation, -50, 200, 164},
        {Step::kSaturation, -50, 60, 94},    {Step::kSaturation, 100, 120, 96},  {Step::kSaturation, 100, 136, 160},
        {Step::kSaturation, 100, 150, 216},  {Step::kSaturation, -100, 30, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step) << " value " << c.value << " input " << int(c.input));
        GuardedPicture p(2, 2, false, c.input, c.input, c.input);
        // Only the step under test gets a nonzero setting.
        qz::AdjustColor(p.get(), c.step == Step::kBrightness ? c.value : 0, c.step == Step::kContrast ? c.value : 0,
                        c.step == Step::kSaturation ? c.value : 0);
        // Brightness changes luma alone, saturation chroma alone, and contrast both.
        const bool luma = c.step != Step::kSaturation, chroma = c.step != Step::kBrightness;
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(p.Y(x, r), luma ? c.expected : c.input);
        const int expectedChroma = !chroma ? c.input : c.chroma >= 0 ? c.chroma : c.expected;
        EXPECT_EQ(p.V(0, 0), expectedChroma);
        EXPECT_EQ(p.U(0, 0), expectedChroma);
        EXPECT_TRUE(p.GuardsIntact());
    }
}

TEST(AdjustColor, AllZeroLeavesOutOfRangeSamples) {
    GuardedPicture p(9, 7);
    p.FillRandom(7);
    // These four samples lie outside the studio range, so a step that ran with setting 0 and
    // merely clamped would change them.
    p.Y(0, 0) = 0;
    p.Y(1, 0) = 255;
    p.V(0, 0) = 5;
    p.U(0, 0) = 250;
    const auto before = p.Planes();
    qz::AdjustColor(p.get(), 0, 0, 0);
    EXPECT_EQ(p.Planes(), before);
}

// Even a change of 1 must clamp: 250 + 1 = 251 ends at 235, and 5 - 1 = 4 ends at 16.
TEST(AdjustColor, SmallBrightnessClampsEverySample) {
    struct Case {
        int32_t value;
        uint8_t input, expected;
    } cases[] = {{1, 250, 235}, {-1, 5, 16}, {1, 100, 101}, {-1, 100, 99}};
    for (const auto& c : cases) {
        GuardedPicture p(3, 3, false, c.input, 250, 5);
        qz::AdjustColor(p.get(), c.value, 0, 0);
        EXPECT_EQ(p.Y(2, 2), c.expected) << c.value << " " << int(c.input);
        EXPECT_EQ(p.V(1, 1), 250);  // chroma is not touched
        EXPECT_EQ(p.U(1, 1), 5);
    }
}

TEST(AdjustColor, ContrastClampsChromaToStudioRange) {
    // V starts at 250 and U at 3, beyond both chroma limits, while luma sits on the pivot 128,
    // which contrast cannot move.
    GuardedPicture p(2, 2, false, 128, 250, 3);
    qz::AdjustColor(p.get(), 0, 1, 0);
    EXPECT_EQ(p.V(0, 0), 240);
    EXPECT_EQ(p.U(0, 0), 16);
    EXPECT_EQ(p.Y(1, 1), 128);
}

// 7 x 5 has a 4 x 3 chroma plane: the last chroma column and row come from
// odd luma sizes and must be reached too.
TEST(AdjustColor, OddSizeReachesEveryChromaSample) {
    struct Case {
        int32_t contrast, saturation;
        uint8_t chroma, expected;
    } cases[] = {{50, 0, 200, 236}, {0, 50, 100, 58}, {0, -100, 30, 128}};
    for (const auto& c : cases) {
        GuardedPicture p(7, 5, false, 100, c.chroma, c.chroma);
        qz::AdjustColor(p.get(), 0, c.contrast, c.saturation);
        // All 4 x 3 samples are read, so a loop bound of 7 / 2 = 3 columns or 5 / 2 = 2 rows would
        // fail here.
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(p.V(x, r), c.expected) << x << "," << r;
                EXPECT_EQ(p.U(x, r), c.expected) << x << "," << r;
            }
        EXPECT_TRUE(p.GuardsIntact());
    }
}

TEST(AdjustColor, StepsRunInFixedOrder) {
    // Brightness first, then contrast pivots on 128: 100 -> 120 -> 116
    // (contrast first would give 86 -> 106).
    GuardedPicture p(2, 2, false, 100, 200, 200);
    qz::AdjustColor(p.get(), 20, 50, 0);
    EXPECT_EQ(p.Y(0, 0), 116);
    // Saturation acts on chroma that contrast changed: 200 -> 164 -> 240
    // (saturation first would give 240 -> 184).
    GuardedPicture q(2, 2, false, 100, 200, 200);
    qz::AdjustColor(q.get(), 0, -50, 100);
    EXPECT_EQ(q.V(0, 0), 240);
    EXPECT_EQ(q.U(0, 0), 240);
}

TEST(AdjustColor, StridedPlanesLeavePaddingAlone) {
    // 5 x 3 luma in rows of 8, chroma 3 x 2 in rows of 4.
    uint8_t y[3 * 8], u[2 * 4], v[2 * 4];
    // 250 is above both upper limits, so a padding byte that a step wrongly processed would show
    // up as 235 or 240.
    std::memset(y, 250, sizeof y);
    std::memset(u, 250, sizeof u);
    std::memset(v, 250, sizeof v);
    qz::AdjustBrightness(y, u, v, 8, 4, 4, 5, 3, 1);
    qz::AdjustContrast(y, u, v, 8, 4, 4, 5, 3, 1);
    qz::AdjustSaturation(y, u, v, 8, 4, 4, 5, 3, 1);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(y[r * 8 + x], x < 5 ? 235 : 250) << x << "," << r;
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(u[r * 4 + x], x < 3 ? 240 : 250) << x << "," << r;
            EXPECT_EQ(v[r * 4 + x], x < 3 ? 240 : 250) << x << "," << r;
        }
}

// Settings far outside -100..100 saturate instead of overflowing.
TEST(AdjustColor, ExtremeSettingsSaturate) {
    // Contrast below -100 makes the factor negative, so samples change sides of 128: at INT32_MIN,
    // 129 ends at 16 and 127 at 240. A sample of 128 has no distance to scale and stays.
    struct Case {
        int32_t b, c, s;
        uint8_t y, chroma, expectedY, expectedC;
    } cases[] = {
        {INT32_MAX, 0, 0, 0, 0, 235, 0},        {INT32_MIN, 0, 0, 255, 0, 16, 0},
        {0, INT32_MAX, 0, 129, 127, 235, 16},   {0, INT32_MIN, 0, 129, 127, 16, 240},
        {0, INT32_MAX, 0, 128, 128, 128, 128},  {0, 0, INT32_MAX, 90, 129, 90, 240},
        {0, 0, INT32_MAX, 90, 127, 90, 16},     {0, 0, INT32_MIN, 90, 127, 90, 240},
        {0, 0, 1000000, 90, 129, 90, 240},      {0, -1000000, 0, 129, 127, 16, 240},
    };
    for (const auto& c : cases) {
        GuardedPicture p(3, 3, false, c.y, c.chroma, c.chroma);
        qz::AdjustColor(p.get(), c.b, c.c, c.s);
        EXPECT_EQ(p.Y(1, 1), c.expectedY) << c.b << " " << c.c << " " << c.s;
        EXPECT_EQ(p.U(1, 1), c.expectedC) << c.b << " " << c.c << " " << c.s;
    }
}

TEST(AdjustColor, EmptyPictureTouchesNothing) {
    for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        // With no samples to compare, the guards are what can reveal a stray write.
        GuardedPicture p(size.first, size.second);
        qz::AdjustColor(p.get(), 10, 10, 10);
        EXPECT_TRUE(p.GuardsIntact());
    }
}

}  // namespace
