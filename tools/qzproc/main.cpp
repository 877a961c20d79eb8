// qzproc: runs video and audio through the QZ_DataProcess library.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "qzproc/cli.h"
#include "qzproc/commands.h"

namespace qzproc {

volatile std::sig_atomic_t g_interrupted = 0;

void ThrowIfInterrupted() {
    if (g_interrupted) RuntimeError("interrupted; nothing was written");
}

std::wstring WidePath(const std::string& path) {
    std::wstring wide(path.size() + 1, L'\0');
    const size_t n = std::mbstowcs(wide.data(), path.c_str(), wide.size());
    if (n == size_t(-1)) RuntimeError("the path '" + path + "' is not valid in the current locale");
    wide.resize(n);
    return wide;
}

namespace {

const char kHelp[] =
    "Usage: qzproc COMMAND [options]\n"
    "\n"
    "Runs video and audio through the QZ_DataProcess library.\n"
    "\n"
    "Commands:\n"
    "  video IN -o OUT     crop, scale, adjust, filter, flip and watermark a video\n"
    "  audio IN -o OUT.wav resample, remix and scale the volume of the audio\n"
    "  info IN             the decoder's format and what the process would report\n"
    "  demo [DIR]          generated pattern, tone and watermark through many settings\n"
    "  resource IMAGE -o OUT.y41a\n"
    "                      make a \"Y41A\" watermark file from a PNG or 32-bit BMP\n"
    "\n"
    "qzproc COMMAND --help describes each command. Exit status: 0 done, 1 failed\n"
    "while running, 2 bad command line.\n";

extern "C" void OnSignal(int) { g_interrupted = 1; }

}  // namespace

}  // namespace qzproc

int main(int argc, char** argv) {
    using namespace qzproc;
    // Wide paths for the library follow the user's encoding; numbers stay in the C locale.
    std::setlocale(LC_CTYPE, "");
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // A reader that goes away shows up as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        if (argc < 2) UsageError("no command given (see qzproc --help)");
        const std::string command = argv[1];
        if (command == "-h" || command == "--help" || command == "help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (command == "video") return VideoCommand(argc, argv);
        if (command == "audio") return AudioCommand(argc, argv);
        if (command == "info") return InfoCommand(argc, argv);
        if (command == "demo") return DemoCommand(argc, argv);
        if (command == "resource") return ResourceCommand(argc, argv);
        UsageError("unknown command '" + command + "' (use video, audio, info, demo or resource)");
    } catch (const Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "qzproc: %s\n", failure.what());
        return failure.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "qzproc: out of memory\n");
        return kExitRuntime;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qzproc: %s\n", e.what());
        return kExitRuntime;
    }
}
