// SPDX-License-Identifier: BSD-2-Clause
#include "media/video_job.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "media/ffmpeg_audio.h"
#include "media/ffmpeg_video.h"
#include "media/ffmpeg_util.h"
#include "media/open_video.h"
#include "media/output_file.h"
#include "media/picture.h"
#include "media/wav.h"
#include "media/watermark_file.h"
#include "media/y4m.h"

namespace qzproc {

namespace {

using Clock = std::chrono::steady_clock;
// Runs one video job from input to finished output: a frame is decoded, handed to the host
// process, and written as Y4M, as raw planes, or through an FFmpeg encoder and muxer; with no
// output named, frames are only decoded and shown to the callbacks. RunVideoJob drives the loop,
// while Muxer owns the container side and lets the audio follow the video up to the time of the
// frame just encoded, so the two interleave. Muxer needs Open, then Encode per frame, one flushing
// Encode and Finish, before the output is committed. Errors travel as strings, empty meaning
// success.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Only the path is folded, so suffix must already be in lower case. The folding is plain ASCII and
// ignores the locale: "CLIP.Y4M" ends with ".y4m", and a path shorter than the suffix does not
// match.
bool EndsWithLower(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Lets a unique_ptr hand an audio process back to the library that created it, instead of calling
// delete on it.
struct AudioDeleter {
    void operator()(AudioDecoder* p) const { PCDestroyAudioProcess(p); }
};

// The tags of a colorimetry (qzhost::ColorimetryCode) on an encoder: matrix,
// range, and the primaries and transfer that go with the matrix.
void SetColorTags(AVCodecContext* c, int colorimetry) {
    const int matrix = qzhost::ColorimetryMatrix(colorimetry);
    c->color_range = qzhost::ColorimetryRange(colorimetry) == QZX_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (matrix == QZX_MATRIX_BT709) {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
    } else if (matrix == QZX_MATRIX_BT2020) {
        c->colorspace = AVCOL_SPC_BT2020_NCL;
        c->color_primaries = AVCOL_PRI_BT2020;
        c->color_trc = AVCOL_TRC_BT2020_10;
    } else {
        // A matrix that is neither BT.709 nor BT.2020 ends up here and is tagged as the BT.601
        // family.
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
    }
}

// The container side of a job: the video encoder, the audio copied or
// converted, and the muxer writing the temporary file.
class Muxer {
public:
    // Also runs after Open has failed halfway, so many of these may still be null; FFmpeg's free
    // functions accept that.
    ~Muxer() {
        sws_freeContext(sws_);
        swr_free(&swr_);
        av_audio_fifo_free(fifo_);
        av_frame_free(&frame_);
        av_frame_free(&encFrame_);
        av_frame_free(&aframe_);
        av_packet_free(&packet_);
        av_packet_free(&held_);
        avcodec_free_context(&venc_);
        avcodec_free_context(&aenc_);
        // The process was created on top of the decoder and goes before it.
        process_.reset();
        decoder_.reset();
        avformat_close_input(&ain_);
        // After a successful Finish pb is already null, so this closes the file only for a job
        // that was given up.
        if (oc_ != nullptr && oc_->pb != nullptr && !(oc_->oformat->flags & AVFMT_NOFILE)) avio_closep(&oc_->pb);
        avformat_free_context(oc_);
    }

    // Sets up the streams and writes the header; "" or the error.
    std::string Open(const VideoJob& job, const std::string& temp, const AVOutputFormat* format, int w, int h,
                     AVRational rate, AVRational sar, int colorimetry, std::string* encoderName,
                     const std::function<void(const std::string&)>& warn) {
        const std::string& path = job.output;
        // The format is passed in by the caller, who chose it from the output's own name; temp
        // serves only as the place to write, and the messages keep naming path.
        int rc = avformat_alloc_output_context2(&oc_, format, nullptr, temp.c_str());
        if (rc < 0 || oc_ == nullptr) return "cannot write '" + path + "': " + AvError(rc < 0 ? rc : AVERROR(ENOMEM));
        const AVCodec* encoder = nullptr;
        if (!job.codec.empty()) {
            // A name can also belong to an audio or subtitle encoder, hence the check of the type.
            encoder = avcodec_find_encoder_by_name(job.codec.c_str());
            if (encoder == nullptr || encoder->type != AVMEDIA_TYPE_VIDEO)
                return "unknown video encoder '" + job.codec + "'";
        } else {
            if (format->video_codec == AV_CODEC_ID_NONE)
                return "cannot write '" + path + "': the " + format->name + " format holds no video";
            encoder = avcodec_find_encoder(format->video_codec);
            if (encoder == nullptr)
                return std::string("cannot write '") + path + "': no encoder for " +
                       avcodec_get_name(format->video_codec) + ", the " + format->name + " format's video";
        }
        *encoderName = encoder->name;
        packet_ = av_packet_alloc();
        held_ = av_packet_alloc();
        venc_ = avcodec_alloc_context3(encoder);
        if (packet_ == nullptr || held_ == nullptr || venc_ == nullptr) return "out of memory";
        venc_->width = w;
        venc_->height = h;
        // One tick is one frame: a rate of 30000/1001 gives a time base of 1001/30000, and
        // timestamps then count frames. The rate must be positive, which the caller sees to.
        venc_->time_base = av_inv_q(rate);
        venc_->framerate = rate;
        venc_->sample_aspect_ratio = sar;
        // The encoder's own pixel format when it takes no 4:2:0 (PNG, for one): converted on the way.
        venc_->pix_fmt = AV_PIX_FMT_YUV420P;
        // A null list means the encoder does not say what it takes, and 4:2:0 stays. Otherwise the
        // list is searched for it, and the first entry is the fallback.
        if (encoder->pix_fmts != nullptr) {
            bool takes420 = false;
            for (const AVPixelFormat* p = encoder->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) takes420 |= *p == AV_PIX_FMT_YUV420P;
            if (!takes420) venc_->pix_fmt = encoder->pix_fmts[0];
        }
        // The pictures' colorimetry, tagged so that players read the colours as they were processed
        // (an RGB encoder gets RGB, converted with that matrix below).
        const AVPixFmtDescriptor* encDesc = av_pix_fmt_desc_get(venc_->pix_fmt);
        const bool rgb = encDesc != nullptr && (encDesc->flags & AV_PIX_FMT_FLAG_RGB);
        if (!rgb) SetColorTags(venc_, colorimetry);
        // Bit-exact output: the same frames give the same file.
        venc_->flags |= AV_CODEC_FLAG_BITEXACT;
        // Formats with this flag keep the codec's headers in the file header instead of in the
        // packets. The encoder has to know before it is opened.
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(venc_, encoder, nullptr)) < 0)
            return std::string("cannot open the video encoder ") + encoder->name + " for a " + std::to_string(w) +
                   "x" + std::to_string(h) + " output: " + AvError(rc);
        vst_ = avformat_new_stream(oc_, nullptr);
        if (vst_ == nullptr) return "out of memory";
        vst_->time_base = venc_->time_base;
        vst_->sample_aspect_ratio = sar;
        // Copied after avcodec_open2, because opening the encoder is what fills in its extradata,
        // which the container header needs.
        avcodec_parameters_from_context(vst_->codecpar, venc_);
        frame_ = av_frame_alloc();
        if (frame_ == nullptr) return "out of memory";
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = w;
        frame_->height = h;
        // The alignment is left to FFmpeg, so a row may be longer than the width. Whoever fills
        // the frame must step by linesize.
        if (av_frame_get_buffer(frame_, 0) < 0) return "out of memory";
        if (venc_->pix_fmt != AV_PIX_FMT_YUV420P) {
            encFrame_ = av_frame_alloc();
            if (encFrame_ == nullptr) return "out of memory";
            encFrame_->format = venc_->pix_fmt;
            encFrame_->width = w;
            encFrame_->height = h;
            if (av_frame_get_buffer(encFrame_, 0) < 0) return "out of memory";
            // Both sides have the same size, so the picture is not resized; the scaler changes the
            // pixel format, which may include resampling the chroma.
            sws_ = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, venc_->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND,
                                  nullptr, nullptr, nullptr);
            if (sws_ == nullptr) return std::string("cannot convert yuv420p for the encoder ") + encoder->name;
            if (rgb) {
                const int matrix = qzhost::ColorimetryMatrix(colorimetry);
                const int* table = sws_getCoefficients(matrix == QZX_MATRIX_BT709    ? SWS_CS_ITU709
                                                       : matrix == QZX_MATRIX_BT2020 ? SWS_CS_BT2020
                                                                                     : SWS_CS_ITU601);
                const int full = qzhost::ColorimetryRange(colorimetry) == QZX_RANGE_FULL ? 1 : 0;
                // The source range follows the pictures and the RGB side is full range. Brightness
                // 0 with contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point,
                // leaves the colours otherwise alone.
                sws_setColorspaceDetails(sws_, table, full, table, 1, 0, 1 << 16, 1 << 16);
            }
        }
        // The audio stream has to exist before the header is written, since the header describes
        // the streams. An input without audio returns "" here and adds no stream.
        const std::string audio = job.convertAudio ? OpenConvertedAudio(job, warn) : OpenCopiedAudio(job, warn);
        if (!audio.empty()) return audio;
        // Formats flagged AVFMT_NOFILE do their own file handling and get no pb from here.
        if (!(oc_->oformat->flags & AVFMT_NOFILE) && (rc = avio_open(&oc_->pb, temp.c_str(), AVIO_FLAG_WRITE)) < 0)
            return "cannot write '" + path + "': " + AvError(rc);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "fflags", "+bitexact", 0);
        // The muxer may replace the streams' time bases during this call. That is why packets are
        // rescaled from the encoder's time base to the stream's before they are written.
        rc = avformat_write_header(oc_, &options);
        av_dict_free(&options);
        if (rc < 0) return "cannot write '" + path + "': " + AvError(rc);
        return std::string();
    }

    // The video frame to fill before Encode.
    AVFrame* frame() { return frame_; }
    // The encoder may still hold a reference to the last frame's buffer. When it does, this gives
    // frame_ a buffer of its own, so the next picture does not overwrite one still being encoded.
    // Call it before reading the data pointers, which can change here.
    bool FrameWritable() { return av_frame_make_writable(frame_) >= 0; }

    // Encodes frame_ at seconds (nothing: drains the encoder), then writes
    // the audio up to that time. "" or the error.
    std::string Encode(bool flush, double seconds) {
        // Left null on a flush, which tells the encoder that no more frames will come. A flush is
        // therefore the last call.
        AVFrame* in = nullptr;
        if (!flush) {
            // Timestamps on the stream's rate, never going back: the muxers refuse that.
            int64_t pts = std::llround(seconds / av_q2d(venc_->time_base));
            // At 25 frames a second, frames at 0.04 s and 0.05 s both round to 1; the second is
            // moved on to 2. The starting value of lastPts_ lets the first frame keep its own
            // time.
            if (pts <= lastPts_) pts = lastPts_ + 1;
            lastPts_ = pts;
            in = frame_;
            if (encFrame_ != nullptr) {
                // The converted frame is sent to the encoder too, so its buffer may be shared just
                // like that of frame_.
                if (av_frame_make_writable(encFrame_) < 0) return "out of memory";
                sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, encFrame_->data,
                          encFrame_->linesize);
                in = encFrame_;
            }
            in->pts = pts;
        }
        int rc = avcodec_send_frame(venc_, in);
        if (rc < 0) return "video encoding failed: " + AvError(rc);
        // One frame in can give no packet or several, as encoders delay and reorder. The loop ends
        // with EAGAIN when more input is wanted, or with EOF once drained; another code is a
        // failure.
        while ((rc = avcodec_receive_packet(venc_, packet_)) == 0) {
            // One frame long at the stream's rate: a last frame without a duration falls out of an MP4's edit list.
            if (packet_->duration <= 0) packet_->duration = 1;
            // Comes after the duration is set, because this converts the duration along with the
            // timestamps: one frame at 25 per second becomes 40 in a time base of 1/1000.
            av_packet_rescale_ts(packet_, venc_->time_base, vst_->time_base);
            packet_->stream_index = vst_->index;
            // The muxer takes over the packet's reference and leaves packet_ blank for the next
            // round.
            if ((rc = av_interleaved_write_frame(oc_, packet_)) < 0) return "writing the output failed: " + AvError(rc);
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return "video encoding failed: " + AvError(rc);
        // Infinity on the flush lets the audio run to its own end, past the last picture if it is
        // longer.
        return Audio(flush ? INFINITY : seconds);
    }

    // Writes the trailer, so the encoders must have been drained first by Encode with flush set.
    std::string Finish() {
        const int rc = av_write_trailer(oc_);
        if (rc < 0) return "writing the output failed: " + AvError(rc);
        if (oc_->pb != nullptr && !(oc_->oformat->flags & AVFMT_NOFILE)) {
            // Closing writes out what is still buffered, so a full disk may show up only here; its
            // result counts as much as that of a write. It also nulls pb, which keeps the
            // destructor from closing twice.
            const int closed = avio_closep(&oc_->pb);
            if (closed < 0) return "writing the output failed: " + AvError(closed);
        }
        return std::string();
    }

