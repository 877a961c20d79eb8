// SPDX-License-Identifier: BSD-2-Clause
// qzproc video: a file through a configured VideoProcess into Y4M, PNG and
// snapshot files.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <optional>

#include "media/image.h"
#include "media/open_video.h"
#include "media/output_file.h"
#include "media/video_job.h"
#include "media/y4m.h"
#include "qzproc/cli.h"
#include "qzproc/commands.h"
#include "qzproc/progress.h"
#include "QZ_DataProcessExt.h"
#include "qzproc/settings.h"

namespace qzproc {

namespace {

// Checks the whole command line, then hands the input to RunVideoJob and steers it through
// callbacks that share this command's locals by reference. The opened callback completes the
// settings, opens the single-frame outputs and sets the frame rate that later frame matching
// relies on. The onFrame callback takes the picked frame for the PNG and the snapshot, and
// finishing fails the run if that frame never came. Streamed outputs are written by the job
// itself, while the PNG and the snapshot are committed here after the job has succeeded.
const char kHelp[] =
    "Usage: qzproc video IN [-o OUT] [options]\n"
    "\n"
    "Decodes IN (any file FFmpeg reads, a YUV4MPEG2 file, or - for Y4M on standard\n"
    "input), runs every frame through the library's video process and writes OUT:\n"
    "a .y4m file, - for Y4M on standard output, a .yuv file of raw I420 frames\n"
    "(FFmpeg's rawvideo yuv420p; the size is printed on standard error), a .png\n"
    "file holding one frame (the one given by --at, else the first), or any other\n"
    "ending FFmpeg writes (.mkv, .mp4, ...), encoded with the audio copied. A\n"
    "character device or a pipe (-o /dev/null) gets Y4M.\n"
    "\n"
    "  -o, --output OUT        where the frames go\n"
    "  --codec NAME            the video encoder of a container output (default: the\n"
    "                          container's own)\n"
    "  --frames N              stop after N frames\n"
    "  --snapshot FILE         the library's own snapshot of one frame, FILE.bmp or\n"
    "                          FILE.jpg: adjusted, filtered and flipped at the source\n"
    "                          size, with the resource watermark unless it is hidden\n"
    "  --at N | --at Ts        the frame for --snapshot and a .png OUT: frame number\n"
    "                          N (0 is the first) or the first frame at T seconds\n"
    "  --keep-going            when the input is damaged or cut short, keep the\n"
    "                          frames before the damage in OUT (the run still fails,\n"
    "                          saying where the input ends)\n"
    "  --benchmark             print frames per second beside those of decoding alone\n"
    "                          (a second pass that only decodes)\n"
    "  --quiet                 no progress line\n"
    "  -h, --help              this text\n"
    "\n";

// Y4m, Raw and Container receive every frame through the job. Png takes one frame in the onFrame
// callback, and None means that only a snapshot was asked for.
enum class OutKind { None, Y4m, Raw, Png, Container };

// Stays true for every frame after the wanted one, so the caller needs its own done flags to take
// just the first match. At 25 fps the slack is 0.02 s: for --at 2s a frame stamped 1.999 matches,
// while the one before it at 1.96 does not.
bool Matches(const FrameOrTime& at, int64_t index, double time, double fps) {
    // At or after: a seek may land past a frame number that the stream's timestamps skip.
    if (!at.isTime) return index >= at.frame;
    // Half a frame of slack: timestamps are rounded to the stream's time base.
    return time + 0.5 / fps >= at.seconds;
}

// The library's capture says only that it failed: find the reason by
// writing a file of the BMP's size in its place. The JPEG writer's own file is
// smaller, so a disk that takes this one took the JPEG too.
std::string SnapshotFailure(const std::string& snapshot, const std::string& temp, bool jpeg, int w, int h) {
    // A 54-byte header plus rows of 3 bytes per pixel, each padded to a multiple of 4. At 5x3 a
    // row is 15 bytes padded to 16, so the size is 54 + 48 = 102.
    const uint64_t size = 54 + uint64_t((int64_t(w) * 3 + 3) & ~int64_t(3)) * uint64_t(h);
    // Cleared so that a value seen later comes from the calls below and not from the failed
    // capture.
    errno = 0;
    FILE* f = std::fopen(temp.c_str(), "wb");
    bool written = f != nullptr;
    static const char zeros[65536] = {0};
    for (uint64_t left = size; written && left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, sizeof zeros));
        written = std::fwrite(zeros, 1, n, f) == n;
        left -= n;
    }
    // Buffered bytes reach the file only here, so a full disk may not show until this flush.
    if (f != nullptr && std::fflush(f) != 0) written = false;
    // Taken before fclose and the reopening below, which can both change errno.
    const int saved = errno;
    // fclose stands on the left of the && so that the file is closed even when a write has already
    // failed.
    if (f != nullptr) written = std::fclose(f) == 0 && written;
    if (f != nullptr) std::fclose(std::fopen(temp.c_str(), "wb"));  // the probe is not a snapshot
    // The saved value covers opening, writing and flushing; when it is 0, the failure came from
    // closing.
    if (!written) return "cannot write '" + snapshot + "': " + std::strerror(saved ? saved : errno);
    if (jpeg) {
        // Reached only when the probe file could be written, so a disk problem is reported ahead
        // of a missing JPEG library. The handle is released at once, since only whether the
        // library loads matters.
        if (void* lib = dlopen("libturbojpeg.so.0", RTLD_LAZY)) {
            dlclose(lib);
        } else {
            return "cannot write '" + snapshot + "': the JPEG library libturbojpeg.so.0 cannot be loaded";
        }
    }
    return "the library could not write the snapshot '" + snapshot + "'";
}

}  // namespace

