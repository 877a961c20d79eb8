// SPDX-License-Identifier: BSD-2-Clause
// Output targets and decoder formats of negative or extreme size: the target
// rectangle must stay inside the output picture and be computed without
// signed overflow.
#include <gtest/gtest.h>

#include <climits>

#include "support/case_names.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"

namespace {

struct TargetRectCase {
    int32_t decoderW, decoderH;
    int32_t targetW, targetH, aspectMode;
};

class RegressionTargetRect : public ::testing::TestWithParam<TargetRectCase> {};

TEST_P(RegressionTargetRect, StaysInsideTheOutput) {
    const TargetRectCase c = GetParam();
    qztest::FakeVideoDecoder decoder(4, 4);
    decoder.format.width = c.decoderW;
    decoder.format.height = c.decoderH;
    const OutputTarget target{c.targetW, c.targetH, 0, c.aspectMode};
    qz::VideoProcess vp(&decoder, &target);
    const qz::PlaneView& v = qztest::Inspect(vp).targetView();
    const int64_t w = c.targetW > 0 ? c.targetW : 0, h = c.targetH > 0 ? c.targetH : 0;
    EXPECT_GE(v.x, 0);
    EXPECT_GE(v.y, 0);
    EXPECT_GE(v.width, 0);
    EXPECT_GE(v.height, 0);
    EXPECT_LE(int64_t(v.x) + v.width, w);
    EXPECT_LE(int64_t(v.y) + v.height, h);
}

// The first case is the one the frame-pipeline fuzzer found (0 - INT_MIN).
INSTANTIATE_TEST_SUITE_P(, RegressionTargetRect,
                         ::testing::Values(TargetRectCase{4, 4, 8, INT_MIN, 1}, TargetRectCase{4, 4, INT_MIN, 8, 1},
                                           TargetRectCase{16, 9, -7, 5, 2}, TargetRectCase{4, 3, 5, -7, 3},
                                           TargetRectCase{-5, 3, 64, 64, 1}, TargetRectCase{3, -5, 64, 64, 1},
                                           TargetRectCase{INT_MIN, 1, 64, 48, 4}),
                         qztest::NameBy([](const TargetRectCase& c) {
                             return "Decoder" + qztest::SizeName(c.decoderW, c.decoderH) + "_Target" +
                                    qztest::SizeName(c.targetW, c.targetH) + "_Aspect" + qztest::NamePart(c.aspectMode);
                         }));

}  // namespace
