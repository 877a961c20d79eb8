// SPDX-License-Identifier: BSD-2-Clause
// AudioProcess: forwarding, the read loop through the converter, and volume.
#include "audio/audio_process.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "audio/audio_resampler.h"
#include "audio/filter_resampler.h"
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
    sourceChannels_ = source.channels;
    sourceRate_ = source.sampleRate;
    targetChannels_ = channels;
    targetRate_ = rate;
    // Only a mono source, or one passed through unchanged (as the converter
    // decides it), has no pairs that a push could split.
    const bool passThrough = source.channels == channels &&
                             (source.sampleRate <= 0 || rate <= 0 || source.sampleRate == rate);
    frame_ = source.channels == 1 || passThrough ? 1 : 2;
}

AudioProcess::~AudioProcess() = default;

int32_t AudioProcess::Slot1(void* arg) { return decoder_->Slot1(arg); }

int32_t AudioProcess::Slot2(int32_t, int32_t, int32_t) { return 1; }

int32_t AudioProcess::Slot3(double value) { return decoder_->Slot3(value); }

int32_t AudioProcess::Slot5(void* arg) { return decoder_->Slot5(arg); }

AudioFormat* AudioProcess::GetFormat() { return format_ ? format_.get() : decoder_->GetFormat(); }

// Only whole source frames reach the converter: a split frame's lone sample waits here for the next push.
void AudioProcess::FillConverter(int16_t* samples, int32_t room) {
    while (resampler_->Available() < room) {
        const int32_t fill = resampler_->Available();
        const double position = resampler_->fractionalPosition();
        const int32_t heldBefore = held_;
        int32_t ask = 0, got = 0;
        if (room < frame_) {
            // A buffer below one frame: the frame is gathered one sample at a time.
            ask = 1;
            got = ClampCount(decoder_->ReadSamples(samples, ask), ask);
            if (got == 1 && held_ == 0) {
                heldSample_ = samples[0];
                held_ = 1;
            } else if (got == 1) {
                const int16_t pair[2] = {heldSample_, samples[0]};
                held_ = 0;
                resampler_->Push(pair, 2);
            }
        } else {
            ask = room - room % frame_ - held_;
            if (held_ != 0) samples[0] = heldSample_;
            got = ClampCount(decoder_->ReadSamples(samples + held_, ask), ask);
            const int32_t have = held_ + got;
            const int32_t whole = have - have % frame_;
            held_ = have - whole;
            if (held_ != 0) heldSample_ = samples[whole];
            resampler_->Push(samples, whole);
        }
        if (got < ask) break;
        // A read that changes nothing would be repeated for ever.
        if (resampler_->Available() == fill && resampler_->fractionalPosition() == position && held_ == heldBefore)
            break;
    }
}

void AudioProcess::SetQuality(AudioQuality quality) {
    quality_ = quality;
    if (!resampler_) return;
    const bool high = quality == AudioQuality::kHigh &&
                      FilterResampler::Handles(sourceChannels_, targetChannels_, sourceRate_, targetRate_);
    if (high == (filter_ != nullptr)) return;
    std::vector<int16_t> waiting;
    if (high) {
        auto filter = std::make_unique<FilterResampler>(sourceChannels_, targetChannels_, sourceRate_, targetRate_);
        waiting.resize(size_t(resampler_->Available()));
        resampler_->Pop(waiting.data(), int32_t(waiting.size()));
        filter->Queue(waiting.data(), int32_t(waiting.size()));
        filter_ = std::move(filter);
    } else {
        // What the filter still holds back comes out first, as at an end of stream.
        filter_->Flush();
        waiting.resize(size_t(filter_->Available()));
        filter_->Pop(waiting.data(), int32_t(waiting.size()));
        filter_.reset();
        resampler_->Queue(waiting.data(), int32_t(waiting.size()));
    }
}

// The filter reads only about what the host asked for (the ratio may be
// large); a decoder that delivers nothing ends the stream, and the filter's
// tail comes out. A short read ends the call, even with nothing to give: the
// plugins hand over one piece at a time, and asking again would find it empty
// and end the stream mid-way; hosts read on until their decoder's end.
void AudioProcess::FillFilter(int16_t* samples, int32_t room) {
    while (filter_->Available() < room) {
        const int32_t ask = filter_->SourceSamplesFor(room - filter_->Available(), room);
        const int32_t got = ClampCount(decoder_->ReadSamples(samples, ask), ask);
        if (got == 0) {
            filter_->Flush();
            break;
        }
        filter_->Push(samples, got);
        if (got < ask) break;
    }
}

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
        if (room > 0 && filter_) {
            FillFilter(samples, room);
            n = filter_->Pop(samples, room);
        } else if (room > 0) {
            FillConverter(samples, room);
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
