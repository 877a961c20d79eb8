// SPDX-License-Identifier: BSD-2-Clause
// The audio process: decoder formats of any value, target rates and channel
// counts (0, 1, 2 and others), volumes, read sizes, and decoders that deliver
// less than asked or report more than they wrote, at either quality. Also the
// converters alone: the high-quality one gives the same bytes whatever the
// push sizes, and the input's length times the ratio at the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio/audio_process.h"
#include "audio/audio_resampler.h"
#include "audio/filter_resampler.h"

#include "fuzz_check.h"
#include "support/fake_audio_decoder.h"

namespace {

int32_t AnyInt(FuzzedDataProvider& fdp) {
    switch (fdp.ConsumeIntegralInRange(0, 3)) {
        case 0: return fdp.ConsumeIntegral<int32_t>();
        case 1: return fdp.PickValueInArray<int32_t>({INT32_MIN, INT32_MAX, -1, 0, 1, 100, 200, 50, 1000});
        default: return fdp.ConsumeIntegralInRange(-400, 400);
    }
}

int32_t Rate(FuzzedDataProvider& fdp) {
    switch (fdp.ConsumeIntegralInRange(0, 4)) {
        case 0: return fdp.PickValueInArray<int32_t>({8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000});
        case 1: return fdp.PickValueInArray<int32_t>({0, -1, INT32_MIN, 1, 2, 3});
        case 2: return fdp.ConsumeIntegral<int32_t>();
        default: return fdp.ConsumeIntegralInRange(1, 200000);
    }
}

int32_t Channels(FuzzedDataProvider& fdp) {
    return fdp.ConsumeIntegralInRange(0, 5) != 0 ? fdp.ConsumeIntegralInRange(0, 2)
                                                 : fdp.PickValueInArray<int32_t>({-1, 3, 6, INT32_MAX, INT32_MIN});
}

// The converter multiplies a block by the rate ratio, and a read waits for
// as many decoder reads as the ratio asks: past 64 either way that is memory
// exhaustion or a long wait by design, which a fuzzer cannot tell apart.
bool RatioBounded(int32_t from, int32_t to) {
    return from <= 0 || to <= 0 || (int64_t(to) <= 64 * int64_t(from) && int64_t(from) <= 64 * int64_t(to));
}

void FuzzProcess(FuzzedDataProvider& fdp) {
    // Serves the fuzzer's bytes as samples, never more than asked or than its
    // read limit; it may report more than it wrote.
    qztest::FakeAudioDecoder decoder(0, 0, 0);
    decoder.format.sampleRate = Rate(fdp);
    decoder.format.channels = Channels(fdp);
    decoder.format.bitsPerSample = fdp.ConsumeBool() ? fdp.PickValueInArray<int32_t>({8, 16}) : AnyInt(fdp);
    const bool convert = fdp.ConsumeBool();
    int32_t rate = convert ? Rate(fdp) : 0;
    if (!RatioBounded(decoder.format.sampleRate, rate)) rate = decoder.format.sampleRate;
    const int32_t channels = Channels(fdp);
    const int32_t bits = fdp.ConsumeBool() ? fdp.PickValueInArray<int32_t>({8, 16}) : AnyInt(fdp);
    decoder.maxPerRead = fdp.ConsumeBool() ? (1 << 20) : fdp.ConsumeIntegralInRange(0, 512);
    decoder.overReport = fdp.ConsumeIntegralInRange(0, 3) == 0 ? AnyInt(fdp) : 0;

    AudioDecoder* process = PCCreateAudioProcess(&decoder, rate, channels, bits);
    QZ_FUZZ_CHECK(process != nullptr);
    const int reads = fdp.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < reads && fdp.remaining_bytes() > 0; ++i) {
        if (fdp.ConsumeBool()) PCSetVolum(process, AnyInt(fdp));
        if (fdp.ConsumeIntegralInRange(0, 3) == 0) {
            const int quality = fdp.ConsumeIntegralInRange(-1, 2);
            QZ_FUZZ_CHECK(QZXSetAudioQuality(process, quality) == (quality == 0 || quality == 1 ? 1 : 0));
        }
        const std::vector<uint8_t> more = fdp.ConsumeBytes<uint8_t>(fdp.ConsumeIntegralInRange(0, 4096));
        decoder.data.insert(decoder.data.end(), more.begin(), more.end());
        const int32_t count = fdp.ConsumeIntegralInRange(0, 7) == 0 ? fdp.ConsumeIntegralInRange(-3, 3)
                                                                    : fdp.ConsumeIntegralInRange(0, 3000);
        // The host's buffer holds count samples of the width it was told.
        const AudioFormat* f = process->GetFormat();
        const size_t width = f->bitsPerSample == 8 ? 1 : 2;
        std::vector<uint8_t> buffer(size_t(std::max(count, 0)) * width);
        const int32_t n = process->ReadSamples(buffer.empty() ? nullptr : buffer.data(), count);
        QZ_FUZZ_CHECK(n >= 0 && n <= std::max(count, 0));
    }
    PCDestroyAudioProcess(process);
}

