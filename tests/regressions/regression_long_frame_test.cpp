// SPDX-License-Identifier: BSD-2-Clause
// A decoder frame whose biSizeImage announces more bytes than its planes: the
// output picture must not announce more than its own block holds, or a
// process wrapping this one (or its capture) reads past that block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"

namespace {

TEST(RegressionLongFrame, OutputAnnouncesOnlyWhatItHolds) {
    qztest::FakeVideoDecoder decoder(4, 2);
    // 4 x 2 planes are 12 bytes; the frame announces and holds 112.
    decoder.frame.resize(40 + 112, 77);
    reinterpret_cast<BITMAPINFOHEADER*>(decoder.frame.data())->biSizeImage = 112;
    qz::VideoProcess vp(&decoder, nullptr);
    vp.contrast = 1;  // anything not idle, so that the frame is copied
    const YV12Picture* out = vp.GetFrame();
    ASSERT_EQ(out, qztest::Inspect(vp).outputPicture());
    // The block is 40 + 12 + 4 spare bytes.
    EXPECT_LE(out->header.biSizeImage, 16u);
    EXPECT_GE(out->header.biSizeImage, 12u);
}

// The fault as a host meets it: a process wrapping this one captures the
// inner output, copying 40 + biSizeImage bytes of it (a heap over-read under
// AddressSanitizer when the header announces more than the block).
TEST(RegressionLongFrame, WrappedCaptureReadsInsideTheBlock) {
    qztest::FakeVideoDecoder decoder(4, 2);
    decoder.frame.resize(40 + 112, 77);
    reinterpret_cast<BITMAPINFOHEADER*>(decoder.frame.data())->biSizeImage = 112;
    qz::VideoProcess inner(&decoder, nullptr);
    inner.contrast = 1;
    qz::VideoProcess outer(&inner, nullptr);
    const std::string path = ::testing::TempDir() + "regression_long_frame.bmp";
    const std::wstring wpath(path.begin(), path.end());
    EXPECT_EQ(outer.CapturePicture(wpath.c_str(), 0, 0), 1);
    std::remove(path.c_str());
}

}  // namespace
