// SPDX-License-Identifier: BSD-2-Clause
#include "media/ffmpeg_audio.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "media/ffmpeg_util.h"

namespace qzproc {

// Decodes one audio stream of a file into interleaved 16-bit samples and hands them out in
// whatever amounts the caller asks for. The constructor opens the demuxer, decoder and converter;
// ReadSamples then drains pending_ and calls DecodeMore to refill it one frame at a time. A
// decoding failure sets both error_ and ended, so reading stops just as it does at the end of the
// stream, and ok() tells the two apart. Slot3 restarts decoding at another time by discarding
// everything buffered.
struct FfmpegAudioDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    SwrContext* swr = nullptr;
    int stream = -1;
    bool flushing = false;
    bool ended = false;

    // Each of these calls accepts a pointer that is still null, so an Impl abandoned halfway
    // through opening is released the same way.
    ~Impl() {
        swr_free(&swr);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// The Impl stays local until every step has succeeded. An early return destroys it and leaves
// impl_ null, which the other methods test.
FfmpegAudioDecoder::FfmpegAudioDecoder(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    error_ = OpenBestStream(path, AVMEDIA_TYPE_AUDIO, "audio", 0, &impl->format, &impl->codec, &impl->stream);
    if (!error_.empty()) return;
    const int channels = impl->codec->ch_layout.nb_channels;
    if (impl->codec->sample_rate <= 0 || channels <= 0) {
        error_ = "'" + path + "' has no sample rate or channel count";
        return;
    }
    // Only the sample format changes; rate and channels stay the source's.
    const int rc = swr_alloc_set_opts2(&impl->swr, &impl->codec->ch_layout, AV_SAMPLE_FMT_S16,
                                       impl->codec->sample_rate, &impl->codec->ch_layout, impl->codec->sample_fmt,
                                       impl->codec->sample_rate, 0, nullptr);
    if (rc < 0 || swr_init(impl->swr) < 0) {
        error_ = "cannot convert the audio of '" + path + "' to 16-bit samples";
        return;
    }
    impl->packet = av_packet_alloc();
    impl->decoded = av_frame_alloc();
    format_.sampleRate = impl->codec->sample_rate;
    format_.channels = channels;
    format_.bitsPerSample = 16;
    // Two bytes per sample: 48000 Hz stereo gives 48000 * 2 * 2 = 192000.
    format_.bytesPerSecond = impl->codec->sample_rate * channels * 2;
    // Seconds; an unknown duration is not positive in FFmpeg and becomes 0.
    format_.decoderDefined1 = impl->format->duration > 0 ? impl->format->duration / double(AV_TIME_BASE) : 0;
    impl_ = std::move(impl);
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
FfmpegAudioDecoder::~FfmpegAudioDecoder() = default;

int32_t FfmpegAudioDecoder::Slot1(void* arg) {
    if (arg == nullptr || impl_ == nullptr) return 0;
    auto* info = static_cast<AudioStreamInfo*>(arg);
    AVStream* st = impl_->format->streams[impl_->stream];
    info->duration = format_.decoderDefined1;
    // Derived from the duration, not counted: 2.5 s at 44100 Hz gives 110250.
    info->sampleFrames = int64_t(info->duration * format_.sampleRate);
    info->codec = avcodec_get_name(st->codecpar->codec_id);
    info->container = impl_->format->iformat->name;
    const char* name = av_get_sample_fmt_name(impl_->codec->sample_fmt);
    info->sampleFormat = name ? name : "unknown";
    return 1;
}

int32_t FfmpegAudioDecoder::Slot3(double seconds) {
    if (!ok()) return 0;
    // Stream -1 makes the timestamp count in AV_TIME_BASE units. The seek aims at or before the
    // requested time, and nothing trims the samples in between.
    if (av_seek_frame(impl_->format, -1, int64_t(seconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD) < 0) return 0;
    // Also takes the decoder out of draining, so it accepts packets again after the end was
    // reached.
    avcodec_flush_buffers(impl_->codec);
    impl_->flushing = impl_->ended = false;
    pending_.clear();
    pendingPos_ = 0;
    return 1;
}

int32_t FfmpegAudioDecoder::Slot5(void*) {
    // ended is set only when DecodeMore finds no more, so reading exactly the last sample still
    // gives 0 until another read is tried.
    return (impl_ == nullptr || impl_->ended) && pendingPos_ >= pending_.size() ? 1 : 0;
}

// count is in single 16-bit values, not frames or bytes: 1000 values of stereo are 500 frames. A
// shorter result means the end or an error.
int32_t FfmpegAudioDecoder::ReadSamples(void* buffer, int32_t count) {
    if (buffer == nullptr || count <= 0) return 0;
    auto* out = static_cast<int16_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        if (pendingPos_ >= pending_.size()) {
            pending_.clear();
            pendingPos_ = 0;
            if (!ok() || impl_->ended || !DecodeMore()) break;
            continue;
        }
        const size_t n = std::min(size_t(count - done), pending_.size() - pendingPos_);
        std::memcpy(out + done, pending_.data() + pendingPos_, n * sizeof(int16_t));
        pendingPos_ += n;
        done += int32_t(n);
    }
    return done;
}

// Decodes one more frame of samples into pending_; false at the end or on an error.
bool FfmpegAudioDecoder::DecodeMore() {
    Impl& d = *impl_;
    for (;;) {
        int rc = avcodec_receive_frame(d.codec, d.decoded);
        if (rc == 0) {
            const int channels = format_.channels;
            // An upper bound that includes samples held in the converter; the buffer is cut to the
            // real count after conversion.
            const int frames = swr_get_out_samples(d.swr, d.decoded->nb_samples);
            pending_.resize(size_t(frames) * channels);
            uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(pending_.data())};
            const int got = swr_convert(d.swr, outPlanes, frames, const_cast<const uint8_t**>(d.decoded->extended_data),
                                        d.decoded->nb_samples);
            av_frame_unref(d.decoded);
            if (got < 0) {
                error_ = "audio conversion failed: " + AvError(got);
                d.ended = true;
                return false;
            }
            pending_.resize(size_t(got) * channels);
            if (got > 0) return true;
            continue;
        }
        // While flushing there is no input left to feed, so EAGAIN also counts as the end.
        if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && d.flushing)) {
            d.ended = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            error_ = "audio decoding failed: " + AvError(rc);
            d.ended = true;
            return false;
        }
        // The decoder wants input. One packet is read per pass, possibly from another stream and
        // dropped; at the end of the file this starts the flush and the loop collects the
        // remaining frames.
        if (!FeedDecoder(d.format, d.codec, d.packet, d.stream, &d.flushing, "audio", &error_)) {
            d.ended = true;
            return false;
        }
    }
}

}  // namespace qzproc
