// SPDX-License-Identifier: BSD-2-Clause
// ComputeAspectRect with rectangles and aspects beyond 32 bits: no signed
// overflow (the sanitizer build reports it), and the rectangle is left as it
// was, since 32-bit arithmetic has no result for them.
#include <gtest/gtest.h>

#include <climits>

#include "support/case_names.h"
#include "video/video_process.h"

namespace {

struct ExtremeCase {
    RECT rect;
    int32_t w, h, mode;
};

class RegressionAspectExtremes : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(RegressionAspectExtremes, RectangleUnchanged) {
    const ExtremeCase c = GetParam();
    RECT r = c.rect;
    qz::ComputeAspectRect(&r, c.w, c.h, c.mode);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
}

constexpr RECT kHuge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Width and height of kHuge need 33 bits; 16 x INT32_MAX / 9 and
// 4 x INT32_MAX / 3 need 33 bits too.
INSTANTIATE_TEST_SUITE_P(, RegressionAspectExtremes,
                         ::testing::Values(ExtremeCase{kHuge, INT32_MIN, 1, 1}, ExtremeCase{kHuge, 1, INT32_MIN, 1},
                                           ExtremeCase{kHuge, 1, INT32_MAX, 2}, ExtremeCase{kHuge, 1, INT32_MAX, 3}),
                         qztest::NameBy([](const ExtremeCase& c) {
                             return qztest::SizeName(c.w, c.h) + "_Aspect" + qztest::NamePart(c.mode);
                         }));

}  // namespace
