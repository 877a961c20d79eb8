// SPDX-License-Identifier: BSD-2-Clause
// Channel counts other than 1 and 2 are not mapped to the other side: equal
// counts copy, a source of 1 duplicates, any other source averages pairs, and
// any target but 1 takes the stereo interpolation.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_resampler.h"

namespace {

using Samples = std::vector<int16_t>;

TEST(RegressionChannelCounts, FollowTheRulesAsWritten) {
    struct Case {
        const char* name;
        int sc, tc, sr, tr;
        Samples in, expected;
    } cases[] = {
        {"source 0 averages pairs", 0, 2, 8000, 8000, {1, 2, 3}, {1}},
        {"target 0 after mono duplicates", 1, 0, 8000, 8000, {1, 2, 3}, {1, 1, 2, 2, 3, 3}},
        {"both negative average pairs", -1, -3, 8000, 8000, {1, 2, 3}, {1}},
        // Frames at x = -0.5, 0, 0.5, 1 over the duplicated block.
        {"target 0 interpolates frames", 1, 0, 100, 200, {100, 200}, {50, 50, 100, 100, 150, 150, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qz::AudioResampler r(c.sc, c.tc, c.sr, c.tr);
        r.Push(c.in.data(), int32_t(c.in.size()));
        Samples out(size_t(r.Available()));
        out.resize(size_t(r.Pop(out.data(), int32_t(out.size()))));
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
