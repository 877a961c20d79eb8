// SPDX-License-Identifier: BSD-2-Clause
// AudioResampler: worked examples, the FIFO, long runs and large pushes.
#include "audio/audio_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "literal_resampler.h"

namespace {

using qz::AudioResampler;
using Samples = std::vector<int16_t>;

// Empties the FIFO. The result is cut to the count that Pop returns, and an empty FIFO gives an
// empty vector.
Samples PopAll(AudioResampler& r) {
    Samples out(size_t(r.Available()));
    const int32_t n = r.Pop(out.data(), int32_t(out.size()));
    out.resize(size_t(n));
    return out;
}

// The position is the one expected after the last push of the example.
struct Example {
    const char* name;
    int sc, tc, sr, tr;
    std::vector<Samples> pushes;
    Samples expected;
    double position;
};

// Each block's outputs are spread evenly so that the last one falls on the block's last input, and
// interpolation starts from the previous block's last sample, or 0 at first. From 100 to 200 Hz,
// {100, 200} gives four outputs half a sample apart: 50, 100, 150, 200. In the 200 to 100 Hz case
// the first block gives two outputs 1.5 samples apart, 15 and 30, and the second gives just one,
// 60.
TEST(AudioResampler, WorkedExamples) {
    const Example cases[] = {
        {"mono to stereo", 1, 2, 44100, 44100, {{100, -200}}, {100, 100, -200, -200}, 0},
        {"stereo to mono halves truncate", 2, 1, 44100, 44100, {{3, 5, -3, -6}}, {3, -4}, 0},
        {"100 to 200 Hz interpolates from carry", 1, 1, 100, 200, {{100, 200}}, {50, 100, 150, 200}, 0},
        {"200 to 100 Hz in two pushes", 1, 1, 200, 100, {{10, 20, 30}, {40, 50, 60}}, {15, 30, 60}, 0},
        // First block: m = 5 is cut to 4 and p = 0.8 gives the next block 6.
        {"stereo odd m", 2, 2, 100, 125, {{100, -100, 200, -200}, {300, -300, 400, -400}},
         {100, -100, 200, -200, 266, -266, 333, -333, 400, -400}, 0},
        {"equal formats pass through", 2, 2, 48000, 48000, {{1, -2, 3, -4, 5}}, {1, -2, 3, -4, 5}, 0},
        {"mono target clips -32768", 1, 1, 100, 200, {{-32768, -32768}}, {-16384, -32767, -32767, -32767}, 0},
    };
    for (const Example& c : cases) {
        SCOPED_TRACE(c.name);
        AudioResampler r(c.sc, c.tc, c.sr, c.tr);
        for (const Samples& p : c.pushes) r.Push(p.data(), int32_t(p.size()));
        EXPECT_NEAR(r.fractionalPosition(), c.position, 1e-9);
        EXPECT_EQ(PopAll(r), c.expected);
    }
}

// The position carries the rounding error of the output count into the next block. At a ratio of
// 2, three samples give two outputs and leave 3 - 2 * 2 = -1; the next three then give one output
// and leave -1 + 3 - 2 * 1 = 0. Push returns the total held, hence 2 and then 3.
TEST(AudioResampler, PositionAfterEachBlock) {
    AudioResampler down(1, 1, 200, 100);
    const Samples three = {1, 2, 3};
    EXPECT_EQ(down.Push(three.data(), 3), 2);
    EXPECT_DOUBLE_EQ(down.fractionalPosition(), -1.0);
    EXPECT_EQ(down.Push(three.data(), 3), 3);
    EXPECT_DOUBLE_EQ(down.fractionalPosition(), 0.0);

    AudioResampler odd(2, 2, 100, 125);
    const Samples four = {1, 2, 3, 4};
    EXPECT_EQ(odd.Push(four.data(), 4), 4);
    // Four samples at a ratio of 0.8 would give five outputs, but stereo needs an even count, so
    // four are made and 4 - 0.8 * 4 = 0.8 remains.
    EXPECT_NEAR(odd.fractionalPosition(), 0.8, 1e-12);
}

// The position is nc - ratio * m with the product rounded before the
// subtraction. A fused multiply-add (what GCC makes of it on AArch64 and
// riscv64 unless told not to) rounds once, and a few blocks later a read
// delivers another count of samples: these runs go apart at the last block.
TEST(AudioResampler, BlockCountsKeepTheRoundedProduct) {
    // The last block of each run lies on a rounding tie. In the first, a block is worth 689.0625
    // outputs; after seven blocks of 689, the eighth is due 689.5, so the last bits of the
    // position decide between 689 and 690.
    const struct {
        int sc, tc, sr, tr, block;
        std::vector<int32_t> counts;
    } cases[] = {
        {1, 1, 16000, 11025, 1000, {689, 689, 689, 689, 689, 689, 689, 689}},
        {2, 2, 8000, 22050, 1000, {2756, 2756, 2756, 2756, 2756, 2756}},
        {2, 2, 16000, 22050, 1000, {1378, 1378, 1378, 1378, 1378, 1378, 1378, 1378, 1378, 1378, 1378, 1378}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sr) + " to " + std::to_string(c.tr) + " Hz, " + std::to_string(c.tc) +
                     " channels, blocks of " + std::to_string(c.block));
        AudioResampler r(c.sc, c.tc, c.sr, c.tr);
        const Samples block(size_t(c.block), 1000);
        std::vector<int32_t> counts;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            const int32_t before = r.Available();
            // Push returns the total held and nothing is popped here, so the difference is what
            // this block added.
            counts.push_back(r.Push(block.data(), c.block) - before);
        }
        EXPECT_EQ(counts, c.counts);
    }
}

