// SPDX-License-Identifier: BSD-2-Clause
// Without the TurboJPEG library every JPEG capture fails, for the life of the
// process, and BMP captures are unaffected. One test, so that the order of
// events is fixed whatever runs it.
#include <gtest/gtest.h>

#include <string>

#include "snapshot/jpeg_library.h"
#include "snapshot/snapshot_test_util.h"
#include "support/fake_decoder.h"
#include "video/video_process.h"

namespace {

TEST(NoJpegLibrary, JpegCapturesFailForGoodAndBmpStillWorks) {
    snaptest::TempDir dir;
    const std::string library = (dir / "libturbojpeg-test.so.0").string();
    qz::SetJpegLibraryNameForTesting(library.c_str());

    qztest::FakeVideoDecoder decoder(5, 3);
    qz::VideoProcess process(&decoder, nullptr);
    const auto jpg = dir / "a.jpg", bmp = dir / "a.bmp";
    EXPECT_EQ(process.CapturePicture(jpg.wstring().c_str(), 1, 0), 0);
    EXPECT_FALSE(snaptest::fs::exists(jpg));
    EXPECT_EQ(process.CapturePicture(bmp.wstring().c_str(), 0, 0), 1);
    EXPECT_EQ(snaptest::ReadFile(bmp).size(), 102u);

    // Installing the library afterwards changes nothing: the load is not retried.
    std::error_code ec;
    snaptest::fs::create_symlink(QZ_TURBOJPEG_RUNTIME, library, ec);
    EXPECT_EQ(process.CapturePicture(jpg.wstring().c_str(), 1, 0), 0);
    EXPECT_EQ(process.CapturePicture(jpg.wstring().c_str(), 2, 1), 0);
    EXPECT_FALSE(snaptest::fs::exists(jpg));
    EXPECT_EQ(qz::GetJpegLibrary(), nullptr);

    qz::DibImage image;
    ASSERT_EQ(image.Create(2, 2, 24), 1);
    EXPECT_EQ(qz::WriteJpeg(image, jpg.wstring().c_str(), 0), 0);
    const uint8_t data[] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(qz::ReadJpeg(data, sizeof data, &image), 0);

    EXPECT_EQ(process.CapturePicture(bmp.wstring().c_str(), 0, 0), 1);
}

}  // namespace