void FuzzResampler(FuzzedDataProvider& fdp) {
    const int32_t from = Rate(fdp);
    int32_t to = Rate(fdp);
    if (!RatioBounded(from, to)) to = from;
    qz::AudioResampler r(Channels(fdp), Channels(fdp), from, to, fdp.ConsumeIntegralInRange(-2, 64));
    const int steps = fdp.ConsumeIntegralInRange(1, 16);
    for (int i = 0; i < steps && fdp.remaining_bytes() > 0; ++i) {
        if (fdp.ConsumeBool()) {
            std::vector<int16_t> in(fdp.ConsumeIntegralInRange<size_t>(0, 2048));
            for (auto& s : in) s = fdp.ConsumeIntegral<int16_t>();
            const int32_t before = r.Available();
            const int32_t fill = r.Push(in.empty() ? nullptr : in.data(), int32_t(in.size()));
            QZ_FUZZ_CHECK(fill == r.Available() && fill >= before && fill <= r.capacity());
        } else {
            const int32_t n = fdp.ConsumeIntegralInRange(-2, 4096);
            std::vector<int16_t> out(size_t(std::max(n, 0)));
            const int32_t before = r.Available();
            const int32_t got = r.Pop(out.empty() ? nullptr : out.data(), n);
            QZ_FUZZ_CHECK(got >= 0 && got <= std::max(n, 0) && got <= before);
            QZ_FUZZ_CHECK(r.Available() == before - got);
        }
    }
}

// Pushes of the given sizes in turn, pops of others in between, then the end.
std::vector<int16_t> Filtered(qz::FilterResampler& r, const std::vector<int16_t>& in, const std::vector<int32_t>& pushes,
                              const std::vector<int32_t>& pops) {
    std::vector<int16_t> out;
    auto pop = [&](int32_t n) {
        const int32_t before = r.Available();
        std::vector<int16_t> buffer(size_t(std::max(n, 0)));
        const int32_t got = r.Pop(buffer.empty() ? nullptr : buffer.data(), n);
        QZ_FUZZ_CHECK(got >= 0 && got <= std::max(n, 0) && got <= before && r.Available() == before - got);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    };
    size_t at = 0;
    for (size_t i = 0; at < in.size(); ++i) {
        const size_t n = std::min(in.size() - at, size_t(pushes[i % pushes.size()]));
        r.Push(in.data() + at, int32_t(n));
        at += n;
        pop(pops[i % pops.size()]);
    }
    r.Flush();
    while (r.Available() > 0) pop(r.Available());
    return out;
}

void FuzzFilter(FuzzedDataProvider& fdp) {
    // Mostly the usual rates: odd pairs need the large interpolated table, slow to design.
    auto rate = [&] {
        return fdp.ConsumeIntegralInRange(0, 3) != 0
                   ? fdp.PickValueInArray<int32_t>({8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 384000})
                   : fdp.ConsumeIntegralInRange(1, 384000);
    };
    const int32_t from = rate();
    const int32_t to = rate();
    const int32_t inChannels = fdp.ConsumeIntegralInRange(1, 2), outChannels = fdp.ConsumeIntegralInRange(1, 2);
    if (!qz::FilterResampler::Handles(inChannels, outChannels, from, to) || !RatioBounded(from, to)) return;
    std::vector<int32_t> pushes(fdp.ConsumeIntegralInRange<size_t>(1, 8)), pops(fdp.ConsumeIntegralInRange<size_t>(1, 8));
    for (auto& p : pushes) p = fdp.ConsumeIntegralInRange(1, 700);
    for (auto& p : pops) p = fdp.ConsumeIntegralInRange(-2, 3000);
    std::vector<int16_t> in(fdp.ConsumeIntegralInRange<size_t>(0, 4096));
    for (auto& s : in) s = fdp.ConsumeIntegral<int16_t>();
    // One converter for both: after the end of a stream the next starts afresh.
    qz::FilterResampler r(inChannels, outChannels, from, to);
    const std::vector<int16_t> reference = Filtered(r, in, {int32_t(std::max<size_t>(in.size(), 1))}, {0});
    QZ_FUZZ_CHECK(Filtered(r, in, pushes, pops) == reference);
    const int64_t frames = int64_t(in.size()) / inChannels;
    QZ_FUZZ_CHECK(int64_t(reference.size()) == (frames * to + from - 1) / from * outChannels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    switch (fdp.ConsumeIntegralInRange(0, 2)) {
        case 0: FuzzProcess(fdp); break;
        case 1: FuzzResampler(fdp); break;
        default: FuzzFilter(fdp);
    }
    return 0;
}