// Push returns the number of samples held, and a zero or negative count leaves the FIFO as it was.
// After two of five are popped, one more push makes four, and a Pop asking for eight returns those
// four in order.
TEST(AudioResampler, PopTakesOldestFirst) {
    AudioResampler r(1, 1, 8000, 8000);
    const Samples in = {1, 2, 3, 4, 5};
    EXPECT_EQ(r.Push(in.data(), 5), 5);
    EXPECT_EQ(r.Push(in.data(), 0), 5);
    EXPECT_EQ(r.Push(in.data(), -3), 5);

    int16_t out[8] = {};
    EXPECT_EQ(r.Pop(out, 0), 0);
    EXPECT_EQ(r.Pop(out, -1), 0);
    EXPECT_EQ(r.Pop(out, 2), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(r.Push(in.data(), 1), 4);
    EXPECT_EQ(r.Pop(out, 8), 4);
    EXPECT_EQ(Samples(out, out + 4), (Samples{3, 4, 5, 1}));
    EXPECT_EQ(r.Available(), 0);
    EXPECT_EQ(r.Pop(out, 8), 0);
}

// Counts outside 1 and 2 and unusable rates never convert out of bounds.
TEST(AudioResampler, UnusualChannelsAndRates) {
    // With unequal channel counts, a source of 1 is duplicated and the other sources here are
    // averaged in pairs, so {4, 6, 8, 10, 99} gives 5 and 9 and the unpaired 99 gives no output. A
    // zero or negative rate turns off only the rate step. A lone stereo sample forms no pair and
    // leaves the position at 0.
    struct Case {
        const char* name;
        int sc, tc, sr, tr;
        Samples in, expected;
    } cases[] = {
        {"three to two averages pairs", 3, 2, 8000, 8000, {4, 6, 8, 10, 99}, {5, 9}},
        {"one to three duplicates", 1, 3, 8000, 8000, {7, 8}, {7, 7, 8, 8}},
        {"source rate 0 keeps rate", 1, 1, 0, 44100, {1, 2, 3}, {1, 2, 3}},
        {"negative target rate keeps rate", 1, 2, 44100, -5, {1, -2}, {1, 1, -2, -2}},
        {"stereo to mono, one sample", 2, 1, 48000, 8000, {5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioResampler r(c.sc, c.tc, c.sr, c.tr);
        r.Push(c.in.data(), int32_t(c.in.size()));
        EXPECT_EQ(PopAll(r), c.expected);
        EXPECT_EQ(r.fractionalPosition(), 0.0);
    }
}

TEST(AudioResampler, NegativeCapacityMeansDefault) {
    AudioResampler r(1, 1, 8000, 8000, -5);
    EXPECT_EQ(r.capacity(), AudioResampler::kDefaultCapacity);
}

// Two samples at this ratio would need 4294967294 outputs, more than a signed 32-bit count can
// hold. Push must throw instead of allocating from a wrapped size.
TEST(AudioResampler, OutputBeyondThirtyTwoBitsIsRefused) {
    AudioResampler r(1, 1, 1, 2147483647);
    const Samples in = {1, 2};
    EXPECT_THROW(r.Push(in.data(), 2), std::bad_alloc);
}

struct RatePair {
    int sr, tr;
};
const RatePair kRatePairs[] = {{8000, 44100}, {44100, 48000}, {48000, 44100}, {22050, 11025}};

// Over many random blocks the output count follows the exact rate ratio.
TEST(AudioResampler, LongRunCountFollowsRatio) {
    for (const RatePair& rp : kRatePairs) {
        for (const int sc : {1, 2}) {
            // Pairs 1 with 2 and 2 with 1, so both channel steps run.
            const int tc = 3 - sc;
            SCOPED_TRACE(testing::Message() << rp.sr << " -> " << rp.tr << ", " << sc << " -> " << tc);
            AudioResampler r(sc, tc, rp.sr, rp.tr);
            std::mt19937 rng(uint32_t(rp.sr * 7 + sc));
            std::uniform_int_distribution<int> size(1, 5000);
            const double ratio = double(rp.sr) / rp.tr;
            // A mono output count is rounded to the nearest whole, at most half a sample off.
            // Stereo then drops an odd sample to keep pairs whole, which can add one more.
            const double bound = tc == 1 ? 0.5 : 1.5;
            Samples block(5000, 1000), sink(1 << 20);
            // Input is counted after the channel step, since the rate ratio applies to those
            // samples: n mono samples count as 2 * n, n stereo ones as n / 2.
            int64_t in = 0, out = 0;
            for (int b = 0; b < 400; ++b) {
                const int n = size(rng);
                r.Push(block.data(), n);
                in += sc == 1 ? 2 * n : n / 2;
                out += r.Pop(sink.data(), int32_t(sink.size()));
                // The bound stays the same for all 400 blocks because the position carries each
                // block's error forward; without that, the difference would grow with the run.
                ASSERT_LE(std::abs(double(out) - double(in) / ratio), bound + 1e-6) << "block " << b;
            }
        }
    }
}

// The read index, the partial zeroing and growth from a tiny capacity give
// the same samples as the plain flat-array form.
TEST(AudioResampler, MatchesFlatFormWithTinyCapacity) {
    for (const RatePair& rp : kRatePairs) {
        for (const auto& ch : {std::pair<int, int>{1, 2}, {2, 1}, {1, 1}, {2, 2}}) {
            SCOPED_TRACE(testing::Message() << rp.sr << " -> " << rp.tr << ", " << ch.first << " -> "
                                            << ch.second);
            // A starting capacity of 1 forces the FIFO to grow during the run.
            AudioResampler r(ch.first, ch.second, rp.sr, rp.tr, 1);
            qztest::LiteralResampler model(ch.first, ch.second, rp.sr, rp.tr);
            std::mt19937 rng(uint32_t(rp.tr + 31 * ch.first + ch.second));
            std::uniform_int_distribution<int> size(0, 700), value(-32768, 32767);
            Samples block(700), got(3000), want(3000);
            for (int b = 0; b < 300; ++b) {
                const int n = size(rng);
                for (int i = 0; i < n; ++i) block[size_t(i)] = int16_t(value(rng));
                r.Push(block.data(), n);
                model.Push(block.data(), n);
                ASSERT_EQ(r.Available(), int32_t(model.fifo.size()));
                // Up to 2100 samples are taken, which fits the 3000-sample buffers. Reads larger
                // than what is held and reads that leave a remainder both occur, so the read index
                // is exercised in both states.
                const int take = size(rng) * 3;
                const int a = r.Pop(got.data(), take);
                ASSERT_EQ(a, model.Pop(want.data(), take));
                ASSERT_EQ(Samples(got.begin(), got.begin() + a), Samples(want.begin(), want.begin() + a))
                    << "block " << b;
            }
            // The doubles are compared exactly, so the converter must do its position arithmetic
            // in the same order and rounding as the model.
            EXPECT_EQ(r.fractionalPosition(), model.p);
        }
    }
}

// Single mono samples to stereo without popping: at the ninth push m = 4
// while the estimated need is 2 and only 2 samples of a capacity of 18 are
// free.
TEST(AudioResampler, OutputAboveNeedNearFullFifo) {
    // Each mono sample becomes two, worth about 2.18 outputs at this ratio. The first eight pushes
    // give two each, so 16 of 18 places are taken; by the ninth the carried remainder brings the
    // due amount to about 3.59, which rounds to 4.
    AudioResampler r(1, 2, 44100, 48000, 18);
    qztest::LiteralResampler model(1, 2, 44100, 48000);
    for (int i = 0; i < 9; ++i) {
        const int16_t s = int16_t(i * 100);
        r.Push(&s, 1);
        model.Push(&s, 1);
    }
    // The capacity must have grown, as 16 + 4 = 20 samples are held.
    EXPECT_GT(r.capacity(), 18);
    ASSERT_EQ(r.Available(), 20);
    EXPECT_EQ(PopAll(r), model.fifo);
}

// Mono to stereo at a lower rate: the doubled block is far larger than the
// output-driven growth provides.
TEST(AudioResampler, LargePushesStayInBounds) {
    // Each push doubles n samples to 2 * n and keeps a sixth, so two pushes leave about 4 * n / 6.
    // For n = 1000000, two million samples are worked on for some 333333 outputs.
    for (const int n : {600000, 1000000}) {
        SCOPED_TRACE(n);
        AudioResampler r(1, 2, 48000, 8000);
        const Samples in(size_t(n), 1234);
        r.Push(in.data(), n);
        r.Push(in.data(), n);
        const Samples out = PopAll(r);
        EXPECT_LE(std::abs(double(out.size()) - 4.0 * n / 6.0), 1.5 + 1e-6);
        // The first output lies about six frames into the block, past the initial zero that
        // interpolation starts from, so a constant input must stay constant throughout.
        for (const int16_t v : out) ASSERT_EQ(v, 1234);
    }
}

}  // namespace
