// SPDX-License-Identifier: BSD-2-Clause
// Drives VLC through libvlc for the module's tests: clips made with ffmpeg,
// references made with qzproc, frames read back from VLC's raw outputs.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include "support/scratch.h"

namespace qzvlc {

using qztest::ReadFile;
using qztest::Shell;

inline long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// A fresh directory per test program, removed at exit.
using Scratch = qztest::ScratchDir;

inline Scratch& Dir() {
    static Scratch dir("qzvlc-test");
    return dir;
}

struct Clip {
    std::string path;
    int width, height, frames;
};

// Made once per test program with the ffmpeg program.
inline const Clip& MakeClip(const std::string& name, const std::string& ffmpegArgs, int width, int height,
                            int frames) {
    static std::mutex lock;
    static std::deque<Clip> made;  // references stay valid as it grows
    std::lock_guard<std::mutex> guard(lock);
    const std::string path = Dir() / name;
    for (const Clip& c : made)
        if (c.path == path) return c;
    std::string log;
    const int rc = Shell(std::string("'") + QZ_FFMPEG_PROGRAM + "' -v error -y " + ffmpegArgs + " '" + path + "'", &log);
    EXPECT_EQ(rc, 0) << log;
    made.push_back(Clip{path, width, height, frames});
    return made.back();
}

// 320x240 H.264, 25 frames, as a player's usual input.
inline const Clip& H264Clip() {
    return MakeClip("clip.mp4",
                    "-f lavfi -i testsrc2=s=320x240:r=25 -frames:v 25 -pix_fmt yuv420p -c:v libx264 -preset veryfast",
                    320, 240, 25);
}
// 256x192 YUV4MPEG2, 10 frames: every frame reaches the filter.
inline const Clip& Y4mClip() {
    return MakeClip("clip.y4m", "-f lavfi -i testsrc2=s=256x192:r=25 -frames:v 10 -pix_fmt yuv420p", 256, 192, 10);
}
// The same source, 50 frames: long enough to change a setting while it plays.
inline const Clip& LongY4mClip() {
    return MakeClip("long.y4m", "-f lavfi -i testsrc2=s=256x192:r=25 -frames:v 50 -pix_fmt yuv420p", 256, 192, 50);
}
// A watermark with a soft alpha edge.
inline std::string WatermarkPng() {
    return MakeClip("wm.png",
                    "-f lavfi -i color=c=yellow:s=64x32,format=rgba -vf "
                    "\"geq=r='r(X,Y)':g='g(X,Y)':b='128+X':a='255*X/W'\" -frames:v 1",
                    64, 32, 1)
        .path;
}

inline std::vector<std::string> SplitFrames(const std::string& bytes, size_t frameSize) {
    std::vector<std::string> frames;
    for (size_t at = 0; frameSize > 0 && at + frameSize <= bytes.size(); at += frameSize)
        frames.push_back(bytes.substr(at, frameSize));
    return frames;
}

inline size_t FrameSize(int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); }

// The frames of a YUV4MPEG2 file with 4:2:0 frames of w x h, which its header gives.
inline std::vector<std::string> ReadY4m(const std::string& path, int* w, int* h) {
    const std::string d = ReadFile(path);
    std::vector<std::string> frames;
    const size_t eol = d.find('\n');
    if (eol == std::string::npos) return frames;
    std::istringstream header(d.substr(0, eol));
    std::string token;
    while (header >> token) {
        if (token[0] == 'W') *w = std::atoi(token.c_str() + 1);
        if (token[0] == 'H') *h = std::atoi(token.c_str() + 1);
    }
    const size_t size = FrameSize(*w, *h);
    for (size_t at = eol + 1; at < d.size();) {
        const size_t line = d.find('\n', at);
        if (line == std::string::npos || line + 1 + size > d.size()) break;
        frames.push_back(d.substr(line + 1, size));
        at = line + 1 + size;
    }
    return frames;
}

struct Reference {
    int width = 0, height = 0;
    std::vector<std::string> frames;
};

// qzproc video on the clip with args; the frames it wrote.
inline Reference QzprocFrames(const Clip& clip, const std::string& args, const std::string& name) {
    Reference r;
    const std::string out = Dir() / (name + ".ref.y4m");
    std::string log;
    const int rc = Shell(std::string("'") + QZPROC_PATH + "' video '" + clip.path + "' -o '" + out + "' --quiet " + args,
                         &log);
    EXPECT_EQ(rc, 0) << "qzproc " << args << ":\n" << log;
    r.frames = ReadY4m(out, &r.width, &r.height);
    unlink(out.c_str());
    return r;
}