int VideoCommand(int argc, char** argv) {
    ArgReader args(argc, argv, 2);
    VideoSettings settings;
    std::string input, output, snapshot;
    std::optional<FrameOrTime> at;
    std::string codec;
    // Negative means no limit. --frames accepts nothing below 1, so the sign alone tells whether
    // it was given.
    int64_t maxFrames = -1;
    bool quiet = false, benchmark = false, keepGoing = false;
    while (!args.done()) {
        if (TakePositional(args, &input, "input")) continue;
        const std::string opt = args.Take();
        if (opt == "-h" || opt == "--help") {
            std::fputs(kHelp, stdout);
            std::fputs(VideoOptionsHelp().c_str(), stdout);
            return kExitOk;
        } else if (opt == "-o" || opt == "--output") {
            output = args.Value(opt);
        } else if (opt == "--codec") {
            codec = args.Value(opt);
        } else if (opt == "--frames") {
            maxFrames = ParseInt(opt, args.Value(opt), 1, INT32_MAX);
        } else if (opt == "--snapshot") {
            snapshot = args.Value(opt);
        } else if (opt == "--at") {
            at = ParseAt(args.Value(opt));
        } else if (opt == "--keep-going") {
            keepGoing = true;
        } else if (opt == "--benchmark") {
            benchmark = true;
        } else if (opt == "--quiet" || opt == "-q") {
            quiet = true;
        } else if (!ParseVideoOption(opt, args, &settings)) {
            UsageError("unknown option '" + opt + "' for qzproc video (see qzproc video --help)");
        }
    }
    if (input.empty()) UsageError("qzproc video needs an input file (see qzproc video --help)");
    if (output.empty() && snapshot.empty()) UsageError("qzproc video needs -o OUT or --snapshot FILE");
    OutKind kind = OutKind::None;
    std::string error;
    if (!output.empty()) {
        if (!OutputRefusal(output).empty()) RuntimeError(OutputRefusal(output));
        // The order of these tests matters: a device or pipe gets Y4M whatever its ending, so a
        // pipe named x.png is not treated as a PNG. OutputKindOf is asked last and supplies the
        // message for endings it does not take.
        if (output == "-" || EndsWith(output, ".y4m") || IsDeviceOrPipe(output)) kind = OutKind::Y4m;
        else if (EndsWith(output, ".yuv")) kind = OutKind::Raw;
        else if (EndsWith(output, ".png")) kind = OutKind::Png;
        else if (!OutputKindOf(output, &error).empty()) kind = OutKind::Container;
        else UsageError(error);
    }
    if (!codec.empty() && kind != OutKind::Container)
        UsageError("--codec names the encoder of a container output (.mkv, .mp4, ...), not of '" + output + "'");
    int32_t jpeg = 0;
    if (!snapshot.empty()) {
        if (EndsWith(snapshot, ".bmp")) jpeg = 0;
        else if (EndsWith(snapshot, ".jpg") || EndsWith(snapshot, ".jpeg")) jpeg = 1;
        else UsageError("unknown snapshot type '" + snapshot + "' (use a .bmp, .jpg or .jpeg file)");
    }
    // A streamed output takes all frames, so a picked frame has a use only with a snapshot or a
    // PNG.
    if (at && snapshot.empty() && kind != OutKind::Png) UsageError("--at needs --snapshot or a .png output");
    // The library takes the snapshot's name as UTF-8: a name it cannot take fails before any work.
    if (!snapshot.empty()) WidePath(snapshot);
    CheckVideoSettings(settings);
    // Compared before any output is opened, so that writing cannot destroy the input being read.
    if (!output.empty() && !SameFileRefusal(input, output).empty()) RuntimeError(SameFileRefusal(input, output));
    const WatermarkFiles watermarks = ReadWatermarks(settings);

    // Every frame goes out: as Y4M, raw I420 frames, or encoded into a container.
    const bool streamed = kind == OutKind::Y4m || kind == OutKind::Raw || kind == OutKind::Container;
    VideoJob job;
    job.input = input;
    // Left empty for a PNG or a snapshot alone: those files are written from the onFrame callback
    // and not by the job.
    job.output = streamed ? output : std::string();
    job.codec = codec;
    job.maxFrames = maxFrames;
    job.keepGoing = keepGoing;
    job.warn = [](const std::string& line) { std::fprintf(stderr, "qzproc: warning: %s\n", line.c_str()); };
    // Declared outside the callbacks because they are opened in one, written in another and
    // committed after the job returns. "out" serves only the PNG; "snap" serves the snapshot.
    OutputFile out, snap;
    std::optional<Progress> progress;
    double fps = 25;
    int64_t stated = 0;
    int inW = 0, inH = 0;
    // Only one frame is wanted: seek to it instead of decoding everything before it.
    bool seeked = false;
    job.opened = [&](const VideoStreamInfo& info, int w, int h, VideoJobStart* begin) {
        // The stream's own turn, which the auto direction follows, comes with the job's settings.
        VideoSettings given = settings;
        // What the stream says is copied into the local settings first, because the next
        // assignment replaces begin->video as a whole.
        given.host.streamDirection = begin->video.streamDirection;
        given.host.streamColorimetry = begin->video.streamColorimetry;
        begin->video = HostSettings(given, w, h, watermarks, job.warn);
        inW = w;
        inH = h;
        fps = double(info.frameRateNum) / info.frameRateDen;
        stated = info.frameCount;
        if (kind == OutKind::Png && !out.Open(output, &error)) RuntimeError(error);
        // Reserve rather than Open: the library writes the snapshot itself and is given a
        // temporary path, not an open file.
        if (!snapshot.empty() && !snap.Reserve(snapshot, &error)) RuntimeError(error);
        // Seeking is ruled out for streamed outputs, which need the earlier frames, and with
        // --frames, whose limit counts from the start. Frame 50 at 25 fps becomes a seek to 2.0 s.
        if (!streamed && at && maxFrames < 0) {
            const double seconds = at->isTime ? at->seconds : at->frame / fps;
            begin->seekSeconds = seconds;
            // A target of 0 starts at the beginning, so the job's frame count then still covers
            // the whole input.
            seeked = seconds > 0;
        }
        int64_t total = info.frameCount;
        // The smaller of the two counts wins, and 0 stands for unknown: 300 stated frames with
        // --frames 100 give 100, and so does an unknown count with the same limit.
        if (maxFrames > 0 && (total == 0 || maxFrames < total)) total = maxFrames;
        progress.emplace(!quiet && StderrIsTerminal() && streamed, total);
    };
    job.progress = [&](int64_t done, int64_t) {
        if (done > 0) progress->Update(done);
        return true;
    };
    const FrameOrTime first{};
    // A reference to one of two locals that both outlive the job; without --at the default value
    // picks the first frame.
    const FrameOrTime& pick = at ? *at : first;
    // An output that was not asked for counts as done from the start, so the stop test in onFrame
    // and the check in finishing need no extra cases.
    bool snapshotDone = snapshot.empty(), pngDone = kind != OutKind::Png;
    const bool drawWatermark = watermarks.resource != nullptr && !settings.host.hideResourceWatermark;
    // Returning true asks for more frames and false ends the job. Frames before the picked one
    // pass straight through.
    job.onFrame = [&](const VideoJobFrame& frame, qzhost::HostProcess& process) {
        if (!Matches(pick, frame.index, frame.seconds, fps)) return true;
        if (!snapshotDone) {
            // The library's capture of the frame just processed, into the temporary name (whatever its ending).
            if (process.Process(frame.source) == nullptr ||
                PCCapturePicture(process.process(), WidePath(snap.tempPath()).c_str(), jpeg, drawWatermark ? 1 : 0) != 1)
                RuntimeError(SnapshotFailure(snapshot, snap.tempPath(), jpeg != 0, inW, inH));
            snapshotDone = true;
        }
        if (!pngDone) {
            const YV12Picture* picture = process.Process(frame.source);
            if (picture == nullptr) RuntimeError("the video process returned no frame for frame " + std::to_string(frame.index));
            // Back to RGB as the frame's colours were read.
            const int c = qzhost::AppliedColorimetry(process.settings());
            if (!WritePng(out.file(), Yv12ToRgb(picture, qzhost::ColorimetryMatrix(c), qzhost::ColorimetryRange(c)), &error))
                RuntimeError("cannot write '" + output + "': " + error);
            pngDone = true;
        }
        // A streamed run goes on to its end even after the snapshot is taken. Without a streamed
        // output the job stops as soon as the last single-frame file is written.
        return streamed || !(snapshotDone && pngDone);
    };
    // Words the target as the user gave it, "12.5s" or "frame 40", for the two messages below.
    auto describe = [&](const FrameOrTime& a) {
        char text[64];
        if (a.isTime) std::snprintf(text, sizeof text, "%gs", a.seconds);
        else std::snprintf(text, sizeof text, "frame %" PRId64, a.frame);
        return std::string(text);
    };
    // A frame that never came fails the run before the output takes its name.
    job.finishing = [&](int64_t frames) {
        // Tells a limit set too low from an input that is too short. With --frames 10 --at 20 the
        // run stops after 10 frames, which is a command line error, not a fault of the input.
        if ((!snapshotDone || !pngDone) && maxFrames >= 0 && frames >= maxFrames)
            UsageError("--frames " + std::to_string(maxFrames) + " ends the run before " + describe(pick));
        if (!snapshotDone || !pngDone) {
            // After a seek, the frames counted are only those from the seek point on, so the
            // stream's stated count is used instead. If that is 0, the message leaves the number
            // out.
            const int64_t known = seeked ? stated : frames;
            RuntimeError("the input ends before " + describe(pick) +
                         (known > 0 ? " (it has " + std::to_string(known) + " frames)" : ""));
        }
    };
    const Clock::time_point start = Clock::now();
    const VideoJobResult result = RunVideoJob(job);
    // Clears the progress line before any message goes to standard error. It may be unset if the
    // job failed before the opened callback ran.
    if (progress) progress->Finish();
    // Measured before the benchmark's second pass, so that pass does not count towards the run's
    // time.
    const double wall = Seconds(Clock::now() - start);
    const int64_t frames = result.frames;
    const int outW = result.outWidth, outH = result.outHeight;
    if (!result.ok) RuntimeError(result.error);
    // The second pass runs before the outputs are committed, so an interruption there leaves none.
    std::string alone;
    // Standard input has been consumed by the run and cannot be decoded again, so its benchmark
    // line lacks the decoding-alone figure.
    if (benchmark && input != "-") {
        // Decoding alone, in a second pass over the same frames: inside the run above
        // the decoder's threads overlap the processing, so its share there is smaller.
        std::unique_ptr<VideoSource> again = OpenVideoSource(input, &error);
        if (!again) RuntimeError(error);
        const Clock::time_point t0 = Clock::now();
        int64_t n = 0;
        while (n < frames && again->Next()) ++n;
        const double seconds = Seconds(Clock::now() - t0);
        char text[128];
        std::snprintf(text, sizeof text, "; decoding alone %.2f s (%.1f fps)", seconds,
                      seconds > 0 ? n / seconds : 0.0);
        alone = text;
    }
    // Commits wait until the job's result and the second pass have been checked; a failure in
    // either throws above, before these files take their final names.
    if (kind == OutKind::Png && !out.Commit(&error)) RuntimeError(error);
    if (!snapshot.empty() && !snap.Commit(&error)) RuntimeError(error);
    const double decodeTime = result.decodeSeconds, processTime = result.processSeconds, writeTime = result.writeSeconds;
    VideoStreamInfo info;
    info.frameRateNum = result.rateNum;
    info.frameRateDen = result.rateDen;

    if (kind == OutKind::Raw && !quiet)
        // Raw frames carry no size: say what a reader needs.
        std::fprintf(stderr, "qzproc: %lld raw I420 frames of %dx%d at %d/%d fps in '%s' (read with ffmpeg -f rawvideo "
                     "-pix_fmt yuv420p -s %dx%d -r %d/%d -i ...)\n",
                     static_cast<long long>(frames), outW, outH, info.frameRateNum, info.frameRateDen, output.c_str(),
                     outW, outH, info.frameRateNum, info.frameRateDen);
    // --benchmark prints the summary even with --quiet or when standard error is not a terminal;
    // without it, only an interactive streamed run gets one.
    if (benchmark || (!quiet && StderrIsTerminal() && streamed)) {
        // Guards the division when a phase took no measurable time. 250 frames in 2 s give 125
        // fps.
        auto rate = [&](double seconds) { return seconds > 0 ? frames / seconds : 0.0; };
        std::fprintf(stderr,
                     "qzproc: %lld frames, %dx%d to %dx%d, in %.2f s: %.1f fps%s; in the run: decoding %.2f s, "
                     "processing %.2f s (%.1f fps), writing %.2f s\n",
                     static_cast<long long>(frames), inW, inH, outW, outH, wall, rate(wall), alone.c_str(), decodeTime,
                     processTime, rate(processTime), writeTime);
    }
    return kExitOk;
}

}  // namespace qzproc
