// SPDX-License-Identifier: BSD-2-Clause
// Watermark settings naming files no watermark can come from: a device that
// never ends, a huge sparse file, a FIFO nobody writes. The element warns,
// plays on with frames equal to those made without the setting, and stops
// when asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gst_support.h"

namespace {

using namespace qzgsttest;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer needs more address space than the limit below
#else
constexpr bool kSanitized = false;
#endif

const char kSource[] = "videotestsrc num-buffers=5 pattern=ball ! video/x-raw,format=I420,width=64,height=48 ! ";

struct HostileFiles {
    TempDir dir;
    std::string sparse = dir / "sparse.bin", fifo = dir / "logo.fifo";
    HostileFiles() {
        // 6 GB that take no room on disk.
        FILE* f = std::fopen(sparse.c_str(), "wb");
        if (f != nullptr) {
            ftruncate(fileno(f), off_t(6) << 30);
            std::fclose(f);
        }
        mkfifo(fifo.c_str(), 0600);
    }
    std::vector<std::string> All() const { return {"/dev/zero", sparse, fifo}; }
};

TEST(GstHostileWatermark, RefusedWithAWarningWhilePlayingGoesOn) {
    HostileFiles files;
    const std::string expectedPath = files.dir / "expected.yuv";
    ASSERT_EQ(RunPipeline(kSource + std::string("qzvideoprocess brightness=10 ! filesink location=") + expectedPath), "");
    const std::string expected = ReadFile(expectedPath);
    ASSERT_EQ(expected.size(), 5u * (64 * 48 * 3 / 2));
    for (const char* property : {"watermark", "resource-watermark"}) {
        for (const std::string& file : files.All()) {
            SCOPED_TRACE(std::string(property) + "=" + file);
            const std::string out = files.dir / "out.yuv";
            std::vector<std::string> warnings;
            EXPECT_EQ(RunPipeline(kSource + std::string("qzvideoprocess brightness=10 ") + property + "=" + file +
                                      " ! filesink location=" + out,
                                  &warnings, 30),
                      "");
            EXPECT_TRUE(ReadFile(out) == expected) << "the frames differ from those without the watermark";
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(file), std::string::npos) << warnings[0];
        }
    }
}

// gst-launch-1.0 within 3 GB of address space: where the whole file was
// once read, the allocation failure ended the process.
TEST(GstHostileWatermark, SurvivesAMemoryLimit) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer needs more address space than the limit";
    HostileFiles files;
    for (const char* property : {"watermark", "resource-watermark"}) {
        for (const std::string& file : {std::string("/dev/zero"), files.sparse}) {
            SCOPED_TRACE(std::string(property) + "=" + file);
            std::string log;
            const int rc = Shell("ulimit -v 3000000; GST_PLUGIN_PATH='" QZ_GST_PLUGIN_DIR
                                 "' timeout 60 gst-launch-1.0 " + std::string(kSource) + "qzvideoprocess " +
                                     property + "=" + file + " ! fakesink",
                                 &log);
            EXPECT_EQ(rc, 0) << log;
            EXPECT_NE(log.find("WARNING"), std::string::npos) << log;
            EXPECT_NE(log.find(file), std::string::npos) << log;
        }
    }
}

}  // namespace
