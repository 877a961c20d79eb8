// SPDX-License-Identifier: BSD-2-Clause
// qzproc audio: a file's audio through an AudioProcess into a WAV file.
#include <cstdio>
#include <vector>

#include "QZ_DataProcessExt.h"
#include "media/ffmpeg_audio.h"
#include "media/output_file.h"
#include "media/wav.h"
#include "qzproc/cli.h"
#include "qzproc/commands.h"
#include "qzproc/progress.h"
#include "qzproc/settings.h"

namespace qzproc {

namespace {

const char kHelp[] =
    "Usage: qzproc audio IN -o OUT.wav [options]\n"
    "\n"
    "Decodes the audio of IN (any file FFmpeg reads) to 16-bit samples, runs them\n"
    "through the library's audio process and writes a 16-bit PCM WAV file (OUT -\n"
    "writes it to standard output).\n"
    "\n"
    "  -o, --output OUT        the WAV file\n"
    "  --quiet                 no progress line\n"
    "  -h, --help              this text\n"
    "\n";

// The process comes from the library's create function, so unique_ptr has to hand it back to the
// library instead of using delete.
struct AudioDeleter {
    void operator()(AudioDecoder* p) const { PCDestroyAudioProcess(p); }
};

}  // namespace

// Settles all options first, then builds a chain that is pulled from its end: each ReadSamples
// call makes the process fetch from the decoder, and the result goes to the WAV writer. Errors
// leave as a Failure exception, and the locals clean up while it unwinds.
int AudioCommand(int argc, char** argv) {
    ArgReader args(argc, argv, 2);
    std::string input, output;
    qzhost::AudioSettings settings;
    bool quiet = false;
    while (!args.done()) {
        if (TakePositional(args, &input, "input")) continue;
        const std::string opt = args.Take();
        if (opt == "-h" || opt == "--help") {
            std::fputs(kHelp, stdout);
            std::fputs(AudioOptionsHelp().c_str(), stdout);
            return kExitOk;
        } else if (opt == "-o" || opt == "--output") {
            output = args.Value(opt);
        } else if (opt == "--quiet" || opt == "-q") {
            quiet = true;
        } else if (!ParseAudioOption(opt, args, &settings)) {
            UsageError("unknown option '" + opt + "' for qzproc audio (see qzproc audio --help)");
        }
    }
    // Copies, because a value left at 0 may be filled in from the source further down.
    int32_t rate = settings.outputRate, channels = settings.outputChannels;
    const int32_t volume = settings.volume;
    const int quality = settings.quality;
    if (input.empty()) UsageError("qzproc audio needs an input file (see qzproc audio --help)");
    if (output.empty()) UsageError("qzproc audio needs -o OUT.wav");
    if (!OutputRefusal(output).empty()) RuntimeError(OutputRefusal(output));
    if (output != "-" && !EndsWith(output, ".wav") && !IsDeviceOrPipe(output)) UsageError("unknown output type '" + output + "' (use a .wav file, or -)");

    FfmpegAudioDecoder decoder(input);
    if (!decoder.ok()) RuntimeError(decoder.error());
    const AudioFormat source = *decoder.GetFormat();
    if (source.channels > 2)
        RuntimeError("'" + input + "' has " + std::to_string(source.channels) +
                     " channels; the library converts mono and stereo only");
    // Rate 0 asks for no conversion; otherwise both rate and channels are given.
    const bool convert = rate != 0 || channels != 0;
    if (convert) {
        // With only a rate of 48000 given and a mono source, the process is asked for 48000 Hz and
        // 1 channel.
        if (rate == 0) rate = source.sampleRate;
        if (channels == 0) channels = source.channels;
    }
    std::unique_ptr<AudioDecoder, AudioDeleter> process(
        PCCreateAudioProcess(&decoder, convert ? rate : 0, convert ? channels : 0, 16));
    // The process was given the decoder's address. Being declared after the decoder, it is
    // destroyed before it; keep that order.
    if (!process) RuntimeError("the library could not create an audio process");
    PCSetVolum(process.get(), volume);
    if (!QZXSetAudioQuality(process.get(), quality)) RuntimeError("the library could not select the audio quality");
    const AudioFormat* format = process->GetFormat();

    std::string error;
    OutputFile out;
    // Opened only after the input and the process have proved usable, so those failures leave no
    // temporary file behind.
    if (!out.Open(output, &error)) RuntimeError(error);
    // The header takes the format the process delivers, which differs from source when converting.
    WavWriter wav(out.file(), format->sampleRate, format->channels);
    const AudioStreamInfo info = decoder.Info();
    // Counted in output frames, the same unit as progress.Update: 2.5 s at 48000 Hz is 120000.
    // Zero stands for an unknown length.
    const int64_t expected = info.sampleFrames > 0 ? int64_t(info.duration * format->sampleRate) : 0;
    const bool shown = !quiet && StderrIsTerminal() && output != "-";
    Progress progress(shown, expected, "sample frames");
    const Clock::time_point start = Clock::now();
    // A whole number of frames per read keeps channels in step.
    std::vector<int16_t> buffer(size_t(kAudioReadFrames) * format->channels);
    // A read that converts to nothing is not the end: the decoder's own end is (a
    // bounded number of empty reads guards against a decoder that never says so).
    for (int empty = 0; empty < 1000;) {
        // After the decoder's end one more read gives the converter's tail.
        const bool ended = decoder.Slot5(nullptr) == 1;
        // n counts single samples, not frames. The decoder was asked about its end before this
        // read, so a read during which it runs out is still followed by another for the tail.
        const int32_t n = process->ReadSamples(buffer.data(), int32_t(buffer.size()));
        if (n <= 0) {
            // An error ends the loop here as well and is reported after it.
            if (ended || !decoder.error().empty()) break;
            ++empty;
            continue;
        }
        // Only empty reads in a row count towards the limit.
        empty = 0;
        if (!wav.Write(buffer.data(), size_t(n))) WriteError(output);
        progress.Update(int64_t(wav.samples() / format->channels));
    }
    progress.Finish();
    // Thrown before Commit, so the destructor of out removes the partial file and the final name
    // is left untouched.
    if (!decoder.error().empty()) RuntimeError(decoder.error());
    // Finish needs the stream still open, and Commit closes it, so this order matters.
    if (!wav.Finish()) WriteError(output);
    if (!out.Commit(&error)) RuntimeError(error);
    if (shown) {
        const double wall = Seconds(Clock::now() - start);
        // samples() covers all channels: 96000 samples in stereo are 48000 frames, or 1 s at 48000
        // Hz.
        const double played = double(wav.samples() / format->channels) / format->sampleRate;
        std::fprintf(stderr, "qzproc: %.2f s of audio, %d Hz %d ch to %d Hz %d ch, in %.2f s: %.0fx real time\n",
                     played, source.sampleRate, source.channels, format->sampleRate, format->channels, wall,
                     wall > 0 ? played / wall : 0.0);
    }
    return kExitOk;
}

}  // namespace qzproc
