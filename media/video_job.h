// SPDX-License-Identifier: BSD-2-Clause
// A whole video job in one call: a file decoded (FFmpeg or Y4M), every frame
// through a HostProcess, and the result written as Y4M, raw I420 frames, or
// any container FFmpeg writes (the video encoded, the audio copied or
// converted through the library's audio process). The output appears under
// its name only when complete; on a failure or a cancel the partial file is
// removed and an existing output is left as it was. The call installs no
// signal handlers: the host cancels through the progress callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frame_adapter.h"
#include "host_settings.h"
#include "media/video_source.h"
#include "settings_table.h"

namespace qzproc {

// One decoded frame, as the job hands it to onFrame before processing it.
struct VideoJobFrame {
    int64_t index = 0;   // 0 is the first
    double seconds = 0;  // its time from the stream's start
    qzhost::StridedFrame source;
};

// What a job starts from, which the host may settle once it knows the source.
struct VideoJobStart {
    qzhost::Settings video;
    double seekSeconds = -1;  // start at the first frame at or after this time; < 0 from the start
};

struct VideoJob {
    std::string input;   // a file, or "-" for Y4M on standard input
    std::string output;  // "" for none (onFrame sees the frames), "-" for Y4M on standard output
    qzhost::Settings video;
    qzhost::AudioSettings audio;
    bool convertAudio = false;  // false: the audio is copied where the container holds it
    std::string codec;          // video encoder; "" takes the container's own default
    int64_t maxFrames = -1;     // stop after this many frames; -1 for all
    double seekSeconds = -1;    // as in VideoJobStart
    // Damage or a cut ends the input: the frames before it are kept in the
    // output, and the job still fails, saying where the input ended.
    bool keepGoing = false;
    // After each frame (and once at the start, with 0): false cancels the job.
    // total is the expected frame count, 0 when unknown. May throw.
    std::function<bool(int64_t done, int64_t total)> progress;
    // One line for each thing passed over (a damaged first packet, audio the
    // container cannot hold).
    std::function<void(const std::string&)> warn;
    // Once the input is open, before any output is created: its size and
    // stream description, with the settings and the seek as given, which the
    // host may change to fit the source. May throw to end the job.
    std::function<void(const VideoStreamInfo& info, int width, int height, VideoJobStart* start)> opened;
    // Before each frame is processed, with the host process that will process
    // it: false ends the job there, as a success. May throw.
    std::function<bool(const VideoJobFrame& frame, qzhost::HostProcess& process)> onFrame;
    // Once the input is done, before the output takes its name: may throw
    // to end the job without it.
    std::function<void(int64_t frames)> finishing;
};

struct VideoJobResult {
    bool ok = false;
    bool cancelled = false;  // progress returned false
    std::string error;       // why it failed, "" when ok
    int64_t frames = 0;      // frames decoded (and written, to an output)
    int inWidth = 0, inHeight = 0, outWidth = 0, outHeight = 0;
    int32_t rateNum = 25, rateDen = 1;
    std::string encoder;  // the video encoder used, "" for Y4M and raw frames
    double decodeSeconds = 0, processSeconds = 0, writeSeconds = 0;
};

// Runs the job. Settings are taken as they are (the host checks them from
// the table first). Every failure comes back in the result, never thrown,
// except what the callbacks throw, which passes through after the partial
// output is removed.
VideoJobResult RunVideoJob(const VideoJob& job);

// How the job writes path: "y4m", "raw", or the name of FFmpeg's muxer; ""
// with *error set when no muxer takes the ending.
std::string OutputKindOf(const std::string& path, std::string* error);

// "" unless output names the same file as input (also through a link), else why it is refused.
std::string SameFileRefusal(const std::string& input, const std::string& output);

}  // namespace qzproc
