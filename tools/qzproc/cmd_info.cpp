// SPDX-License-Identifier: BSD-2-Clause
// qzproc info: what the decoders report and what a process would report.
#include <cstdio>
#include <memory>

#include "media/ffmpeg_audio.h"
#include "media/ffmpeg_video.h"
#include "media/open_video.h"
#include "media/y4m.h"
#include "qzproc/cli.h"
#include "qzproc/commands.h"
#include "qzproc/settings.h"
#include "settings_table.h"

namespace qzproc {

namespace {

// Opens one input with the video and the audio decoders, builds the library's process objects over
// them with the given options, and prints both formats side by side. Video and audio are handled
// independently, so either may be absent, but not both. The work falls into two phases: option
// parsing, opening and process creation come first and may throw, and printing starts only after
// that. The decoder's size and rate feed the settings, so each decoder has to be open before its
// process object is made.
const char kHelp[] =
    "Usage: qzproc info IN [video options] [audio options]\n"
    "\n"
    "Prints the format that the decoders report for IN and the format that the\n"
    "library's process objects would report with the options given (the video\n"
    "options of qzproc video, the audio options of qzproc audio).\n"
    "\n";

// Hands the pointer back to the library that made it in PCCreateAudioProcess, where a unique_ptr
// would otherwise call delete. The converter is declared after the audio decoder it was created
// from, so it is destroyed first, while that decoder still exists.
struct AudioDeleter {
    void operator()(AudioDecoder* p) const { PCDestroyAudioProcess(p); }
};

// Values outside the four named modes all print as "source", so a newly added mode would show up
// under that name until it gets a case here.
const char* AspectName(int32_t mode) {
    switch (mode) {
        case QZ_ASPECT_NONE: return "none";
        case QZ_ASPECT_16_9: return "16:9";
        case QZ_ASPECT_4_3: return "4:3";
        case QZ_ASPECT_FILL: return "fill";
        default: return "source";
    }
}

}  // namespace

int InfoCommand(int argc, char** argv) {
    ArgReader args(argc, argv, 2);
    VideoSettings settings;
    qzhost::AudioSettings audioSettings;
    std::string input;
    while (!args.done()) {
        if (TakePositional(args, &input, "input")) continue;
        const std::string opt = args.Take();
        if (opt == "-h" || opt == "--help") {
            std::fputs(kHelp, stdout);
            std::fputs(VideoOptionsHelp().c_str(), stdout);
            std::fputs(AudioOptionsHelp().c_str(), stdout);
            return kExitOk;
        } else if (!ParseVideoOption(opt, args, &settings) && !ParseAudioOption(opt, args, &audioSettings)) {
            UsageError("unknown option '" + opt + "' for qzproc info (see qzproc info --help)");
        }
    }
    if (input.empty()) UsageError("qzproc info needs an input file (see qzproc info --help)");
    CheckVideoSettings(settings);
    const WatermarkFiles watermarks = ReadWatermarks(settings);

    // Keeps the reason the video could not be opened. It is used twice: as the failure when there
    // is no audio either, and in the "video none" line when there is.
    std::string error;
    std::unique_ptr<VideoSource> video = OpenVideoSource(input, &error);
    std::unique_ptr<FfmpegAudioDecoder> audio;
    // Standard input cannot be read a second time by another decoder, and Y4M carries no sound, so
    // neither gets an audio decoder.
    if (input != "-" && !IsY4mFile(input)) {
        audio = std::make_unique<FfmpegAudioDecoder>(input);
        // A decoder that did not open is dropped, so from here on a non-null audio means usable
        // audio.
        if (!audio->ok()) audio.reset();
    }
    if (!video && !audio) RuntimeError(error);
    // Everything that can fail is checked before the first line is printed.
    const auto warn = [](const std::string& line) { std::fprintf(stderr, "qzproc: warning: %s\n", line.c_str()); };
    qzhost::HostProcess process(warn);
    qzhost::Settings host;
    if (video) {
        const VideoFormat* format = video->GetFormat();
        // Under the auto direction the frames turn as the stream says, as in qzproc video.
        if (const auto* ff = dynamic_cast<const FfmpegVideoDecoder*>(video.get()))
            settings.host.streamDirection = ff->Direction();
        // And its colours as its tags say.
        settings.host.streamColorimetry = video->Colorimetry();
        host = HostSettings(settings, format->width, format->height, watermarks, warn);
        process.Configure(host);
        // The process object has to exist before its GetFormat is asked for in the printing phase.
        if (!process.Announce(format->width, format->height)) RuntimeError("the library could not create a video process");
    }
    const int rate = audioSettings.outputRate, channels = audioSettings.outputChannels;
    // Zero means "not given". With neither option both arguments below are 0. With only one given,
    // the other comes from the decoder: a rate of 48000 on a 44100 Hz stereo input asks for 48000
    // Hz and 2 channels.
    const bool convert = rate != 0 || channels != 0;
    std::unique_ptr<AudioDecoder, AudioDeleter> converter;
    if (audio) {
        const AudioFormat* format = audio->GetFormat();
        converter.reset(PCCreateAudioProcess(audio.get(), convert ? (rate ? rate : format->sampleRate) : 0,
                                             convert ? (channels ? channels : format->channels) : 0, 16));
        if (!converter) RuntimeError("the library could not create an audio process");
    }

    std::printf("input     %s\n", input.c_str());
    if (video) {
        const VideoStreamInfo info = video->Info();
        const VideoFormat* format = video->GetFormat();
        std::printf("video     %s in %s, %s, %dx%d, %.3f fps (%d/%d)", info.codec.c_str(), info.container.c_str(),
                    info.pixelFormat.c_str(), format->width, format->height,
                    double(info.frameRateNum) / info.frameRateDen, info.frameRateNum, info.frameRateDen);
        if (info.frameCount > 0) std::printf(", %lld frames", static_cast<long long>(info.frameCount));
        if (info.duration > 0) std::printf(", %.2f s", info.duration);
        std::printf("\n  decoder GetFormat %dx%d, delivered as YV12\n", format->width, format->height);
        const VideoFormat* out = process.process()->GetFormat();
        std::printf("  process GetFormat %dx%d", out->width, out->height);
        // The scaling note appears only when both target sides are set; otherwise the size printed
        // above stands alone.
        if (host.width > 0 && host.height > 0)
            std::printf(" (output target, %s scaling, aspect %s)", host.method == QZ_SCALE_NEAREST ? "nearest" : "bilinear",
                        AspectName(host.aspect));
        RECT crop;
        int tw = 0, th = 0;
        // The crop is worked out on the size after turning, not on the decoder's size, so
        // TurnedSize must fill tw and th before CropRect reads them.
        qzhost::TurnedSize(host, format->width, format->height, &tw, &th);
        if (qzhost::CropRect(host, tw, th, &crop))
            std::printf(" (crop %d,%d,%d,%d)", crop.left, crop.top, crop.right, crop.bottom);
        std::printf("\n");
    } else {
        // Reached only when audio opened, since the run has already failed if both were missing.
        std::printf("video     none (%s)\n", error.c_str());
    }
    if (audio) {
        const AudioStreamInfo info = audio->Info();
        const AudioFormat* format = audio->GetFormat();
        std::printf("audio     %s, %s, %d Hz, %d channels", info.codec.c_str(), info.sampleFormat.c_str(),
                    format->sampleRate, format->channels);
        if (info.duration > 0) std::printf(", %.2f s", info.duration);
        std::printf("\n  decoder GetFormat %d Hz, %d channels, %d bits, %d bytes/s\n", format->sampleRate,
                    format->channels, format->bitsPerSample, format->bytesPerSecond);
        // The converter is non-null whenever audio is, because its creation was checked before
        // printing began.
        const AudioFormat* out = converter->GetFormat();
        std::printf("  process GetFormat %d Hz, %d channels, %d bits, %d bytes/s%s\n", out->sampleRate,
                    out->channels, out->bitsPerSample, out->bytesPerSecond,
                    convert ? "" : " (the decoder's, no conversion)");
    } else {
        std::printf("audio     none\n");
    }
    return kExitOk;
}

}  // namespace qzproc