private:
    // Opens the input a second time with a context of its own, so that reading audio does not move
    // the video's reading position. On success aIn_ is set, and Audio then takes the copying path.
    std::string OpenCopiedAudio(const VideoJob& job, const std::function<void(const std::string&)>& warn) {
        // Standard input cannot be opened a second time, and Y4M carries no sound. Both give an
        // output without audio, not an error.
        if (job.input == "-" || IsY4mFile(job.input)) return std::string();
        if (avformat_open_input(&ain_, job.input.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(ain_, nullptr) < 0)
            return std::string();  // the video side has said all there is to say about the input
        aIn_ = av_find_best_stream(ain_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (aIn_ < 0) return std::string();
        const AVStream* in = ain_->streams[aIn_];
        // The answer is 1 for yes, 0 for no and negative when the format cannot tell. Only a clear
        // no drops the audio; in the doubtful case the copy is tried.
        const int fits = avformat_query_codec(oc_->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL);
        if (fits == 0) {
            if (warn)
                warn(std::string("the audio (") + avcodec_get_name(in->codecpar->codec_id) + ") is left out: the " +
                     oc_->oformat->name + " format cannot hold it unconverted");
            // Back to -1, so that Audio treats the job as one without sound.
            aIn_ = -1;
            return std::string();
        }
        ast_ = avformat_new_stream(oc_, nullptr);
        if (ast_ == nullptr) return "out of memory";
        avcodec_parameters_copy(ast_->codecpar, in->codecpar);
        // The tag belongs to the source container and may mean nothing in this one; zero lets the
        // muxer choose its own.
        ast_->codecpar->codec_tag = 0;
        ast_->time_base = in->time_base;
        // The audio keeps its place beside the video, whose times count from the video's first timestamp.
        const int v = av_find_best_stream(ain_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // With both streams in 1/90000 and the video starting at 126000, the offset is 126000, and
        // an audio packet at 127800 comes out at 1800, which is 0.02 s. An unknown start leaves
        // the offset at 0.
        if (v >= 0 && ain_->streams[v]->start_time != AV_NOPTS_VALUE)
            audioOffset_ = av_rescale_q(ain_->streams[v]->start_time, ain_->streams[v]->time_base, in->time_base);
        // Spares the demuxer from returning packets of the other streams, which this context has
        // no use for.
        for (unsigned i = 0; i < ain_->nb_streams; ++i)
            if (int(i) != aIn_) ain_->streams[i]->discard = AVDISCARD_ALL;
        return std::string();
    }

    // Builds the chain from the input's audio decoder through the library's process, a sample
    // format conversion and a FIFO to the audio encoder. Each part takes its rate and channel
    // count from the one before it, so the order of the steps matters.
    std::string OpenConvertedAudio(const VideoJob& job, const std::function<void(const std::string&)>&) {
        if (job.input == "-" || IsY4mFile(job.input)) return std::string();
        decoder_ = std::make_unique<FfmpegAudioDecoder>(job.input);
        if (!decoder_->ok()) {
            // A file without audio has nothing to convert.
            if (decoder_->error().find("has no audio stream") != std::string::npos) {
                // With decoder_ and process_ both null, Audio has nothing to do and the output
                // gets no audio stream.
                decoder_.reset();
                return std::string();
            }
            return decoder_->error();
        }
        const AudioFormat source = *decoder_->GetFormat();
        if (source.channels > 2)
            return "'" + job.input + "' has " + std::to_string(source.channels) +
                   " channels; the library converts mono and stereo only";
        // Zero or less keeps the source's own value, for the rate and for the channels alike.
        const int outRate = job.audio.outputRate > 0 ? job.audio.outputRate : source.sampleRate;
        const int outChannels = job.audio.outputChannels > 0 ? job.audio.outputChannels : source.channels;
        // The same format both sides: no converter, the library only scales the volume.
        const bool convert = outRate != source.sampleRate || outChannels != source.channels;
        process_.reset(PCCreateAudioProcess(decoder_.get(), convert ? outRate : 0, convert ? outChannels : 0, 16));
        if (!process_) return "the library could not create an audio process";
        PCSetVolum(process_.get(), job.audio.volume);
        if (!QZXSetAudioQuality(process_.get(), job.audio.quality)) return "the library could not select the audio quality";
        // Taken from the process itself, not from the request: these two size the read buffer and
        // set the encoder, the FIFO and the clock.
        channels_ = process_->GetFormat()->channels;
        rate_ = process_->GetFormat()->sampleRate;
        // 16-bit PCM where the container holds it, else the container's own audio codec.
        AVCodecID id = AV_CODEC_ID_PCM_S16LE;
        // Here an unsure answer counts as no, unlike in OpenCopiedAudio, because there is another
        // codec to fall back on.
        if (avformat_query_codec(oc_->oformat, id, FF_COMPLIANCE_NORMAL) != 1) id = oc_->oformat->audio_codec;
        const AVCodec* encoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
        if (encoder == nullptr)
            return "cannot write '" + job.output + "': the " + oc_->oformat->name + " format takes no audio encoder here";
        aenc_ = avcodec_alloc_context3(encoder);
        if (aenc_ == nullptr) return "out of memory";
        aenc_->sample_rate = rate_;
        av_channel_layout_default(&aenc_->ch_layout, channels_);
        // One tick is one sample per channel, so audioPts_ can simply add up the samples sent.
        aenc_->time_base = AVRational{1, rate_};
        aenc_->sample_fmt = AV_SAMPLE_FMT_S16;
        if (encoder->sample_fmts != nullptr) {
            bool takes16 = false;
            for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                takes16 |= *f == AV_SAMPLE_FMT_S16;
            if (!takes16) aenc_->sample_fmt = encoder->sample_fmts[0];
        }
        aenc_->flags |= AV_CODEC_FLAG_BITEXACT;
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER) aenc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(aenc_, encoder, nullptr);
        if (rc < 0) return std::string("cannot open the audio encoder ") + encoder->name + ": " + AvError(rc);
        // Rate and layout are the same on both sides, so only the sample format changes, for
        // instance from interleaved 16-bit to planar float. The number of samples stays the same,
        // which ConvertAudio relies on for its output space.
        rc = swr_alloc_set_opts2(&swr_, &aenc_->ch_layout, aenc_->sample_fmt, rate_, &aenc_->ch_layout,
                                 AV_SAMPLE_FMT_S16, rate_, 0, nullptr);
        if (rc < 0 || swr_init(swr_) < 0) return "cannot convert 16-bit samples for the audio encoder";
        // The 4096 is just the initial room; the FIFO grows when more is written.
        fifo_ = av_audio_fifo_alloc(aenc_->sample_fmt, channels_, 4096);
        aframe_ = av_frame_alloc();
        if (fifo_ == nullptr || aframe_ == nullptr) return "out of memory";
        ast_ = avformat_new_stream(oc_, nullptr);
        if (ast_ == nullptr) return "out of memory";
        ast_->time_base = aenc_->time_base;
        avcodec_parameters_from_context(ast_->codecpar, aenc_);
        return std::string();
    }

    // Writes the audio up to until seconds.
    std::string Audio(double until) {
        // At most one of the two is set, as Open calls either OpenCopiedAudio or
        // OpenConvertedAudio.
        if (aIn_ >= 0) return CopyAudio(until);
        if (process_) return ConvertAudio(until);
        return std::string();
    }

    // Writes packets unchanged but for their times, until one lies beyond until. That one stays in
    // held_ for a later call, since a packet once read cannot be put back.
    std::string CopyAudio(double until) {
        const AVRational tb = ain_->streams[aIn_]->time_base;
        while (!audioDone_) {
            if (!haveHeld_) {
                const int rc = av_read_frame(ain_, held_);
                if (rc < 0) {
                    audioDone_ = true;  // a read error ends the copy where the video side judges the file
                    break;
                }
                // Without a decoding time a packet cannot be placed against the video, so it is
                // skipped like a packet of another stream.
                if (held_->stream_index != aIn_ || held_->dts == AV_NOPTS_VALUE) {
                    av_packet_unref(held_);
                    continue;
                }
                haveHeld_ = true;
            }
            const int64_t at = held_->dts - audioOffset_;
            // A packet exactly at until still goes out. The comparison is made in seconds from the
            // video's start, in the input's time base; an infinite until holds nothing back.
            if (std::isfinite(until) && at * av_q2d(tb) > until) break;
            // A missing presentation time must stay the marker it is; subtracting the offset would
            // turn it into a bogus number.
            held_->pts = held_->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : held_->pts - audioOffset_;
            held_->dts = at;
            av_packet_rescale_ts(held_, tb, ast_->time_base);
            held_->stream_index = ast_->index;
            // The byte position refers to the input file and is marked unknown for the output.
            held_->pos = -1;
            // Cleared before the write, because the write takes the packet's reference and held_
            // is then free for the next read.
            haveHeld_ = false;
            const int rc = av_interleaved_write_frame(oc_, held_);
            if (rc < 0) return "writing the output failed: " + AvError(rc);
        }
        return std::string();
    }

    // Reads from the process in blocks, converts them to the encoder's sample format and queues
    // them in the FIFO, from which SendAudio cuts frames. It may run up to one block past until;
    // the next call starts from readFrames_, so nothing is read twice.
    std::string ConvertAudio(double until) {
        std::vector<int16_t> buffer(size_t(kAudioReadFrames) * size_t(channels_));
        // The time reached is the frames read over the rate: 96000 frames at 48000 are 2.0 s. An
        // infinite until leaves audioDone_ as the one way out.
        while (!audioDone_ && (!std::isfinite(until) || double(readFrames_) / rate_ <= until)) {
            // The decoder's own end ends the audio, not a read that converts to nothing;
            // after that end one more read gives the converter's tail.
            const bool ended = decoder_->Slot5(nullptr) == 1;
            // Sizes here are counted in samples over all channels, so 2048 samples of stereo are
            // 1024 frames.
            const int32_t n = process_->ReadSamples(buffer.data(), int32_t(buffer.size()));
            if (!decoder_->error().empty()) return decoder_->error();
            if (n > 0) {
                const int frames = n / channels_;
                readFrames_ += frames;
                emptyReads_ = 0;
                // The library's samples are interleaved and form a single plane, whatever layout
                // the encoder wants on the other side.
                const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(buffer.data())};
                std::vector<uint8_t*> planes(size_t(channels_), nullptr);
                uint8_t** out = nullptr;
                if (av_samples_alloc_array_and_samples(&out, nullptr, channels_, frames, aenc_->sample_fmt, 0) < 0)
                    return "out of memory";
                const int got = swr_convert(swr_, out, frames, in, frames);
                if (got > 0) av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), got);
                // The sample memory is one block held by out[0], and out is the pointer array, so
                // both are freed. This comes before the check of got, so that a failed conversion
                // leaks nothing.
                av_freep(&out[0]);
                av_freep(&out);
                if (got < 0) return "audio conversion failed: " + AvError(got);
            } else if (ended || ++emptyReads_ > 1000) {
                // Reached by an empty read once the decoder had already ended, or by the 1001st
                // empty read in a row, which keeps a process that yields nothing from looping
                // forever.
                audioDone_ = true;
            }
            // audioDone_ also ends the loop, so the encoder is drained a single time.
            const std::string sent = SendAudio(audioDone_);
            if (!sent.empty()) return sent;
        }
        return std::string();
    }

    // Cuts the FIFO into frames of the size the encoder asks for. With a size of 1024 and 2500
    // samples queued, two frames go out and 452 samples wait; if last is set they follow as a
    // short frame, and then the encoder is drained.
    std::string SendAudio(bool last) {
        const bool whole = aenc_->frame_size > 0 && !(aenc_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        const int size = whole ? aenc_->frame_size : 4096;
        while (av_audio_fifo_size(fifo_) >= size || (last && av_audio_fifo_size(fifo_) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo_));
            // Drops this side's reference to the previous buffer, which the encoder may still be
            // using. It resets the fields too, so they are filled in again before the new buffer
            // is requested.
            av_frame_unref(aframe_);
            aframe_->nb_samples = n;
            aframe_->format = aenc_->sample_fmt;
            aframe_->sample_rate = rate_;
            av_channel_layout_copy(&aframe_->ch_layout, &aenc_->ch_layout);
            if (av_frame_get_buffer(aframe_, 0) < 0) return "out of memory";
            av_audio_fifo_read(fifo_, reinterpret_cast<void**>(aframe_->data), n);
            aframe_->pts = audioPts_;
            audioPts_ += n;
            const std::string e = WriteAudio(aframe_);
            if (!e.empty()) return e;
        }
        return last ? WriteAudio(nullptr) : std::string();
    }

    // Sends one frame, or null to drain, and writes whatever packets come out. It shares packet_
    // with Encode, which has finished its own receive loop before the audio gets its turn.
    std::string WriteAudio(AVFrame* f) {
        int rc = avcodec_send_frame(aenc_, f);
        if (rc < 0) return "audio encoding failed: " + AvError(rc);
        while ((rc = avcodec_receive_packet(aenc_, packet_)) == 0) {
            av_packet_rescale_ts(packet_, aenc_->time_base, ast_->time_base);
            packet_->stream_index = ast_->index;
            if ((rc = av_interleaved_write_frame(oc_, packet_)) < 0) return "writing the output failed: " + AvError(rc);
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return "audio encoding failed: " + AvError(rc);
        return std::string();
    }

    AVFormatContext* oc_ = nullptr;
    AVCodecContext* venc_ = nullptr;
    // Owned by oc_ and freed with it, as is ast_.
    AVStream* vst_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* encFrame_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVPacket* packet_ = nullptr;
    // Below any real timestamp, so the first frame is not moved.
    int64_t lastPts_ = INT64_MIN;
    // The audio, copied.
    AVFormatContext* ain_ = nullptr;
    // The audio stream's index in ain_; -1 means that nothing is copied.
    int aIn_ = -1;
    AVStream* ast_ = nullptr;
    AVPacket* held_ = nullptr;  // read and not yet due
    bool haveHeld_ = false;
    // The video's start, counted in the time base of the input's audio stream.
    int64_t audioOffset_ = 0;
    // Used by the copying and the converting path alike; once set, later calls write nothing more.
    bool audioDone_ = false;
    // The audio, converted.
    std::unique_ptr<FfmpegAudioDecoder> decoder_;
    std::unique_ptr<AudioDecoder, AudioDeleter> process_;
    AVCodecContext* aenc_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* aframe_ = nullptr;
    int channels_ = 0, rate_ = 0;
    // Frames read from the process, and frames handed to the encoder. The first runs ahead by what
    // still waits in the FIFO.
    int64_t readFrames_ = 0, audioPts_ = 0;
    int emptyReads_ = 0;
};

