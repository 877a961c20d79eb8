// SPDX-License-Identifier: BSD-2-Clause
// Shared pieces of the fuzz targets: value pickers, YV12 frames of any
// header and the output-picture checks; the decoders are the tests' own.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_Resource.h"
#include "interface/records.h"
#include "support/fake_decoder.h"
#include "video/video_process.h"

#include "fuzz_check.h"
#include "support/video_process_inspector.h"

namespace qzfuzz {

// The image loader prints a line per call; a fuzzer has no use for them.
inline void SilenceStdout() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("freopen");
}

// Any 32-bit value, biased toward the edges and small numbers.
inline int32_t AnyInt(FuzzedDataProvider& fdp) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: return fdp.ConsumeIntegralInRange<int32_t>(-300, 300);
        case 1: return fdp.ConsumeIntegral<int32_t>();
        case 2: return fdp.PickValueInArray<int32_t>({std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max(), -1, 0, 1, 100,
                                                       -100, 255, 256, 0x40000000, -0x40000000});
        case 3: return fdp.ConsumeIntegralInRange<int32_t>(-5, 5);
        case 4: return fdp.ConsumeIntegralInRange<int32_t>(-100000, 100000);
        default: return fdp.ConsumeIntegralInRange<int32_t>(0, 255);
    }
}

// A picture dimension: small positive ones, zero, any negative value.
inline int32_t Dimension(FuzzedDataProvider& fdp, int32_t maxPositive) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return fdp.ConsumeIntegralInRange<int32_t>(std::numeric_limits<int32_t>::min(), 0);
        case 1: return fdp.ConsumeIntegralInRange<int32_t>(1, 3);
        default: return fdp.ConsumeIntegralInRange<int32_t>(1, maxPositive);
    }
}

inline int32_t Clamp32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// A rectangle near a picture of w x h, or anywhere at all.
inline int32_t Span(int32_t v) { return v < 0 ? 0 : (v > 4096 ? 4096 : v); }

inline RECT AnyRect(FuzzedDataProvider& fdp, int32_t w, int32_t h) {
    RECT r{};
    w = Span(w);
    h = Span(h);
    if (fdp.ConsumeBool()) {
        r.left = fdp.ConsumeIntegralInRange<int32_t>(-8, w + 8);
        r.top = fdp.ConsumeIntegralInRange<int32_t>(-8, h + 8);
        r.right = fdp.ConsumeIntegralInRange<int32_t>(-8, w + 8);
        r.bottom = fdp.ConsumeIntegralInRange<int32_t>(-8, h + 8);
    } else {
        r.left = AnyInt(fdp);
        r.top = AnyInt(fdp);
        r.right = fdp.ConsumeBool() ? AnyInt(fdp) : Clamp32(int64_t(r.left) + fdp.ConsumeIntegralInRange(-4, 64));
        r.bottom = fdp.ConsumeBool() ? AnyInt(fdp) : Clamp32(int64_t(r.top) + fdp.ConsumeIntegralInRange(-4, 64));
    }
    return r;
}

// A rectangle whose size stays small, so that a watermark made from it does.
inline RECT SmallRect(FuzzedDataProvider& fdp, int32_t w, int32_t h) {
    RECT r{};
    w = Span(w);
    h = Span(h);
    r.left = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(-16, w + 16) : AnyInt(fdp);
    r.top = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(-16, h + 16) : AnyInt(fdp);
    r.right = Clamp32(int64_t(r.left) + fdp.ConsumeIntegralInRange(-3, 80));
    r.bottom = Clamp32(int64_t(r.top) + fdp.ConsumeIntegralInRange(-3, 80));
    return r;
}

// A decoder frame: a header and exactly biSizeImage bytes after it. The
// header may describe any size; biSizeImage may be short, exact or long.
struct Frame {
    std::vector<uint8_t> bytes;
    YV12Picture* get() { return reinterpret_cast<YV12Picture*>(bytes.data()); }
    int32_t width() const { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data())->biWidth; }
    int32_t height() const { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data())->biHeight; }
    // True when biSizeImage is not above the planes the header describes.
    bool notLong = true;
};

