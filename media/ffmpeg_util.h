// SPDX-License-Identifier: BSD-2-Clause
// Small helpers around FFmpeg's C API.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace qzproc {

inline std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// Opens path and a decoder for its best stream of type; kind ("audio",
// "video") names that stream in the messages. threads > 0 sets the decoder's
// thread count, 0 leaves FFmpeg's default. Returns "" or the error to report;
// whatever was allocated is left in *format and *codec for the caller to free.
std::string OpenBestStream(const std::string& path, AVMediaType type, const char* kind, int threads,
                           AVFormatContext** format, AVCodecContext** codec, int* stream);

// Reads the next packet and sends it to the decoder when it is of stream; at
// the end of the input it starts draining and sets *flushing. False, with
// *error set, on a read or decode failure (kind names the stream).
bool FeedDecoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int stream, bool* flushing,
                 const char* kind, std::string* error);

// What FFmpeg says about damage while a stream is read: its first error, or a
// demuxer's warning (a container cut short says so only as a warning). FFmpeg
// goes on past both, dropping what it cannot decode, so without this a
// damaged file would pass as a short one. Each watch hears the thread that
// made it and the decoder it is given; what no watch claims goes to the newest.
class DamageWatch {
public:
    DamageWatch();
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;
    // Lines logged by this decoder context (from any thread) are this watch's.
    void HearDecoder(const void* codec);
    // The first message since the last call, "" when there was none.
    std::string Take();
};

}  // namespace qzproc
