// SPDX-License-Identifier: BSD-2-Clause
#include "media/ffmpeg_video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "media/ffmpeg_util.h"

namespace qzproc {

namespace {

// The turn a display matrix asks for, read as ffmpeg's autorotation reads it:
// the angle rounded to whole degrees, the flips from the matrix's signs. An
// angle that is no quarter turn has no turn of ours: *other is set.
int MatrixDirection(const int32_t* matrix, bool* other) {
    double theta = -std::round(av_display_rotation_get(matrix));
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (std::fabs(theta - 90) < 1.0) return matrix[3] > 0 ? QZX_ORIENTATION_UL_LR : QZX_ORIENTATION_90R;
    if (std::fabs(theta - 270) < 1.0) return matrix[3] < 0 ? QZX_ORIENTATION_UR_LL : QZX_ORIENTATION_90L;
    if (std::fabs(theta - 180) < 1.0) {
        const bool h = matrix[0] < 0, v = matrix[4] < 0;
        return h && v ? QZX_ORIENTATION_180 : h ? QZX_ORIENTATION_HORIZ : v ? QZX_ORIENTATION_VERT : QZX_ORIENTATION_IDENTITY;
    }
    if (std::fabs(theta) < 1.0) return matrix[4] < 0 ? QZX_ORIENTATION_VERT : QZX_ORIENTATION_IDENTITY;
    // NaN (a degenerate matrix) included.
    *other = true;
    return QZX_ORIENTATION_IDENTITY;
}

// The stream's turn: its display matrix, else an old-style rotate tag (degrees clockwise).
int StreamDirection(const AVStream* st, std::string* warning) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    bool other = false;
    int direction = QZX_ORIENTATION_IDENTITY;
    if (data != nullptr && size >= 9 * sizeof(int32_t)) {
        int32_t matrix[9];
        std::memcpy(matrix, data, sizeof matrix);
        direction = MatrixDirection(matrix, &other);
    } else if (const AVDictionaryEntry* tag = av_dict_get(st->metadata, "rotate", nullptr, 0)) {
        char* end = nullptr;
        const long degrees = std::strtol(tag->value, &end, 10);
        const long turn = end != tag->value && *end == '\0' ? ((degrees % 360) + 360) % 360 : -1;
        direction = turn == 0 ? QZX_ORIENTATION_IDENTITY : turn == 90 ? QZX_ORIENTATION_90R
                  : turn == 180 ? QZX_ORIENTATION_180 : turn == 270 ? QZX_ORIENTATION_90L : QZX_ORIENTATION_IDENTITY;
        other = turn != 0 && turn != 90 && turn != 180 && turn != 270;
    }
    if (other) *warning = "the stream's display matrix turns it by an angle that is no quarter turn: not turned";
    return direction;
}

// The colorimetry of planes in format with these tags, once they are 4:2:0
// (converted by swscale where the format is another).
int PlanesColorimetry(AVPixelFormat format, AVColorSpace space, AVColorRange range, int w, int h) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // swscale makes RGB into BT.601 YCbCr of limited range.
    if (desc != nullptr && (desc->flags & AV_PIX_FMT_FLAG_RGB)) return qzhost::kColorimetryBt601;
    int matrix;
    switch (space) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_SMPTE240M: matrix = QZX_MATRIX_BT709; break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: matrix = QZX_MATRIX_BT2020; break;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_FCC: matrix = QZX_MATRIX_BT601; break;
        default: matrix = qzhost::GuessMatrix(w, h); break;
    }
    // The JPEG formats are full range; swscale takes them to limited on the way to yuv420p.
    const bool jpeg = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                      format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
    const bool full = !jpeg && range == AVCOL_RANGE_JPEG;
    return qzhost::ColorimetryCode(matrix, full ? QZX_RANGE_FULL : QZX_RANGE_LIMITED);
}

}  // namespace

