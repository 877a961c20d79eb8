// SPDX-License-Identifier: BSD-2-Clause
// A host with a decoder of its own: one second of a 1 kHz tone, 44100 Hz
// mono 16-bit, read through a process that converts to 48000 Hz stereo at
// half volume. Prints the sample counts and peaks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QZ_DataProcess.h"

namespace {

// Pulls a generated tone through an audio process and compares what went in with what came out.
// main wraps the decoder, sets the volume, then reads until a call returns no samples; the process
// fetches its input from the decoder's ReadSamples. The decoder keeps its position between calls,
// so it is good for a single pass. It must outlive the process that wraps it.
constexpr double kPi = 3.14159265358979323846;

class ToneDecoder : public AudioDecoder {
public:
    ToneDecoder() {
        format_.sampleRate = 44100;
        format_.channels = 1;
        format_.bitsPerSample = 16;
        format_.bytesPerSecond = 44100 * 2;
    }

    int32_t Slot1(void*) override { return 0; }
    int32_t Slot2(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Slot3(double) override { return 0; }
    // count is in samples, not bytes. The last read may come back short, and later ones return 0,
    // which marks the end of the stream.
    int32_t ReadSamples(void* buffer, int32_t count) override {
        int16_t* out = static_cast<int16_t*>(buffer);
        int32_t n = 0;
        for (; n < count && produced_ < format_.sampleRate; ++n, ++produced_) {
            // Time comes from the running total rather than n, so the wave continues without a
            // jump from one read to the next.
            const double t = double(produced_) / format_.sampleRate;
            // An amplitude of 10000 stays well inside the 16-bit range.
            out[n] = int16_t(std::lround(10000.0 * std::sin(2.0 * kPi * 1000.0 * t)));
            peak_ = std::max(peak_, int(std::abs(out[n])));
        }
        return n;
    }
    int32_t Slot5(void*) override { return 0; }
    AudioFormat* GetFormat() override { return &format_; }

    int produced() const { return produced_; }
    int peak() const { return peak_; }

private:
    AudioFormat format_{};
    int produced_ = 0;
    int peak_ = 0;
};

}  // namespace

int main() {
    ToneDecoder decoder;
    AudioDecoder* audio = PCCreateAudioProcess(&decoder, 48000, 2, 16);
    if (audio == nullptr) return 1;
    PCSetVolum(audio, 50);

    const AudioFormat* format = audio->GetFormat();
    std::printf("format: %d Hz, %d channels, %d bits, %d bytes/s\n", int(format->sampleRate),
                int(format->channels), int(format->bitsPerSample), int(format->bytesPerSecond));

    // The element type matches the 16 bits requested above, and the size passed to ReadSamples is
    // the element count. With two channels, 4096 samples are 2048 moments in time.
    std::vector<int16_t> buffer(4096);
    long delivered = 0;
    int peak = 0;
    for (int32_t n; (n = audio->ReadSamples(buffer.data(), int32_t(buffer.size()))) > 0;) {
        delivered += n;
        for (int32_t i = 0; i < n; ++i) peak = std::max(peak, int(std::abs(buffer[i])));
    }
    // Read only after the loop has drained the process, when the decoder's totals are final.
    std::printf("decoded: %d samples, peak %d\n", decoder.produced(), decoder.peak());
    std::printf("delivered: %ld samples, peak %d\n", delivered, peak);

    PCDestroyAudioProcess(audio);
    return 0;
}
