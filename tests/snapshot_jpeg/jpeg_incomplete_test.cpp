// SPDX-License-Identifier: BSD-2-Clause
// A library that loads but lacks the TurboJPEG entry points counts as not
// loaded.
#include <gtest/gtest.h>

#include "snapshot/jpeg_library.h"
#include "snapshot/snapshot_test_util.h"
#include "support/fake_decoder.h"
#include "video/video_process.h"

namespace {

TEST(IncompleteJpegLibrary, CountsAsNotLoaded) {
    qz::SetJpegLibraryNameForTesting("libm.so.6");
    snaptest::TempDir dir;
    qztest::FakeVideoDecoder decoder(4, 4);
    qz::VideoProcess process(&decoder, nullptr);
    const auto jpg = dir / "a.jpg", bmp = dir / "a.bmp";
    EXPECT_EQ(process.CapturePicture(jpg.wstring().c_str(), 1, 0), 0);
    EXPECT_FALSE(snaptest::fs::exists(jpg));
    EXPECT_EQ(qz::GetJpegLibrary(), nullptr);
    EXPECT_EQ(process.CapturePicture(bmp.wstring().c_str(), 0, 0), 1);
}

}  // namespace
