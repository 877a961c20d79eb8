// SPDX-License-Identifier: BSD-2-Clause
// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#if defined(__linux__)
#include <sched.h>
#endif
#if !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstring>
#include <cwchar>

namespace qz::platform {

namespace {
// Any function of this module identifies it to dladdr.
void ModuleAnchor() {}
}  // namespace

void GetModuleFileName(void* moduleHandle, wchar_t* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    buffer[0] = L'\0';
    const char* name = nullptr;
    Dl_info info{};
    if (moduleHandle == nullptr) {
        if (dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) != 0) name = info.dli_fname;
    }
    if (name == nullptr) return;
    char resolved[PATH_MAX];
    // realpath makes the path absolute and resolves symbolic links. If it fails, the name stays as
    // the loader reported it, which may be relative.
    const char* path = realpath(name, resolved) != nullptr ? resolved : name;
    std::mbstate_t state{};
    size_t out = 0;
    const char* p = path;
    const char* end = path + std::strlen(path);
    // Stopping at out + 1 < capacity keeps one slot for the terminator, so a longer path is cut
    // without notice and a capacity of 1 yields an empty string.
    while (p < end && out + 1 < capacity) {
        wchar_t wc;
        size_t n = std::mbrtowc(&wc, p, size_t(end - p), &state);
        if (n == 0 || n == size_t(-1) || n == size_t(-2)) {
            // Not valid in the current locale: keep the byte as it is.
            wc = wchar_t(static_cast<unsigned char>(*p));
            n = 1;
            // A failed mbrtowc leaves the conversion state unspecified, so it starts afresh for
            // the next byte.
            state = std::mbstate_t{};
        }
        buffer[out++] = wc;
        p += n;
    }
    buffer[out] = L'\0';
}

// RTLD_NOW makes an unresolved function fail the load here instead of at its first call;
// RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded later.
void* LoadLibrary(const char* name) { return name != nullptr ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* GetProcAddress(void* library, const char* symbol) {
    return library != nullptr && symbol != nullptr ? dlsym(library, symbol) : nullptr;
}

void FreeLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

// Encodes as UTF-8 whatever the process locale, so paths do not depend on
// setlocale having been called by the host.
size_t NarrowPathCapacity() { return PATH_MAX; }

int UsableProcessors() {
#if defined(__EMSCRIPTEN__)
    return 1;  // no shared memory between workers
#else
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    // Reached on Linux only when the affinity query fails, as it does when the kernel's mask is
    // larger than cpu_set_t. This counts online processors and ignores affinity.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n < INT_MAX ? n : INT_MAX) : 1;
#endif
}

void AtFork(void (*prepare)(), void (*parent)(), void (*child)()) {
#if !defined(__EMSCRIPTEN__)
    pthread_atfork(prepare, parent, child);
#else
    (void)prepare, (void)parent, (void)child;
#endif
}

bool WideToMultiByte(const wchar_t* path, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return false;
    // The zero fill also supplies the terminator, because put never writes the last byte.
    std::memset(out, 0, capacity);
    if (path == nullptr) return false;
    size_t n = 0;
    auto put = [&](unsigned char c) {
        if (n + 1 >= capacity) return false;  // room for the terminator
        out[n++] = char(c);
        return true;
    };
    for (const wchar_t* w = path; *w != L'\0'; ++w) {
        uint32_t c = uint32_t(*w);
        // Joins a UTF-16 pair where wchar_t has 2 bytes: D83D DE00 gives 0x10000 + 0xF400 + 0x200
        // = 0x1F600. Reading w[1] stays in bounds, since *w is not the terminator.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(w[1]) - 0xDC00);
            ++w;
        }
        // An unpaired surrogate has no UTF-8 form. A negative wchar_t also ends here, as the
        // unsigned conversion makes it huge.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            std::memset(out, 0, capacity);
            return false;
        }
        bool ok;
        if (c < 0x80) {
            ok = put(uint8_t(c));
        } else if (c < 0x800) {
            // For example, 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
            ok = put(uint8_t(0xC0 | (c >> 6))) && put(uint8_t(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            ok = put(uint8_t(0xE0 | (c >> 12))) && put(uint8_t(0x80 | ((c >> 6) & 0x3F))) &&
                 put(uint8_t(0x80 | (c & 0x3F)));
        } else {
            ok = put(uint8_t(0xF0 | (c >> 18))) && put(uint8_t(0x80 | ((c >> 12) & 0x3F))) &&
                 put(uint8_t(0x80 | ((c >> 6) & 0x3F))) && put(uint8_t(0x80 | (c & 0x3F)));
        }
        // A sequence may have been cut midway; clearing everything keeps a shortened path from
        // naming another file.
        if (!ok) {
            std::memset(out, 0, capacity);
            return false;
        }
    }
    return true;
}

}  // namespace qz::platform
