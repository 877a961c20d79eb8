// SPDX-License-Identifier: BSD-2-Clause
// The Win32 platform layer, run under wine: paths, modules, resources of
// this program, whole-file writes and the JPEG encoder. No GoogleTest for
// this target, so checks count their failures themselves.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#undef FindResource
#undef GetModuleFileName
#undef LoadLibrary

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "interface/entry.h"
#include "platform/file.h"
#include "platform/jpeg.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/resource.h"

namespace {

// Check is the one place that changes these tallies. A failed check does not stop the run, so
// later checks still execute, and wmain turns g_failures into the exit code.
int g_checks = 0, g_failures = 0;

void Check(bool ok, int line, const char* what) {
    ++g_checks;
    if (!ok) {
        ++g_failures;
        std::printf("FAIL line %d: %s\n", line, what);
    }
}
// The condition's own text becomes the message. The table-driven loops call Check directly with a
// fixed text, so a failing row is reported with the line of the check, not the line of the row.
#define CHECK(cond) Check((cond), __LINE__, #cond)

// Gives an empty vector both for a file that cannot be opened and for one with no bytes. Callers
// that must tell the two apart need something else, such as the result of the write before it.
std::vector<unsigned char> ReadAll(const wchar_t* path) {
    std::vector<unsigned char> bytes;
    FILE* f = _wfopen(path, L"rb");
    if (f == nullptr) return bytes;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

bool AllZero(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

void TestWideToMultiByte() {
    using qz::platform::WideToMultiByte;
    struct Case {
        const wchar_t* path;
        size_t capacity;
        bool ok;
        const char* expect;
    };
    const Case cases[] = {
        {L"abc.bmp", 8, true, "abc.bmp"},      // exactly fits with its terminator
        {L"abc.bmp", 7, false, ""},            // one byte short
        {L"", 1, true, ""},
        {L"caf\u00e9", 8, true, "caf\xe9"},    // in the ANSI code page (1252 in a fresh prefix)
        {L"\u4e2d.bmp", 16, false, ""},        // not in it: no '?' stand-in
        {nullptr, 8, false, ""},
    };
    for (const Case& c : cases) {
        char out[16];
        // The fill marks bytes the conversion leaves alone: a failure has to clear the whole given
        // capacity, so for "abc.bmp" with capacity 7 all seven bytes must change from 'x' to zero.
        std::memset(out, 'x', sizeof out);
        const bool ok = WideToMultiByte(c.path, out, c.capacity);
        Check(ok == c.ok, __LINE__, "WideToMultiByte result");
        if (ok)
            Check(std::strcmp(out, c.expect) == 0, __LINE__, "WideToMultiByte text");
        else
            Check(AllZero(out, c.capacity), __LINE__, "WideToMultiByte zero-fills on failure");
        Check(out[c.capacity] == 'x' || c.capacity == sizeof out, __LINE__, "WideToMultiByte stays in bounds");
    }
    CHECK(!WideToMultiByte(L"a", nullptr, 4));
}

void TestModules() {
    wchar_t path[512];
    qz::platform::GetModuleFileName(nullptr, path, 512);
    const size_t n = std::wcslen(path);
    const wchar_t* exe = L"qz_platform_test.exe";
    // The program name is 20 characters long, so the length test requires something in front of it
    // and keeps the pointer arithmetic from stepping before the start of path. It must come first
    // in the condition.
    CHECK(n > std::wcslen(exe) && _wcsicmp(path + n - std::wcslen(exe), exe) == 0);
    wchar_t small[6];
    std::wmemset(small, L'x', 6);
    // The buffer has 6 elements but only 5 are offered: 4 characters and the terminator may be
    // written, and the sixth must keep its 'x'.
    qz::platform::GetModuleFileName(nullptr, small, 5);
    CHECK(std::wcslen(small) == 4 && small[5] == L'x');

    // What DllMain does at process attach, here with this program's handle.
    const int registered = qz::LogRegistrationCount();
    qz::ModuleAttach(GetModuleHandleW(nullptr));
    CHECK(qz::LogRegistrationCount() == registered + 1);
    CHECK(std::wcscmp(qz::LoggedModulePath(), path) == 0 && std::wcscmp(qz::g_modulePath, path) == 0);

    void* kernel = qz::platform::LoadLibrary("kernel32.dll");
    CHECK(kernel != nullptr);
    CHECK(qz::platform::GetProcAddress(kernel, "GetTickCount") != nullptr);
    CHECK(qz::platform::GetProcAddress(kernel, "NoSuchFunction") == nullptr);
    qz::platform::FreeLibrary(kernel);
    CHECK(qz::platform::LoadLibrary("no_such_library.dll") == nullptr);
    CHECK(qz::platform::LoadLibrary(nullptr) == nullptr);
}

// The expected bytes come from the file wmain read, so that file has to be the one that was
// compiled in, both as LOGO and as id 7.
void TestResources(const std::vector<unsigned char>& logo) {
    using qz::platform::Resource;
    struct Case {
        void* module;
        const wchar_t* name;
        bool found;
    };
    const Case cases[] = {
        {nullptr, L"LOGO", true},
        {nullptr, L"logo", true},  // the system compares names without case
        {GetModuleHandleW(nullptr), L"LOGO", true},
        {nullptr, MAKEINTRESOURCEW(7), true},
        {nullptr, L"NOPE", false},
        {nullptr, MAKEINTRESOURCEW(8), false},
        {GetModuleHandleW(L"kernel32.dll"), L"LOGO", false},
    };
    for (const Case& c : cases) {
        Resource res;
        const bool found = qz::platform::FindResource(c.module, L"Y41A", c.name, &res);
        Check(found == c.found, __LINE__, "FindResource result");
        if (found)
            Check(res.size == logo.size() && std::memcmp(res.data, logo.data(), logo.size()) == 0, __LINE__,
                  "FindResource gives the bytes and their length");
    }
    Resource res;
    // The type is part of the key: LOGO exists under Y41A, so asking for it under PNG must miss.
    CHECK(!qz::platform::FindResource(nullptr, L"PNG", L"LOGO", &res));
    CHECK(!qz::platform::FindResource(nullptr, nullptr, L"LOGO", &res));
    CHECK(!qz::platform::FindResource(nullptr, L"Y41A", nullptr, &res));
    CHECK(!qz::platform::FindResource(nullptr, L"Y41A", L"LOGO", nullptr));
    CHECK(qz::platform::IsIntResource(MAKEINTRESOURCEW(7)) && !qz::platform::IsIntResource(L"LOGO"));
    // Registration is expected to be refused even with real bytes and a new name; the lookups
    // above are served by the module's own resources.
    CHECK(!qz::platform::RegisterResource(nullptr, L"Y41A", L"OTHER", logo.data(), logo.size()));
}

void TestFiles() {
    const char data[] = "0123456789";
    CHECK(qz::platform::CreateFileAndWrite(L"written.bin", data, 10));
    CHECK(ReadAll(L"written.bin").size() == 10);
    // Ten bytes are already there: appending would leave 13 and overwriting without truncation 10,
    // so the size of 3 below rules out both.
    CHECK(qz::platform::CreateFileAndWrite(L"written.bin", data, 3));  // replaces, not appends
    const std::vector<unsigned char> back = ReadAll(L"written.bin");
    CHECK(back.size() == 3 && std::memcmp(back.data(), data, 3) == 0);
    CHECK(qz::platform::CreateFileAndWrite(L"empty.bin", nullptr, 5));
    CHECK(ReadAll(L"empty.bin").empty());
    CHECK(!qz::platform::CreateFileAndWrite(L"no_such_dir\\x.bin", data, 3));
    CHECK(!qz::platform::CreateFileAndWrite(L"", data, 3));
    CHECK(!qz::platform::CreateFileAndWrite(nullptr, data, 3));
}

void TestJpeg() {
    CHECK(qz::platform::JpegEncoderAvailable());
    // 5 x 3, bottom-up: blue bottom row, green middle, red top; padded rows.
    const int w = 5, h = 3, stride = (3 * w + 3) & ~3;
    // A row holds 15 bytes of pixels and the stride rounds that to 16, so each row ends in one
    // padding byte that keeps the 0xEE. The buffer is 48 bytes.
    std::vector<uint8_t> bgr(size_t(stride) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[size_t(y) * stride + 3 * x];
            p[0] = y == 0 ? 255 : 0;
            p[1] = y == 1 ? 255 : 0;
            p[2] = y == 2 ? 255 : 0;
        }
    CHECK(qz::platform::WriteJpegFile(bgr.data(), w, h, stride, L"small.jpg"));
    const std::vector<unsigned char> jpeg = ReadAll(L"small.jpg");
    CHECK(jpeg.size() > 4 && jpeg[0] == 0xFF && jpeg[1] == 0xD8);
    CHECK(!qz::platform::WriteJpegFile(bgr.data(), w, h, stride, L"no_such_dir\\x.jpg"));
    CHECK(!qz::platform::WriteJpegFile(nullptr, w, h, stride, L"x.jpg"));
    CHECK(!qz::platform::WriteJpegFile(bgr.data(), 0, h, stride, L"x.jpg"));
    // A stride of 14 cannot hold the 15 bytes of a row and must be refused.
    CHECK(!qz::platform::WriteJpegFile(bgr.data(), w, h, 3 * w - 1, L"x.jpg"));
    CHECK(!qz::platform::WriteJpegFile(bgr.data(), w, h, stride, nullptr));
}

}  // namespace

// Exit codes: 2 for a missing argument, 1 when a check failed, 0 otherwise. The tests write their
// files into the current directory and leave them there.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: qz_platform_test <the Y41A resource file compiled into this program>\n");
        return 2;
    }
    const std::vector<unsigned char> logo = ReadAll(argv[1]);
    CHECK(!logo.empty());
    TestWideToMultiByte();
    TestModules();
    TestResources(logo);
    TestFiles();
    TestJpeg();
    std::printf("%s: %d checks, %d failed\n", g_failures == 0 ? "PASS" : "FAIL", g_checks, g_failures);
    return g_failures == 0 ? 0 : 1;
}