struct FfmpegVideoDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* converted = nullptr;  // 4:2:0 copy of a frame in another pixel format
    SwsContext* sws = nullptr;
    AVFrame* current = nullptr;  // decoded or converted: the current frame's planes
    int stream = -1;
    bool flushing = false;  // the demuxer is done; draining the decoder
    bool ended = false;
    double seekTarget = -1;  // frames before this time are skipped after a seek
    double seekFrom = 0;     // where the last seek went, at or before seekTarget
    bool freshSeek = false;  // no frame decoded since the last seek
    AVRational timeBase{1, 25};
    int64_t startPts = 0;  // times count from the stream's first timestamp
    double fps = 25;
    std::string path;
    DamageWatch damage;
    std::string damageAtOpen;
    int64_t statedFrames = 0;  // the frame count an index or a sample table states, 0 when none  // reading ahead while opening can meet the end of a cut file
    bool firstDamagePassed = false;  // a damaged first packet was decoded past once

    ~Impl() {
        sws_freeContext(sws);
        av_frame_free(&converted);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

FfmpegVideoDecoder::FfmpegVideoDecoder(const std::string& path) {
    auto impl = std::make_unique<Impl>();
    error_ = OpenBestStream(path, AVMEDIA_TYPE_VIDEO, "video", 4, &impl->format, &impl->codec, &impl->stream);
    if (!error_.empty()) return;
    impl->damage.HearDecoder(impl->codec);
    AVStream* st = impl->format->streams[impl->stream];
    if (impl->codec->width <= 0 || impl->codec->height <= 0) {
        error_ = "'" + path + "' has no frame size";
        return;
    }
    impl->packet = av_packet_alloc();
    impl->decoded = av_frame_alloc();
    impl->timeBase = st->time_base;
    if (st->start_time != AV_NOPTS_VALUE) impl->startPts = st->start_time;
    AVRational rate = av_guess_frame_rate(impl->format, st, nullptr);
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    impl->fps = av_q2d(rate);
    int64_t count = st->nb_frames;
    const std::string container = impl->format->iformat->name;
    if (container == "avi" || container.rfind("mov,", 0) == 0) impl->statedFrames = st->nb_frames;
    if (count <= 0 && impl->format->duration > 0)
        count = int64_t(std::llround(impl->format->duration / double(AV_TIME_BASE) * impl->fps));
    SetFormat(impl->codec->width, impl->codec->height, rate.num, rate.den, count > 0 ? count : 0);
    direction_ = StreamDirection(st, &warning_);
    colorimetry_ = PlanesColorimetry(impl->codec->pix_fmt, impl->codec->colorspace, impl->codec->color_range,
                                     impl->codec->width, impl->codec->height);
    frame_ = Picture(impl->codec->width, impl->codec->height);
    impl->path = path;
    impl->damageAtOpen = impl->damage.Take();
    impl_ = std::move(impl);
}

FfmpegVideoDecoder::~FfmpegVideoDecoder() = default;

int32_t FfmpegVideoDecoder::Slot1(void* arg) {
    if (arg == nullptr || impl_ == nullptr) return 0;
    auto* info = static_cast<VideoStreamInfo*>(arg);
    AVStream* st = impl_->format->streams[impl_->stream];
    std::memcpy(&info->frameRateNum, format_.decoderDefined + 0, 4);
    std::memcpy(&info->frameRateDen, format_.decoderDefined + 4, 4);
    int32_t count = 0;
    std::memcpy(&count, format_.decoderDefined + 8, 4);
    info->frameCount = count;
    info->duration = impl_->format->duration > 0 ? impl_->format->duration / double(AV_TIME_BASE) : 0;
    info->codec = avcodec_get_name(st->codecpar->codec_id);
    info->container = impl_->format->iformat->name;
    const char* pix = av_get_pix_fmt_name(impl_->codec->pix_fmt);
    info->pixelFormat = pix ? pix : "unknown";
    const AVRational sar = av_guess_sample_aspect_ratio(impl_->format, st, nullptr);
    if (sar.num > 0 && sar.den > 0) {
        info->sampleAspectNum = sar.num;
        info->sampleAspectDen = sar.den;
    }
    return 1;
}

int32_t FfmpegVideoDecoder::Slot5(double seconds, int32_t) {
    if (!ok() || !(seconds >= 0)) return 0;
    if (!SeekTo(seconds)) return 0;
    impl_->seekTarget = seconds;
    haveFrame_ = false;
    return 1;
}

// Positions the demuxer at the key frame at or before seconds.
bool FfmpegVideoDecoder::SeekTo(double seconds) {
    AVStream* st = impl_->format->streams[impl_->stream];
    const int64_t ts = impl_->startPts + av_rescale_q(int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base);
    // Back to the start by byte where the container can: a seek by time to the first
    // timestamp may land past the first key frame (MPEG-TS), leaving nothing to decode.
    const bool byByte = seconds <= 0 && !(impl_->format->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
                        av_seek_frame(impl_->format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    if (!byByte && av_seek_frame(impl_->format, impl_->stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(impl_->codec);
    impl_->flushing = false;
    impl_->ended = false;
    impl_->seekFrom = seconds;
    impl_->freshSeek = true;
    impl_->damage.Take();  // nor is what seeking said
    return true;
}

int32_t FfmpegVideoDecoder::Slot6(int32_t, int32_t, int32_t) { return haveFrame_ ? int32_t(index_) : -1; }

int32_t FfmpegVideoDecoder::Slot9(void* arg) {
    if (!haveFrame_ || arg == nullptr) return 0;
    *static_cast<double*>(arg) = time_;
    return 1;
}

int32_t FfmpegVideoDecoder::Slot8(void*) {
    haveFrame_ = false;
    if (!ok() || impl_->ended) return 0;
    const double slack = 0.5 / impl_->fps;  // timestamps are rounded to the stream's time base
    for (;;) {
        const bool decoded = Decode();
        // Damage ends the input where it is found, instead of passing as a shorter file.
        std::string damage = impl_->damage.Take();
        // A seek lands where the decoder may lack the frames referenced (a TS cut at any
        // packet): what it says before the target frame is the seek's doing, not damage.
        if (impl_->seekTarget >= 0) damage.clear();
        // A damaged first packet is decoded past as ffmpeg does, once: the decoder
        // resynchronises on the next key frame, and the stated count still judges the file.
        if (!damage.empty() && error_.empty() && index_ < 0 && !impl_->firstDamagePassed) {
            impl_->firstDamagePassed = true;
            warning_ = "the first packet of '" + impl_->path + "' could not be decoded: " + damage;
            // Reading ahead while opening met the same packet.
            if (impl_->damageAtOpen == damage) impl_->damageAtOpen.clear();
            damage.clear();
        }
        // What opening met shows once the frames before it are out.
        if (damage.empty() && !decoded && error_.empty()) damage = impl_->damageAtOpen;
        if (!damage.empty() && error_.empty()) {
            error_ = "'" + impl_->path + "' ends " +
                     (index_ >= 0 ? "after frame " + std::to_string(index_) : std::string("before its first frame")) +
                     ": " + damage;
            impl_->ended = true;
            return 0;
        }
        const bool seeking = impl_->seekTarget >= 0;
        double t = 0;
        if (decoded) {
            const int64_t pts = impl_->decoded->best_effort_timestamp;
            t = pts == AV_NOPTS_VALUE ? (index_ + 1) / impl_->fps : (pts - impl_->startPts) * av_q2d(impl_->timeBase);
        }
        if (seeking && impl_->freshSeek) {
            impl_->freshSeek = false;
            // Some containers seek only roughly and land after the target, or at the end: go further back.
            const bool past = !decoded ? error_.empty() : t > impl_->seekTarget + slack;
            if (past && impl_->seekFrom > 0) {
                const double back = impl_->seekTarget - impl_->seekFrom;
                if (!SeekTo(std::max(0.0, impl_->seekFrom - std::max(1.0, 2 * back)))) {
                    error_ = "seeking back in the input failed";
                    return 0;
                }
                continue;
            }
        }
        if (!decoded) {
            CheckStatedCount();
            return 0;
        }
        if (seeking && t + slack < impl_->seekTarget) continue;
        if (!Prepare()) return 0;
        stored_ = false;
        index_ = seeking ? std::llround(t * impl_->fps) : index_ + 1;
        impl_->seekTarget = -1;
        time_ = t;
        haveFrame_ = true;
        return 1;
    }
}

// At the end of the stream: a container that states its frame count (AVI's
// index, MP4's sample table) and gave more than a frame fewer was damaged in a
// way FFmpeg passes over in silence. A duration is no such statement: it
// misleads on variable-rate files.
void FfmpegVideoDecoder::CheckStatedCount() {
    const int64_t stated = impl_->statedFrames;
    if (!error_.empty() || !impl_->ended || stated <= 0 || index_ + 1 + 1 >= stated) return;
    error_ = "'" + impl_->path + "' is damaged: " + std::to_string(index_ + 1) +
             " frames decoded where its container states " + std::to_string(stated);
}

// Receives the next decoded frame into impl_->decoded; false at the end or on an error.
bool FfmpegVideoDecoder::Decode() {
    Impl& d = *impl_;
    for (;;) {
        int rc = avcodec_receive_frame(d.codec, d.decoded);
        if (rc == 0) return true;
        if (rc == AVERROR_EOF) {
            d.ended = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            error_ = "video decoding failed: " + AvError(rc);
            d.ended = true;
            return false;
        }
        if (d.flushing) {
            d.ended = true;
            return false;
        }
        if (!FeedDecoder(d.format, d.codec, d.packet, d.stream, &d.flushing, "video", &error_)) {
            d.ended = true;
            return false;
        }
    }
}

// Makes the decoded frame a 4:2:0 frame of the stream's size (d.current),
// converting other pixel formats.
bool FfmpegVideoDecoder::Prepare() {
    Impl& d = *impl_;
    AVFrame* src = d.decoded;
    const int w = frame_.width(), h = frame_.height();
    colorimetry_ = PlanesColorimetry(AVPixelFormat(src->format), src->colorspace, src->color_range, w, h);
    if (src->width != w || src->height != h) {
        error_ = "the frame size changed from " + std::to_string(w) + "x" + std::to_string(h) + " to " +
                 std::to_string(src->width) + "x" + std::to_string(src->height) + " within the stream";
        d.ended = true;
        return false;
    }
    if (src->format != AV_PIX_FMT_YUV420P) {
        if (d.converted == nullptr) {
            d.converted = av_frame_alloc();
            d.converted->format = AV_PIX_FMT_YUV420P;
            d.converted->width = w;
            d.converted->height = h;
            if (av_frame_get_buffer(d.converted, 0) < 0) {
                error_ = "out of memory";
                return false;
            }
        }
        d.sws = sws_getCachedContext(d.sws, w, h, AVPixelFormat(src->format), w, h, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                     nullptr);
        if (d.sws == nullptr) {
            const char* name = av_get_pix_fmt_name(AVPixelFormat(src->format));
            error_ = std::string("cannot convert pixel format ") + (name ? name : "unknown") + " to yuv420p";
            d.ended = true;
            return false;
        }
        sws_scale(d.sws, src->data, src->linesize, 0, h, d.converted->data, d.converted->linesize);
        src = d.converted;
    }
    d.current = src;
    return true;
}

// Copies the current frame into the packed picture.
void FfmpegVideoDecoder::Store() {
    const AVFrame* src = impl_->current;
    const int w = frame_.width(), h = frame_.height();
    PlanePointers p = frame_.planes();
    for (int r = 0; r < h; ++r) std::memcpy(p.y + size_t(r) * w, src->data[0] + size_t(r) * src->linesize[0], w);
    for (int r = 0; r < p.chromaHeight; ++r) {
        std::memcpy(p.u + size_t(r) * p.chromaWidth, src->data[1] + size_t(r) * src->linesize[1], p.chromaWidth);
        std::memcpy(p.v + size_t(r) * p.chromaWidth, src->data[2] + size_t(r) * src->linesize[2], p.chromaWidth);
    }
    stored_ = true;
}

YV12Picture* FfmpegVideoDecoder::GetFrame() {
    if (!haveFrame_) return nullptr;
    if (!stored_) Store();
    return frame_.get();
}

bool FfmpegVideoDecoder::CurrentPlanes(QZXPlanes* planes) {
    if (!haveFrame_ || impl_->current == nullptr) return false;
    const AVFrame* f = impl_->current;
    *planes = QZXPlanes{frame_.width(), frame_.height(), f->data[0], f->data[1], f->data[2],
                        f->linesize[0],  f->linesize[1],  f->linesize[2]};
    return true;
}


}  // namespace qzproc