// Collects libvlc's log so that tests can look for the module's messages.
class Vlc {
public:
    explicit Vlc(std::vector<std::string> extra = {}) {
        // Warnings too: the module reports clamped values as VLC does.
        std::vector<std::string> args = {"--no-plugins-cache", "--no-audio", "--no-lua", "--verbose=2"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        instance_ = libvlc_new(int(argv.size()), argv.data());
        if (instance_ != nullptr) libvlc_log_set(instance_, &Vlc::OnLog, this);
    }
    ~Vlc() {
        if (instance_ != nullptr) {
            libvlc_log_unset(instance_);
            libvlc_release(instance_);
        }
    }
    libvlc_instance_t* get() const { return instance_; }
    std::string log() {
        std::lock_guard<std::mutex> guard(lock_);
        return log_;
    }
    // The messages logged as errors.
    std::string errors() {
        std::lock_guard<std::mutex> guard(lock_);
        return errors_;
    }

    // Plays path with the media options to its end; during is called every 10 ms while it plays.
    bool Play(const std::string& path, const std::vector<std::string>& options,
              const std::function<void(libvlc_media_player_t*)>& during = nullptr) {
        libvlc_media_t* media = libvlc_media_new_path(instance_, path.c_str());
        if (media == nullptr) return false;
        for (const std::string& o : options) libvlc_media_add_option(media, o.c_str());
        libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
        libvlc_media_release(media);
        libvlc_media_player_play(player);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        libvlc_state_t state = libvlc_NothingSpecial;
        while (std::chrono::steady_clock::now() < deadline) {
            state = libvlc_media_player_get_state(player);
            if (state == libvlc_Ended || state == libvlc_Error) break;
            if (during && state == libvlc_Playing) during(player);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        return state == libvlc_Ended;
    }

private:
    static void OnLog(void* data, int level, const libvlc_log_t*, const char* fmt, va_list args) {
        Vlc* self = static_cast<Vlc*>(data);
        char line[2048];
        std::vsnprintf(line, sizeof line, fmt, args);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->log_ += line;
        self->log_ += '\n';
        if (level == LIBVLC_ERROR) self->errors_ += std::string(line) + '\n';
    }

    libvlc_instance_t* instance_ = nullptr;
    std::mutex lock_;
    std::string log_;
    std::string errors_;
};

// VLC as a converter: every picture through the filter chain into a raw I420 file.
inline std::vector<std::string> Convert(Vlc& vlc, const Clip& clip, const std::string& filter, int outW, int outH,
                                        const std::string& name) {
    const std::string out = Dir() / (name + ".vlc.yuv");
    const std::string sout = ":sout=#transcode{vcodec=I420,vfilter=" + filter +
                             "}:std{access=file,mux=raw,dst='" + out + "'}";
    EXPECT_TRUE(vlc.Play(clip.path, {sout})) << vlc.log();
    std::vector<std::string> frames = SplitFrames(ReadFile(out), FrameSize(outW, outH));
    unlink(out.c_str());
    return frames;
}

// VLC's player with its yuv video output, which writes what it displays;
// late pictures are shown rather than dropped, so a loaded machine loses fewer.
inline std::vector<std::string> PlayerArgs(const std::string& filter, const std::string& out) {
    return {"--vout=yuv",      "--yuv-file=" + out,    "--yuv-chroma=I420", "--play-and-exit",
            "--no-drop-late-frames", "--no-skip-frames", "--video-filter=" + filter};
}

// Every frame VLC wrote equals a reference frame, in the reference's order,
// and at most maxMissing reference frames are missing.
inline ::testing::AssertionResult FramesMatch(const std::vector<std::string>& got, const std::vector<std::string>& ref,
                                              size_t maxMissing) {
    if (ref.empty()) return ::testing::AssertionFailure() << "no reference frames";
    size_t j = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        size_t k = j;
        while (k < ref.size() && ref[k] != got[i]) ++k;
        if (k == ref.size()) {
            size_t diff = 0;
            const std::string& r = ref[j < ref.size() ? j : ref.size() - 1];
            while (diff < r.size() && diff < got[i].size() && r[diff] == got[i][diff]) ++diff;
            return ::testing::AssertionFailure() << "VLC's frame " << i << " of " << got.size()
                                                 << " equals no reference frame from " << j << " on (first difference"
                                                 << " from reference " << j << " at byte " << diff << ")";
        }
        j = k + 1;
    }
    if (got.size() + maxMissing < ref.size())
        return ::testing::AssertionFailure() << "VLC wrote " << got.size() << " of " << ref.size() << " frames";
    return ::testing::AssertionSuccess();
}

}  // namespace qzvlc
