// Once the file is open, WriteBmp reports 1 whatever the writes did.
#include <gtest/gtest.h>

#include "snapshot/dib_image.h"
#include "snapshot_test_util.h"

namespace {

TEST(ReviewBmpWrite, FailedWritesOfAnOpenedFileAreNotReported) {
    // /dev/full opens, and every write to it fails with "no space".
    if (!snaptest::fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    qz::DibImage image;
    ASSERT_EQ(image.Create(64, 64, 24), 1);
    EXPECT_EQ(image.WriteBmp(L"/dev/full"), 1);
}

}  // namespace
