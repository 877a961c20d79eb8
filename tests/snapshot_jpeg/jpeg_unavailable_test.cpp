// SPDX-License-Identifier: BSD-2-Clause
// Built in place of the JPEG writer's tests for a target without
// libjpeg-turbo: the run shows them as skipped, with the reason.
#include <gtest/gtest.h>

TEST(JpegWriter, NeedsTheTargetsLibjpegTurbo) {
    GTEST_SKIP() << "no libjpeg-turbo for " QZ_JPEG_TARGET " on this build machine: the JPEG writer's tests "
                    "are not built (BMP captures and the missing-library tests still run)";
}
