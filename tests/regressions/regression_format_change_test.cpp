// SPDX-License-Identifier: BSD-2-Clause
// Without an output target, a decoder whose format changes while it has no
// usable frame: the output picture must keep the size the process reports.
#include <gtest/gtest.h>

#include "support/fake_decoder.h"
#include "video/video_process.h"

namespace {

TEST(RegressionFormatChange, OutputKeepsTheReportedSize) {
    qztest::FakeVideoDecoder decoder(8, 8);
    qz::VideoProcess vp(&decoder, nullptr);
    vp.contrast = 1;
    // The decoder now reports 4 x 4 but has no frame yet.
    decoder.format.width = 4;
    decoder.format.height = 4;
    decoder.noFrame = true;
    const YV12Picture* out = vp.GetFrame();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->header.biWidth, vp.GetFormat()->width);
    EXPECT_EQ(out->header.biHeight, vp.GetFormat()->height);

    // Back to 8 x 8 frames: the output follows and still matches the report.
    decoder.format.width = 8;
    decoder.format.height = 8;
    decoder.noFrame = false;
    out = vp.GetFrame();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->header.biWidth, 8);
    EXPECT_EQ(out->header.biHeight, 8);
    EXPECT_EQ(vp.GetFormat()->width, 8);
    EXPECT_EQ(vp.GetFormat()->height, 8);
}

}  // namespace
