// SPDX-License-Identifier: BSD-2-Clause
// The capture: decoder frames of any header, random settings and a resource
// watermark of any size, written as BMP (and JPEG when TurboJPEG loads) into a
// temporary directory; a written BMP must have the frame's size.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_common.h"

namespace {

// Each input builds one process around a fake decoder, may give it a resource watermark, then runs
// one to three captures with fresh settings. The process persists between captures, so crop and
// settings left by the optional frame runs carry into the next one. The directory is made once at
// start-up and shared by all inputs, so each round deletes its file.
std::string g_dir;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The bytes of a small "Y41A" resource of w x h, kept alive for the registry.
std::vector<uint8_t> g_resource;

void RegisterWatermark(FuzzedDataProvider& fdp) {
    const int w = fdp.ConsumeIntegralInRange(1, 40), h = fdp.ConsumeIntegralInRange(1, 40);
    g_resource.assign(54 + size_t(2 * qz::ImageSize(w, h)), 0);
    // The pattern goes in first because the three header fields then overwrite 12 bytes of it at
    // offset 14; the other bytes keep the pattern.
    for (size_t i = 0; i < g_resource.size(); ++i) g_resource[i] = uint8_t(i * 53u + 7u);
    const int32_t hdr[3] = {40, w, h};
    std::memcpy(g_resource.data() + 14, hdr, sizeof hdr);
    QZRegisterResource(nullptr, L"Y41A", L"cap", g_resource.data(), g_resource.size());
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    // A failed stat gives -1, which fails both size checks below.
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::SilenceStdout();
    // mkdtemp rewrites the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/qz_fuzz_capture_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) std::abort();
    g_dir = dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    qztest::FakeVideoDecoder decoder;
    bool spareIntact = true;
    qzfuzz::SetSmallFrame(fdp, &decoder, &spareIntact);
    VideoDecoder* process = qzfuzz::MakeProcess(fdp, &decoder);
    if (fdp.ConsumeBool()) {
        RegisterWatermark(fdp);
        const VideoFormat* f = process->GetFormat();
        const RECT r = qzfuzz::SmallRect(fdp, f->width, f->height);
        if (fdp.ConsumeBool())
            PCSetWatermarkResourceAlign(process, nullptr, L"cap", qzfuzz::AnyInt(fdp), qzfuzz::AnyInt(fdp));
        else
            PCSetWatermarkResource(process, nullptr, L"cap", fdp.ConsumeBool() ? &r : nullptr, qzfuzz::AnyInt(fdp));
    }
    const int captures = fdp.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < captures; ++i) {
        PCSetVideoBrightness(process, qzfuzz::AnyInt(fdp));
        PCSetContrast(process, qzfuzz::AnyInt(fdp));
        PCSetVideoSaturation(process, qzfuzz::AnyInt(fdp));
        PCSetExFilterFlag(process, qzfuzz::AnyInt(fdp));
        PCSetFlipFlag(process, qzfuzz::AnyInt(fdp));
        if (fdp.ConsumeBool()) PCSetWatermarkHideFlag(process, qzfuzz::AnyInt(fdp));
        decoder.noFrame = fdp.ConsumeIntegralInRange(0, 7) == 0;
        // Zero selects BMP; AnyInt can also return 0, so the extension and size check test the
        // value itself.
        const int32_t jpeg = fdp.ConsumeIntegralInRange(0, 3) == 0 ? qzfuzz::AnyInt(fdp) : 0;
        const bool missingDir = fdp.ConsumeIntegralInRange(0, 15) == 0;
        const std::string path = g_dir + (missingDir ? "/none/x" : "/cap") + (jpeg ? ".jpg" : ".bmp");
        const std::wstring wpath = Wide(path);
        const int32_t got = PCCapturePicture(process, wpath.c_str(), jpeg, qzfuzz::AnyInt(fdp));
        QZ_FUZZ_CHECK(got == 0 || got == 1);
        const YV12Picture* frame = decoder.current();
        // The sign tests come first, so ImageSize only sees positive dimensions.
        const bool usable = frame != nullptr && frame->header.biWidth > 0 && frame->header.biHeight > 0 &&
                            int64_t(frame->header.biSizeImage) >=
                                qz::ImageSize(frame->header.biWidth, frame->header.biHeight);
        // This holds one way only: a usable frame may still yield 0.
        if (!usable || missingDir) QZ_FUZZ_CHECK(got == 0);
        if (got == 1 && jpeg == 0) {
            // The check above has already trapped if got is 1 without a usable frame, so frame is
            // not null here.
            const int64_t w = frame->header.biWidth, h = frame->header.biHeight;
            // Rows of 24-bit pixels are padded to 4 bytes: width 5 gives (120 + 31) / 32 = 4, so
            // 16 bytes.
            const int64_t row = ((w * 24 + 31) / 32) * 4;
            QZ_FUZZ_CHECK(FileSize(path) == 54 + row * h);
        }
        if (got == 1) QZ_FUZZ_CHECK(FileSize(path) > 0);
        // A leftover file would let the next round's size checks pass without a write.
        unlink(path.c_str());
        if (fdp.ConsumeBool()) qzfuzz::RunFrames(fdp, process, &decoder, spareIntact);
    }
    PCDestroyVideoProcess(process);
    return 0;
}
