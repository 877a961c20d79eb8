// SPDX-License-Identifier: BSD-2-Clause
// qzproc: runs video and audio through the QZ_DataProcess library.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "QZ_DataProcessExt.h"
#include "media/cleanup.h"
#include "qzproc/cli.h"
#include "qzproc/commands.h"

namespace qzproc {

// Paths are bytes whatever the locale: they are decoded as UTF-8, which the
// library encodes back to the same bytes. The library cannot encode what is
// not UTF-8 (no code point stands for a stray byte), so such a path is
// refused by name.
std::wstring WidePath(const std::string& path) {
    static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    std::wstring wide;
    const auto* s = reinterpret_cast<const unsigned char*>(path.data());
    const size_t n = path.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        bool ok = extra >= 0 && n - i > size_t(extra);
        uint32_t c = extra == 0 ? b : extra == 1 ? b & 0x1Fu : extra == 2 ? b & 0x0Fu : b & 0x07u;
        for (int k = 1; ok && k <= extra; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (s[i + k] & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF would not come back as the same bytes.
        if (!ok || c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            RuntimeError("the path '" + path + "' is not valid UTF-8, which the library needs for its files");
        if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
            wide.push_back(wchar_t(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(wchar_t(c));
        }
        i += size_t(extra) + 1;
    }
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

}  // namespace

}  // namespace qzproc

int main(int argc, char** argv) {
    using namespace qzproc;
    InstallSignalHandlers();
    try {
        // A level's figures and bytes on demand: the library reads no environment itself.
        if (const char* level = std::getenv("QZ_CPU_LEVEL"); level != nullptr && *level != '\0')
            if (!QZXSetCpuLevel(level))
                UsageError(std::string("QZ_CPU_LEVEL=") + level +
                           " is not a level this library and CPU run (c, sse41, avx2, avx512, neon, wasm)");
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
