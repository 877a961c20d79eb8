// SPDX-License-Identifier: BSD-2-Clause
#include "media/ffmpeg_util.h"

#include <cstdarg>
#include <mutex>
#include <thread>
#include <vector>

namespace qzproc {

namespace {

// Jobs may run at once on threads of one process, and decoder threads log
// too: each watch hears its own thread (opening, the demuxer) and its
// decoder's context (slice threads); any other line goes to the newest
// watch, as when one job runs alone.
struct Armed {
    const DamageWatch* watch;
    std::thread::id thread;
    const void* codec;
    std::string damage;
};
std::mutex g_watchLock;
std::vector<Armed> g_armed;  // the newest last

Armed* FindArmed(const DamageWatch* watch) {
    for (Armed& a : g_armed)
        if (a.watch == watch) return &a;
    return nullptr;
}

Armed* HearerOf(const void* context) {
    if (g_armed.empty()) return nullptr;
    if (context != nullptr)
        for (auto a = g_armed.rbegin(); a != g_armed.rend(); ++a)
            if (a->codec == context) return &*a;
    const std::thread::id self = std::this_thread::get_id();
    for (auto a = g_armed.rbegin(); a != g_armed.rend(); ++a)
        if (a->thread == self) return &*a;
    return &g_armed.back();
}

extern "C" void OnAvLog(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > AV_LOG_WARNING) return;
    const AVClass* cls = avcl ? *static_cast<AVClass**>(avcl) : nullptr;
    const AVClassCategory category = cls == nullptr ? AV_CLASS_CATEGORY_NA
                                     : cls->get_category ? cls->get_category(avcl)
                                                         : cls->category;
    if (level > AV_LOG_ERROR && category != AV_CLASS_CATEGORY_DEMUXER) return;
    char line[512];
    int prefix = 0;
    va_list copy;
    va_copy(copy, vl);
    av_log_format_line2(nullptr, level, fmt, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    std::lock_guard<std::mutex> guard(g_watchLock);
    Armed* hearer = HearerOf(avcl);
    if (hearer != nullptr && hearer->damage.empty() && !text.empty()) hearer->damage = text;
}

}  // namespace

DamageWatch::DamageWatch() {
    std::lock_guard<std::mutex> guard(g_watchLock);
    g_armed.push_back(Armed{this, std::this_thread::get_id(), nullptr, std::string()});
}

DamageWatch::~DamageWatch() {
    std::lock_guard<std::mutex> guard(g_watchLock);
    for (auto a = g_armed.begin(); a != g_armed.end(); ++a)
        if (a->watch == this) {
            g_armed.erase(a);
            break;
        }
}

void DamageWatch::HearDecoder(const void* codec) {
    std::lock_guard<std::mutex> guard(g_watchLock);
    if (Armed* a = FindArmed(this)) a->codec = codec;
}

std::string DamageWatch::Take() {
    std::lock_guard<std::mutex> guard(g_watchLock);
    Armed* a = FindArmed(this);
    if (a == nullptr) return std::string();
    std::string text;
    text.swap(a->damage);
    return text;
}

std::string OpenBestStream(const std::string& path, AVMediaType type, const char* kind, int threads,
                           AVFormatContext** format, AVCodecContext** codec, int* stream) {
    // Failures come back as codes and are reported once; the log is only watched for damage.
    av_log_set_level(AV_LOG_QUIET);
    av_log_set_callback(OnAvLog);
    int rc = avformat_open_input(format, path.c_str(), nullptr, nullptr);
    if (rc < 0) return "cannot open '" + path + "': " + AvError(rc);
    if ((rc = avformat_find_stream_info(*format, nullptr)) < 0) return "cannot read '" + path + "': " + AvError(rc);
    const AVCodec* decoder = nullptr;
    *stream = av_find_best_stream(*format, type, -1, -1, &decoder, 0);
    if (*stream < 0 || decoder == nullptr) return "'" + path + "' has no " + kind + " stream that can be decoded";
    *codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(*codec, (*format)->streams[*stream]->codecpar);
    if (threads > 0) {
        (*codec)->thread_count = threads;
        // Frame threads log a damaged frame's error while the frames before it are still
        // coming out, at a moment that varies from run to run: slices keep the order.
        (*codec)->thread_type = FF_THREAD_SLICE;
    }
    if ((rc = avcodec_open2(*codec, decoder, nullptr)) < 0)
        return std::string("cannot open the ") + kind + " decoder of '" + path + "': " + AvError(rc);
    return std::string();
}

bool FeedDecoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int stream, bool* flushing,
                 const char* kind, std::string* error) {
    int rc = av_read_frame(format, packet);
    if (rc < 0) {
        if (rc != AVERROR_EOF) {
            *error = "reading the input failed: " + AvError(rc);
            return false;
        }
        *flushing = true;
        avcodec_send_packet(codec, nullptr);
        return true;
    }
    if (packet->stream_index == stream) {
        rc = avcodec_send_packet(codec, packet);
        // A damaged packet is dropped; the decoder resynchronises on the next one.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
            av_packet_unref(packet);
            *error = std::string(kind) + " decoding failed: " + AvError(rc);
            return false;
        }
    }
    av_packet_unref(packet);
    return true;
}

}  // namespace qzproc
