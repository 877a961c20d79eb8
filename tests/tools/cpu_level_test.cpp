// SPDX-License-Identifier: BSD-2-Clause
// qzproc under QZ_CPU_LEVEL: every level it runs writes the bytes it writes
// uncapped; a level it cannot run is a usage error, not a silent fallback.
#include <gtest/gtest.h>

#include <string>

#include "tool_runner.h"

namespace {

using qztools::RunQzproc;
using qztools::ScratchDir;

// One conversion without QZ_CPU_LEVEL gives the reference bytes, and each level then repeats the
// same command. Going from 44100 to 48000 Hz makes the samples pass through the resampler.
TEST(QzprocCpuLevel, EveryLevelWritesTheSameBytes) {
    QZ_REQUIRE_FFMPEG();
    ScratchDir dir;
    ASSERT_TRUE(qztools::Ffmpeg(dir, "-f lavfi -i sine=frequency=997:sample_rate=44100:duration=0.5 -ac 2 -c:a pcm_s16le '" +
                                         dir / "tone.wav" + "'"));
    const std::string args = "audio '" + dir / "tone.wav" + "' -o '" + dir / "out.wav" + "' --rate 48000 --quality high";
    const qztools::RunResult uncapped = RunQzproc(dir, args);
    ASSERT_EQ(uncapped.status, 0) << uncapped.err;
    // Read before the loop, because each later run writes to the same out.wav.
    const std::string reference = qztest::ReadFile(dir / "out.wav");
    ASSERT_GT(reference.size(), 44u);
    for (const char* level : {"c", "sse41", "avx2", "avx512", "neon", "wasm"}) {
        SCOPED_TRACE(level);
        const qztools::RunResult r = qztools::RunShell(dir, std::string("QZ_CPU_LEVEL=") + level + " '" + QZPROC_PATH + "' " + args);
        // A machine may lack any level but "c", so status 2 passes for the others if the message
        // names the variable. The continue matters: out.wav would still hold an earlier run's
        // bytes.
        if (r.status == 2 && std::string(level) != "c") {
            EXPECT_NE(r.err.find("QZ_CPU_LEVEL"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(qztest::ReadFile(dir / "out.wav") == reference);
    }
    // A name outside the list must be refused with the value quoted back.
    const qztools::RunResult bad = qztools::RunShell(dir, "QZ_CPU_LEVEL=avx3 '" + std::string(QZPROC_PATH) + "' " + args);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("QZ_CPU_LEVEL=avx3"), std::string::npos) << bad.err;
}

}  // namespace
