// AudioProcess: forwarding, the read loop through the converter, and volume.
#include "audio/audio_process.h"

#include <algorithm>
#include <limits>

#include "audio/audio_resampler.h"
#include "audio/volume_kernels.h"

namespace qz {

namespace {

inline bool FastVolume(int32_t volume) { return volume >= -kFastVolumeLimit && volume <= kFastVolumeLimit; }

// The vector rows for the volumes they are exact for, the C rows for any other.
const VolumeKernels& VolumeRows(int32_t volume) {
    return FastVolume(volume) ? VolumeKernelFamily().Active() : kVolumeKernels_C;
}

// A decoder's count is trusted only within what was asked for.
inline int32_t ClampCount(int32_t got, int32_t count) { return std::clamp(got, int32_t(0), count); }

// rate x channels x bits / 8; a result outside 32 bits is stored saturated.
int32_t BytesPerSecond(int32_t rate, int32_t channels, int32_t bits) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    const int64_t rc = int64_t(rate) * channels;
    if (bits != 0 && rc != 0) {
        const bool negative = (rc < 0) != (bits < 0);
        // rc * bits would leave 64 bits: the quotient is far outside 32 anyway.
        if ((rc < 0 ? -rc : rc) > std::numeric_limits<int64_t>::max() / (bits < 0 ? -int64_t(bits) : bits))
            return negative ? int32_t(kMin) : int32_t(kMax);
    }
    return int32_t(std::clamp((rc * bits) / 8, kMin, kMax));
}

}  // namespace

void ScaleVolume16(int16_t* samples, int32_t count, int32_t volume) {
    if (volume != 100) VolumeRows(volume).scale16(samples, count, volume);
}

void ScaleVolume8(int8_t* samples, int32_t count, int32_t volume) {
    if (volume != 100) VolumeRows(volume).scale8(samples, count, volume);
}

AudioProcess::AudioProcess(AudioDecoder* decoder, int32_t rate, int32_t channels, int32_t bits)
    : decoder_(decoder) {
    if (rate == 0) return;
    format_ = std::make_unique<AudioFormat>();
    format_->sampleRate = rate;
    format_->channels = channels;
    format_->bitsPerSample = bits;
    format_->bytesPerSecond = BytesPerSecond(rate, channels, bits);
    // A decoder without a format is taken as one of rate 0 and the asked
    // channel count, which the converter passes through unchanged.
    AudioFormat source{};
    source.channels = channels;
    if (const AudioFormat* d = decoder_->GetFormat()) source = *d;
    format_->decoderDefined1 = source.decoderDefined1;
    format_->decoderDefined2 = source.decoderDefined2;
    resampler_ = std::make_unique<AudioResampler>(source.channels, channels, source.sampleRate, rate,
                                                  AudioResampler::kDefaultCapacity);
}

AudioProcess::~AudioProcess() = default;

int32_t AudioProcess::Slot1(void* arg) { return decoder_->Slot1(arg); }

int32_t AudioProcess::Slot2(int32_t, int32_t, int32_t) { return 1; }

int32_t AudioProcess::Slot3(double value) { return decoder_->Slot3(value); }

int32_t AudioProcess::Slot5(void* arg) { return decoder_->Slot5(arg); }

AudioFormat* AudioProcess::GetFormat() { return format_ ? format_.get() : decoder_->GetFormat(); }

int32_t AudioProcess::ReadSamples(void* buffer, int32_t count) {
    // Nothing asked, nothing read.
    if (count <= 0) return 0;
    int32_t n = 0;
    if (!resampler_) {
        n = ClampCount(decoder_->ReadSamples(buffer, count), count);
    } else {
        // The converter's samples are 16-bit: a buffer of count 8-bit samples
        // holds only count / 2 of them.
        const int32_t room = format_->bitsPerSample == 8 ? count / 2 : count;
        int16_t* samples = static_cast<int16_t*>(buffer);
        if (room > 0) {
            while (resampler_->Available() < room) {
                const int32_t got = ClampCount(decoder_->ReadSamples(buffer, room), room);
                const int32_t fill = resampler_->Available();
                const double position = resampler_->fractionalPosition();
                resampler_->Push(samples, got);
                if (got < room) break;
                // A read that changes nothing (one sample of a stereo source
                // downmixed to none) would be repeated for ever.
                if (resampler_->Available() == fill && resampler_->fractionalPosition() == position) break;
            }
            n = resampler_->Pop(samples, room);
        }
    }
    if (volume != 100) {
        // Without a format the sample width is unknown: the volume is skipped.
        const AudioFormat* f = GetFormat();
        if (f && f->bitsPerSample == 8)
            ScaleVolume8(static_cast<int8_t*>(buffer), count, volume);
        else if (f)
            ScaleVolume16(static_cast<int16_t*>(buffer), count, volume);
    }
    return n;
}

}  // namespace qz