// The decoders' own messages name the input; FFmpeg's failures of a packet
// or a read do not, so they are given its name and the place.
std::string NamedInputError(const std::string& input, const std::string& error, int64_t lastIndex) {
    // An empty error means a normal end and stays empty. Otherwise a "decoding failed" after frame
    // 41 of a.mkv becomes "'a.mkv' is damaged after frame 41: ...", and other failures say "ends"
    // in place of "is damaged".
    if (error.empty() || error.find("'" + input + "'") != std::string::npos) return error;
    const std::string where = lastIndex >= 0 ? "after frame " + std::to_string(lastIndex) : "before its first frame";
    const bool damaged = error.find("decoding failed") != std::string::npos;
    return "'" + input + "' " + (damaged ? "is damaged " : "ends ") + where + ": " + error;
}

}  // namespace

std::string OutputKindOf(const std::string& path, std::string* error) {
    // Comes first so that a pipe or device gets Y4M whatever its name ends in: it is written in
    // place, as a plain stream of frames.
    if (path == "-" || EndsWithLower(path, ".y4m") || IsDeviceOrPipe(path)) return "y4m";
    if (EndsWithLower(path, ".yuv")) return "raw";
    // Judged by the name alone; nothing is opened or created yet.
    const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
    if (format == nullptr) {
        *error = "unknown output type '" + path + "' (no FFmpeg format writes that ending; use .y4m, .yuv, .mkv, "
                 ".mp4, ...)";
        return std::string();
    }
    return format->name;
}

