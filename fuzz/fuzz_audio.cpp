// The audio process: decoder formats of any value, target rates and channel
// counts (0, 1, 2 and others), volumes, read sizes, and decoders that deliver
// less than asked or report more than they wrote. Also the converter alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "QZ_DataProcess.h"
#include "audio/audio_process.h"
#include "audio/audio_resampler.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    if (fdp.ConsumeBool())
        FuzzProcess(fdp);
    else
        FuzzResampler(fdp);
    return 0;
}