inline Frame MakeFrame(FuzzedDataProvider& fdp, int32_t w, int32_t h) {
    Frame f;
    const int64_t exact = (w > 0 && h > 0) ? qz::ImageSize(w, h) : 0;
    int64_t size = exact;
    switch (fdp.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: size = exact + fdp.ConsumeIntegralInRange<int64_t>(1, 64); break;
        case 1: size = exact > 0 ? fdp.ConsumeIntegralInRange<int64_t>(0, exact - 1) : 0; break;
        default: break;
    }
    // Headers of huge pictures arrive with small buffers only.
    if (size > (int64_t(1) << 20)) size = fdp.ConsumeIntegralInRange<int64_t>(0, 4096);
    f.notLong = size <= exact;
    f.bytes.resize(size_t(40 + size));
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 12;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(size);
    std::memcpy(f.bytes.data(), &hdr, sizeof hdr);
    const std::vector<uint8_t> fill = fdp.ConsumeBytes<uint8_t>(size_t(size));
    if (!fill.empty()) std::memcpy(f.bytes.data() + 40, fill.data(), fill.size());
    for (size_t i = 40 + fill.size(); i < f.bytes.size(); ++i) f.bytes[i] = uint8_t(i * 37u + 11u);
    return f;
}

// Checks of a picture the process returns as its own output: its header
// has the size reported, biSizeImage stays inside the block, and (when no
// long frame was ever copied in) its spare bytes keep 128.
inline bool SizeIs(const YV12Picture* out, int32_t w, int32_t h) {
    const int64_t ew = w > 0 ? w : 0, eh = h > 0 ? h : 0;
    return out->header.biWidth == ew && out->header.biHeight == eh;
}

inline void CheckOutput(const YV12Picture* out, int32_t reportedW, int32_t reportedH, bool spareIntact) {
    const bool sized = SizeIs(out, reportedW, reportedH);
    if (!sized)
        std::fprintf(stderr, "output %d x %d, reported %d x %d\n", int(out->header.biWidth),
                     int(out->header.biHeight), int(reportedW), int(reportedH));
    QZ_FUZZ_CHECK(sized);
    const int64_t w = out->header.biWidth, h = out->header.biHeight;
    const int64_t image = qz::ImageSize(w, h);
    QZ_FUZZ_CHECK(int64_t(out->header.biSizeImage) <= image + w);
    if (spareIntact) {
        const uint8_t* spare = reinterpret_cast<const uint8_t*>(out) + 40 + image;
        for (int64_t i = 0; i < w; ++i) QZ_FUZZ_CHECK(spare[i] == 128);
    }
}

// A process around decoder, with or without an output target of any mode.
inline VideoDecoder* MakeProcess(FuzzedDataProvider& fdp, VideoDecoder* decoder) {
    OutputTarget t{};
    const bool withTarget = fdp.ConsumeBool();
    if (withTarget) {
        t.width = Dimension(fdp, 64);
        t.height = Dimension(fdp, 64);
        t.scaleMode = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange(-1, 4) : AnyInt(fdp);
        t.aspectMode = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange(-1, 6) : AnyInt(fdp);
    }
    VideoDecoder* p = PCCreateVideoProcess(decoder, withTarget ? &t : nullptr);
    QZ_FUZZ_CHECK(p != nullptr);
    return p;
}

// A decoder frame of a small size, with the format to match (mostly).
inline void SetSmallFrame(FuzzedDataProvider& fdp, qztest::FakeVideoDecoder* d, bool* spareIntact) {
    const int32_t w = Dimension(fdp, 48), h = Dimension(fdp, 48);
    Frame f = MakeFrame(fdp, w, h);
    d->frame = std::move(f.bytes);
    if (!f.notLong) *spareIntact = false;
    d->format.width = fdp.ConsumeIntegralInRange(0, 7) == 0 ? Dimension(fdp, 64) : w;
    d->format.height = fdp.ConsumeIntegralInRange(0, 7) == 0 ? Dimension(fdp, 64) : h;
}

// A few frames with random adjustments, each output checked.
inline void RunFrames(FuzzedDataProvider& fdp, VideoDecoder* process, qztest::FakeVideoDecoder* decoder,
                      bool spareIntact) {
    auto* vp = static_cast<qz::VideoProcess*>(process);
    const int n = fdp.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < n; ++i) {
        if (fdp.ConsumeBool()) {
            PCSetVideoBrightness(process, AnyInt(fdp));
            PCSetContrast(process, AnyInt(fdp));
            PCSetVideoSaturation(process, AnyInt(fdp));
            PCSetExFilterFlag(process, AnyInt(fdp));
            PCSetFlipFlag(process, AnyInt(fdp));
        }
        if (fdp.ConsumeIntegralInRange(0, 3) == 0) {
            const RECT r = AnyRect(fdp, decoder->format.width, decoder->format.height);
            PCSetCropRect(process, &r);
        }
        const YV12Picture* got = process->GetFrame();
        const YV12Picture* out = qztest::Inspect(*vp).outputPicture();
        if (out == nullptr) {
            QZ_FUZZ_CHECK(got == nullptr || got == decoder->current());
            continue;
        }
        QZ_FUZZ_CHECK(got == out);
        CheckOutput(out, process->GetFormat()->width, process->GetFormat()->height, spareIntact);
    }
}

}  // namespace qzfuzz