// Compares device and inode instead of names, so a symbolic link, a hard link or another spelling
// of the input's path is caught as well. An output that does not exist yet fails the stat and
// passes. Only regular files are refused: input and output may name the same device.
std::string SameFileRefusal(const std::string& input, const std::string& output) {
    if (input == "-" || output == "-") return std::string();
    struct stat a {}, b {};
    if (stat(input.c_str(), &a) != 0 || stat(output.c_str(), &b) != 0) return std::string();
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || !S_ISREG(a.st_mode)) return std::string();
    return "cannot write '" + output + "': it is the input '" + input + "'";
}

VideoJobResult RunVideoJob(const VideoJob& job) {
    VideoJobResult result;
    // Returns the result with the counts and times gathered so far. Leaving the function then
    // destroys the output objects, which removes an uncommitted temporary file.
    auto fail = [&](const std::string& error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    auto warn = [&](const std::string& line) {
        if (job.warn) job.warn(line);
    };
    std::string error;
    std::string kind;
    if (!job.output.empty()) {
        // The output is judged before the input is opened, so a hopeless job stops without
        // decoding anything. An empty output skips these checks and leaves kind empty, which from
        // here on means that nothing is written.
        if (!(error = OutputRefusal(job.output)).empty()) return fail(error);
        if (!(error = SameFileRefusal(job.input, job.output)).empty()) return fail(error);
        kind = OutputKindOf(job.output, &error);
        if (kind.empty()) return fail(error);
    }
    std::unique_ptr<VideoSource> source = OpenVideoSource(job.input, &error);
    if (!source) return fail(error);
    const VideoStreamInfo info = source->Info();
    const int inW = source->GetFormat()->width, inH = source->GetFormat()->height;
    result.inWidth = inW;
    result.inHeight = inH;
    result.rateNum = info.frameRateNum;
    result.rateDen = info.frameRateDen;
    VideoJobStart start{job.video, job.seekSeconds};
    // Under auto the frames are turned as the stream's display matrix says (ffmpeg's autorotation).
    // That is the stream's to say: settings the host settles keep it.
    const auto* ff = dynamic_cast<const FfmpegVideoDecoder*>(source.get());
    // Only the FFmpeg decoder knows a display matrix; frames from another source count as upright.
    const int streamDirection = ff != nullptr ? ff->Direction() : QZX_ORIENTATION_IDENTITY;
    start.video.streamDirection = streamDirection;
    // So is its colorimetry, from the frames' tags (or the guess by size players make).
    start.video.streamColorimetry = source->Colorimetry();
    if (job.opened) job.opened(info, inW, inH, &start);
    // Set again because the callback may have replaced start.video as a whole.
    start.video.streamDirection = streamDirection;
    start.video.streamColorimetry = source->Colorimetry();
    const qzhost::Settings& video = start.video;
    int outW = 0, outH = 0;
    // Worked out after the callback, whose settings can change the size.
    qzhost::OutputSize(video, inW, inH, &outW, &outH);
    result.outWidth = outW;
    result.outHeight = outH;

    qzhost::HostProcess host(warn);
    host.SetWatermarkReader(qzhost::ReadWatermarkFile);
    host.Configure(video);
    // The source and fill aspects place the picture by its shape on screen.
    host.SetPixelAspect(info.sampleAspectNum, info.sampleAspectDen);
    if (start.seekSeconds > 0) source->Slot5(start.seekSeconds, 0);  // a failed seek leaves the input at its start

    // Declared before muxer, so it is destroyed after it: on a failure the muxer closes the file
    // first, and then the temporary file is removed.
    OutputFile out;
    std::unique_ptr<Muxer> muxer;
    std::optional<Y4mWriter> y4m;
    Picture outPicture;
    const AVRational rate{info.frameRateNum, info.frameRateDen};
    if (kind == "y4m" || kind == "raw") {
        if (!out.Open(job.output, &error)) return fail(error);
        y4m.emplace(out.file(), outW, outH, info.frameRateNum, info.frameRateDen, kind == "raw",
                    qzhost::ColorimetryRange(qzhost::AppliedColorimetry(video)) == QZX_RANGE_FULL);
        if (!y4m->ok()) return fail("cannot write '" + job.output + "'");
        // One picture serves for the whole job and is overwritten frame by frame.
        outPicture = Picture(outW, outH);
    } else if (!kind.empty()) {
        // Only a name is reserved, since the muxer opens the file itself.
        if (!out.Reserve(job.output, &error)) return fail(error);
        // Without a target the pixels keep their shape; a target is drawn in square pixels.
        const bool target = video.width > 0 && video.height > 0;
        const AVRational sar = target ? AVRational{1, 1} : AVRational{info.sampleAspectNum, info.sampleAspectDen};
        muxer = std::make_unique<Muxer>();
        // An unknown rate becomes 25/1, because the encoder's time base is the inverse of the rate
        // and cannot come from zero.
        error = muxer->Open(job, out.tempPath(), av_guess_format(nullptr, job.output.c_str(), nullptr), outW, outH,
                            rate.num > 0 && rate.den > 0 ? rate : AVRational{25, 1}, sar,
                            qzhost::AppliedColorimetry(video), &result.encoder, warn);
        if (!error.empty()) return fail(error);
    }

    int64_t total = info.frameCount;
    // A frame count of 0 means unknown. With a limit of 100 the total is 100 when the count is
    // unknown or 250, and 50 when the input has 50.
    if (job.maxFrames > 0 && (total == 0 || job.maxFrames < total)) total = job.maxFrames;
    // Called once with 0 before the first frame, so a job can be cancelled before any decoding.
    if (job.progress && !job.progress(0, total)) {
        result.cancelled = true;
        return fail("cancelled");
    }
    std::string lost;  // with keepGoing: where the input ended early
    int64_t lastIndex = -1;
    // A negative maxFrames sets no limit.
    while (job.maxFrames < 0 || result.frames < job.maxFrames) {
        const Clock::time_point t0 = Clock::now();
        const bool more = source->Next();
        result.decodeSeconds += Since(t0);
        // Collected before looking at more, so a warning that came with the last read is still
        // passed on.
        const std::string passed = source->TakeWarning();
        if (!passed.empty()) warn(passed);
        if (!more) {
            // Next returns false for a normal end and for a failure; the error text tells them
            // apart. With keepGoing a failure after at least one frame only ends the loop, and is
            // reported once the output is finished.
            const std::string ended = NamedInputError(job.input, source->error(), lastIndex);
            if (!ended.empty() && !(job.keepGoing && result.frames > 0)) return fail(ended);
            lost = ended;
            break;
        }
        QZXPlanes planes;
        if (!source->CurrentPlanes(&planes)) return fail("the decoder gave no picture for a frame");
        VideoJobFrame frame;
        frame.index = source->Slot6(0, 0, 0);
        source->Slot9(&frame.seconds);
        frame.source.width = planes.width;
        frame.source.height = planes.height;
        frame.source.y = qzhost::Plane{planes.y, planes.yStride};
        frame.source.u = qzhost::Plane{planes.u, planes.uStride};
        frame.source.v = qzhost::Plane{planes.v, planes.vStride};
        lastIndex = frame.index;
        // A stream whose frames change their colorimetry: auto follows each frame.
        if (host.settings().streamColorimetry != source->Colorimetry()) {
            // Starts from the host's current settings rather than from start.video, so whatever
            // else has changed there since is kept.
            qzhost::Settings now = host.settings();
            now.streamColorimetry = source->Colorimetry();
            host.Configure(now);
        }
        // A false here is an early end, not a cancellation: this frame is neither written nor
        // counted, but the frames before it are finished and committed as usual.
        if (job.onFrame && !job.onFrame(frame, host)) break;
        const Clock::time_point t1 = Clock::now();
        if (y4m) {
            const PlanePointers p = outPicture.planes();
            qzhost::StridedFrame to;
            to.width = outW;
            to.height = outH;
            // The packed picture has no padding, so the strides equal the plane widths and the
            // host writes straight into the buffer that WriteFrame takes.
            to.y = qzhost::Plane{p.y, outW};
            to.u = qzhost::Plane{p.u, p.chromaWidth};
            to.v = qzhost::Plane{p.v, p.chromaWidth};
            if (!host.ProcessInto(frame.source, to))
                return fail("the video process returned no frame for frame " + std::to_string(frame.index));
            const Clock::time_point t2 = Clock::now();
            result.processSeconds += std::chrono::duration<double>(t2 - t1).count();
            if (!y4m->WriteFrame(outPicture.get()))
                return fail(job.output == "-" ? std::string("cannot write to standard output: ") + std::strerror(errno)
                                              : "cannot write '" + job.output + "': " + std::strerror(errno));
            result.writeSeconds += Since(t2);
        } else if (muxer) {
            // Must come before the data pointers are read below, as it may give the frame a new
            // buffer.
            if (!muxer->FrameWritable()) return fail("out of memory");
            AVFrame* f = muxer->frame();
            qzhost::StridedFrame to;
            to.width = outW;
            to.height = outH;
            to.y = qzhost::Plane{f->data[0], f->linesize[0]};
            // FFmpeg's order is Y, U, V, while the packed picture above keeps V before U; the
            // planes are matched by name.
            to.u = qzhost::Plane{f->data[1], f->linesize[1]};
            to.v = qzhost::Plane{f->data[2], f->linesize[2]};
            if (!host.ProcessInto(frame.source, to))
                return fail("the video process returned no frame for frame " + std::to_string(frame.index));
            const Clock::time_point t2 = Clock::now();
            result.processSeconds += std::chrono::duration<double>(t2 - t1).count();
            // Includes the audio due by this frame's time, so writeSeconds covers encoding and
            // sound as well as the writing.
            error = muxer->Encode(false, frame.seconds);
            if (!error.empty()) return fail(error);
            result.writeSeconds += Since(t2);
        }
        ++result.frames;
        // Unlike onFrame, a false from progress gives the whole job up: the result is marked
        // cancelled and nothing is committed.
        if (job.progress && !job.progress(result.frames, total)) {
            result.cancelled = true;
            return fail("cancelled");
        }
    }
    // Without an output, an input that yields no frames is still a success.
    if (!kind.empty() && result.frames == 0) return fail("'" + job.input + "' has no frames");
    if (job.finishing) job.finishing(result.frames);
    if (muxer) {
        // The time is ignored on a flush. Finish must wait for it, as the trailer comes after the
        // last packets.
        error = muxer->Encode(true, 0);
        if (error.empty()) error = muxer->Finish();
        if (!error.empty()) return fail(error);
        // Releases the container and its encoders before the file is renamed.
        muxer.reset();
    }
    if (!kind.empty() && !out.Commit(&error)) return fail(error);
    // With no output there is nothing to keep, so the early end is the whole message.
    if (!lost.empty() && kind.empty()) return fail(lost);
    // The output is already committed and stays in place, yet the job is reported as failed, so
    // the caller learns that the input was cut short.
    if (!lost.empty())
        return fail(lost + "; the " + std::to_string(result.frames) + " frames before it were written");
    result.ok = true;
    return result;
}

}  // namespace qzproc
