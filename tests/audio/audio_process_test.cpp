// SPDX-License-Identifier: BSD-2-Clause
// AudioProcess: volume steps, forwarding, the read loop and ownership.
#include "audio/audio_process.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "audio/audio_resampler.h"
#include "support/fake_audio_decoder.h"

namespace {

using qz::AudioProcess;
using qz::ScaleVolume16;
using qz::ScaleVolume8;
using qztest::FakeAudioDecoder;

// Volume is a percentage: each sample becomes sample * volume / 100, cut toward zero and held
// within -32767..32767. So 1001 at 50 gives 500, and -100 at 33 gives -33. Volume 100 must leave
// samples untouched: -32768 survives there but becomes -32767 at 1000000. The INT_MIN row needs a
// product wider than 32 bits, since -32768 * INT_MIN is 2 to the power 46.
TEST(ScaleVolume, SixteenBit) {
    struct Case {
        int32_t volume;
        std::vector<int16_t> in, out;
    } cases[] = {
        {100, {-32768, 32767, 5}, {-32768, 32767, 5}},
        {50, {1001, -1001, 1}, {500, -500, 0}},
        {200, {20000, -20000, 100}, {32767, -32767, 200}},
        {0, {-32768, 1, 32767}, {0, 0, 0}},
        {-100, {-32768, 32767, -7}, {32767, -32767, 7}},
        {33, {-100, 100}, {-33, 33}},
        {INT_MAX, {1, -1, 0}, {32767, -32767, 0}},
        {INT_MIN, {-32768, 32767}, {32767, -32767}},
        {1000000, {-32768}, {-32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        std::vector<int16_t> s = c.in;
        ScaleVolume16(s.data(), int32_t(s.size()), c.volume);
        EXPECT_EQ(s, c.out);
    }
}

// Samples are signed bytes and the limits are -127 and 127. At volume 200 a sample of 100 would be
// 200 and is held at 127; at 50, -101 gives -50, cut toward zero as in the 16-bit form.
TEST(ScaleVolume, EightBit) {
    struct Case {
        int32_t volume;
        std::vector<int8_t> in, out;
    } cases[] = {
        {100, {-128, 127}, {-128, 127}},
        {200, {100, -100, 10}, {127, -127, 20}},
        {50, {-101, 101}, {-50, 50}},
        {-100, {-128, 127}, {127, -127}},
        {INT_MAX, {1, -128}, {127, -127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        std::vector<int8_t> s = c.in;
        ScaleVolume8(s.data(), int32_t(s.size()), c.volume);
        EXPECT_EQ(s, c.out);
    }
}

// Rate 0 selects plain forwarding, and the 1 channel and 8 bits passed beside it have no effect:
// the caller gets the decoder's own format pointer, there is no resampler, and the decoder is
// asked for exactly the caller's count.
TEST(AudioProcess, RateZeroForwardsOnly) {
    FakeAudioDecoder dec(22050, 2, 16);
    dec.SetSamples16({1, 2, 3, 4});
    AudioProcess p(&dec, 0, 1, 8);
    EXPECT_EQ(p.GetFormat(), &dec.format);
    EXPECT_EQ(p.resampler(), nullptr);
    std::vector<int16_t> buf(4, 0);
    EXPECT_EQ(p.ReadSamples(buf.data(), 4), 4);
    EXPECT_EQ(buf, (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(dec.requests, std::vector<int32_t>{4});
}

TEST(AudioProcess, SlotsForward) {
    FakeAudioDecoder dec(22050, 2, 16);
    AudioProcess p(&dec, 0, 0, 0);
    int token = 0;
    EXPECT_EQ(p.Slot1(&token), 11);
    EXPECT_EQ(dec.slot1Arg, &token);
    // Slot2 is answered by the process itself: it returns 1 while the decoder's call counter stays
    // at 0. The other slots tested here pass their argument on and return the decoder's result.
    EXPECT_EQ(p.Slot2(7, 8, 9), 1);
    EXPECT_EQ(dec.slot2Calls, 0);
    EXPECT_EQ(p.Slot3(2.75), 33);
    EXPECT_EQ(dec.slot3Value, 2.75);
    EXPECT_EQ(p.Slot5(&token), 55);
    EXPECT_EQ(dec.slot5Arg, &token);
}

// The byte rate is rate * channels * bits / 8, held within the 32-bit range. 11025 * 1 * 4 / 8 is
// 5512.5 and becomes 5512. In the last two rows the product of three extreme values is near 2 to
// the power 93, too large even for 64 bits, yet the result must end at the limit with the right
// sign.
TEST(AudioProcess, OwnFormat) {
    struct Case {
        int32_t rate, channels, bits, bytesPerSecond;
    } cases[] = {
        {44100, 2, 16, 176400},
        {11025, 1, 4, 5512},   // truncated
        {-11025, 1, 4, -5512}, // toward zero
        {INT_MAX, 2, 16, INT_MAX},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        FakeAudioDecoder dec(22050, 1, 16);
        AudioProcess p(&dec, c.rate, c.channels, c.bits);
        const AudioFormat* f = p.GetFormat();
        ASSERT_NE(f, &dec.format);
        EXPECT_EQ(f->sampleRate, c.rate);
        EXPECT_EQ(f->channels, c.channels);
        EXPECT_EQ(f->bitsPerSample, c.bits);
        EXPECT_EQ(f->bytesPerSecond, c.bytesPerSecond);
        EXPECT_EQ(f->decoderDefined1, 12.5);
        EXPECT_EQ(f->decoderDefined2, 77);
        EXPECT_EQ(f->reserved, 0);
        EXPECT_NE(p.resampler(), nullptr);
        // The decoder's format is fetched once; the process's own GetFormat call above is served
        // without asking the decoder again.
        EXPECT_EQ(dec.formatCalls, 1);
    }
}

TEST(AudioProcess, EqualFormatPassesThroughFifo) {
    FakeAudioDecoder dec(44100, 2, 16);
    std::vector<int16_t> in(1000);
    // The values rise by 61 and stay within 16 bits (-30000 to 30939), so a lost, repeated or
    // swapped sample would show in the comparison.
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(i * 61 - 30000);
    dec.SetSamples16(in);
    AudioProcess p(&dec, 44100, 2, 16);
    std::vector<int16_t> out(1000);
    EXPECT_EQ(p.ReadSamples(out.data(), 600), 600);
    EXPECT_EQ(p.ReadSamples(out.data() + 600, 600), 400);
    EXPECT_EQ(out, in);
    EXPECT_EQ(p.resampler()->fractionalPosition(), 0.0);
}

TEST(AudioProcess, ReadLoopKeepsSurplusInFifo) {
    FakeAudioDecoder dec(8000, 1, 16);
    dec.SetSamples16({1, 2, 3, 4, 5, 6});
    AudioProcess p(&dec, 8000, 2, 16);
    std::vector<int16_t> out(4);
    // Four mono samples give eight stereo ones; four wait in the FIFO.
    EXPECT_EQ(p.ReadSamples(out.data(), 4), 4);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 1, 2, 2}));
    EXPECT_EQ(dec.requests, std::vector<int32_t>{4});
    EXPECT_EQ(p.ReadSamples(out.data(), 4), 4);
    EXPECT_EQ(out, (std::vector<int16_t>{3, 3, 4, 4}));
    // The unchanged request list proves that this read was met from the FIFO alone.
    EXPECT_EQ(dec.requests, std::vector<int32_t>{4});
    // The decoder runs dry: one short read, then what is held.
    EXPECT_EQ(p.ReadSamples(out.data(), 4), 4);
    EXPECT_EQ(out, (std::vector<int16_t>{5, 5, 6, 6}));
    EXPECT_EQ(dec.requests, (std::vector<int32_t>{4, 4}));
    // With the FIFO empty, the decoder is asked once more even though its last read was short;
    // getting nothing ends the read with 0.
    EXPECT_EQ(p.ReadSamples(out.data(), 4), 0);
    EXPECT_EQ(dec.requests, (std::vector<int32_t>{4, 4, 4}));
}

TEST(AudioProcess, ReadLoopRepeatsWhileDecoderDeliversFully) {
    FakeAudioDecoder dec(8000, 2, 16);
    dec.SetSamples16(std::vector<int16_t>(100, 10));
    AudioProcess p(&dec, 8000, 1, 16);
    std::vector<int16_t> out(10);
    // Ten stereo samples give five mono: two full reads are needed.
    EXPECT_EQ(p.ReadSamples(out.data(), 10), 10);
    // The second request is again for the full 10, although only five output samples are still
    // missing.
    EXPECT_EQ(dec.requests, (std::vector<int32_t>{10, 10}));
    EXPECT_EQ(out, std::vector<int16_t>(10, 10));
}

// After a short read the volume step still covers the whole requested count. The 300 delivered
// samples go from 1001 to 500, and the caller's old -2000 values behind them become -1000, so only
// the returned count marks valid data.
TEST(AudioProcess, ShortReadScalesWholeBuffer) {
    FakeAudioDecoder dec(8000, 1, 16);
    dec.SetSamples16(std::vector<int16_t>(300, 1001));
    AudioProcess p(&dec, 0, 0, 0);
    p.volume = 50;
    std::vector<int16_t> buf(1024, -2000);
    EXPECT_EQ(p.ReadSamples(buf.data(), 1024), 300);
    for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], i < 300 ? 500 : -1000) << i;
}

// The sample width for the volume step comes from the decoder's format when forwarding and from
// the process's own format when converting. Treating the four bytes as 16-bit samples would mix
// neighbours instead of giving 127, -127, 6, 8.
TEST(AudioProcess, VolumeUsesOwnWidth) {
    FakeAudioDecoder dec(8000, 1, 8);
    dec.SetSamples8({100, -100, 3, 4});
    AudioProcess forward(&dec, 0, 0, 0);
    forward.volume = 200;
    std::vector<int8_t> bytes(4);
    EXPECT_EQ(forward.ReadSamples(bytes.data(), 4), 4);
    EXPECT_EQ(bytes, (std::vector<int8_t>{127, -127, 6, 8}));

    FakeAudioDecoder dec16(8000, 1, 16);
    dec16.SetSamples16({20000, -20000});
    AudioProcess own(&dec16, 8000, 1, 16);
    own.volume = 200;
    std::vector<int16_t> s(2);
    EXPECT_EQ(own.ReadSamples(s.data(), 2), 2);
    EXPECT_EQ(s, (std::vector<int16_t>{32767, -32767}));
    EXPECT_EQ(dec16.formatCalls, 1);  // only at construction
}

// A reported count above the request is cut to the request, as the buffer holds no more than that;
// a negative one counts as nothing read and must also end the conversion loop.
TEST(AudioProcess, DecoderCountsAreClamped) {
    for (const int32_t lie : {50, -1000}) {
        SCOPED_TRACE(lie);
        FakeAudioDecoder plain(8000, 1, 16);
        plain.SetSamples16(std::vector<int16_t>(100, 1));
        plain.overReport = lie;
        AudioProcess forward(&plain, 0, 0, 0);
        std::vector<int16_t> buf(10);
        EXPECT_EQ(forward.ReadSamples(buf.data(), 10), lie > 0 ? 10 : 0);

        FakeAudioDecoder conv(8000, 1, 16);
        conv.SetSamples16(std::vector<int16_t>(100, 1));
        conv.overReport = lie;
        AudioProcess through(&conv, 8000, 1, 16);
        EXPECT_EQ(through.ReadSamples(buf.data(), 10), lie > 0 ? 10 : 0);
        EXPECT_LE(through.resampler()->Available(), 10);
    }
}

TEST(AudioProcess, NonPositiveCountReadsNothing) {
    FakeAudioDecoder dec(8000, 1, 16);
    dec.SetSamples16({1, 2});
    for (const int32_t rate : {0, 8000}) {
        AudioProcess p(&dec, rate, 1, 16);
        // A volume other than 100 makes a stray scaling visible: the guard value 7 would turn into
        // 3.
        p.volume = 50;
        int16_t s = 7;
        EXPECT_EQ(p.ReadSamples(&s, 0), 0);
        EXPECT_EQ(p.ReadSamples(&s, -5), 0);
        EXPECT_EQ(s, 7);
    }
    EXPECT_TRUE(dec.requests.empty());
}

// An 8-bit own format gives a buffer of count bytes; the converter's 16-bit
// samples must not run past it.
TEST(AudioProcess, EightBitOwnFormatStaysInBuffer) {
    FakeAudioDecoder dec(8000, 1, 16);
    dec.SetSamples16(std::vector<int16_t>(100, 0x0102));
    AudioProcess p(&dec, 8000, 1, 8);
    std::vector<int8_t> bytes(11);
    // Eleven bytes hold five whole 16-bit samples, so both the returned count and the decoder's
    // request are 5.
    EXPECT_EQ(p.ReadSamples(bytes.data(), 11), 5);
    EXPECT_EQ(dec.requests, std::vector<int32_t>{5});
}

TEST(AudioProcess, DecoderWithoutFormat) {
    FakeAudioDecoder dec(8000, 1, 16);
    dec.nullFormat = true;
    dec.SetSamples16({5, 6});
    AudioProcess own(&dec, 8000, 1, 16);
    std::vector<int16_t> s(2);
    EXPECT_EQ(own.ReadSamples(s.data(), 2), 2);
    EXPECT_EQ(s, (std::vector<int16_t>{5, 6}));

    // Rewinds the shared decoder so that the second process reads the same two samples.
    dec.pos = 0;
    AudioProcess forward(&dec, 0, 0, 0);
    forward.volume = 50;
    EXPECT_EQ(forward.ReadSamples(s.data(), 2), 2);
    EXPECT_EQ(s, (std::vector<int16_t>{5, 6}));  // width unknown: not scaled
}

// A source rate of 0 gives no usable ratio, so the rate step is skipped while the channel step
// still runs: three mono samples become six stereo ones.
TEST(AudioProcess, DecoderRateZeroPassesThrough) {
    FakeAudioDecoder dec(0, 1, 16);
    dec.SetSamples16({1, 2, 3});
    AudioProcess p(&dec, 22050, 2, 16);
    std::vector<int16_t> s(6);
    EXPECT_EQ(p.ReadSamples(s.data(), 6), 6);
    EXPECT_EQ(s, (std::vector<int16_t>{1, 1, 2, 2, 3, 3}));
}

// Deleting through the base pointer needs a virtual destructor to release the converter. The
// decoder lives on the stack and is only borrowed, so the process must not delete it.
TEST(AudioProcess, DeleteThroughDecoderBase) {
    FakeAudioDecoder dec(44100, 1, 16);
    dec.SetSamples16(std::vector<int16_t>(400000, 3));
    DecoderBase* base = new AudioProcess(&dec, 22050, 2, 16);
    std::vector<int16_t> buf(300000);
    // A large read makes the converter grow before deletion.
    static_cast<AudioProcess*>(base)->ReadSamples(buf.data(), 300000);
    delete base;
    EXPECT_EQ(dec.GetFormat()->sampleRate, 44100);  // the decoder is untouched
}

}  // namespace
