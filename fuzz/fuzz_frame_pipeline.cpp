// SPDX-License-Identifier: BSD-2-Clause
// The frame pipeline: decoder frames of any size and header, output targets
// of any mode, crops, settings over the whole 32-bit range, watermarks,
// frames that change size and null frames, in any order. A twin process with
// the same settings runs every frame through the strided entry on padded
// planes and must give GetFrame's bytes.
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"

namespace {

using qzfuzz::AnyInt;

// A small watermark bitmap of 20 or 32 bits with its planes after the header.
std::vector<uint8_t> SmallBitmap(FuzzedDataProvider& fdp) {
    const int32_t w = fdp.ConsumeIntegralInRange(1, 24), h = fdp.ConsumeIntegralInRange(1, 24);
    const bool rgb = fdp.ConsumeBool();
    const size_t bytes = rgb ? size_t(4 * w * h) : size_t(qz::ImageSize(w, h) + int64_t(w) * h);
    std::vector<uint8_t> b(40 + bytes);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = rgb && fdp.ConsumeBool() ? -h : h;
    hdr.biBitCount = rgb ? 32 : 20;
    std::memcpy(b.data(), &hdr, 40);
    for (size_t i = 40; i < b.size(); ++i) b[i] = uint8_t(i * 73u + fdp.ConsumeIntegral<uint8_t>());
    return b;
}

// The resource bytes of a small "Y41A" watermark, registered once.
const wchar_t* const kResourceName = L"fuzzmark";
void RegisterResourceOnce() {
    static std::vector<uint8_t> res = [] {
        const int w = 7, h = 5;
        std::vector<uint8_t> r(54 + size_t(2 * qz::ImageSize(w, h)));
        for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 29u);
        const int32_t hdr[3] = {40, w, h};
        std::memcpy(r.data() + 14, hdr, sizeof hdr);
        return r;
    }();
    static bool done = QZRegisterResource(nullptr, L"Y41A", kResourceName, res.data(), res.size()) != 0;
    (void)done;
}

struct Session {
    std::unique_ptr<qztest::FakeVideoDecoder> decoder = std::make_unique<qztest::FakeVideoDecoder>();
    // Whether the frame last set is not long (see qzfuzz::Frame).
    bool frameNotLong = true;
    VideoDecoder* process = nullptr;
    // A second process that wraps the first, as a host may chain them.
    VideoDecoder* outer = nullptr;
    bool hasTarget = false;
    // False once a frame with a long biSizeImage reached the process: the
    // copy path may then fill the spare bytes, as a plain copy does.
    bool spareIntact = true;
    // True while every frame since the output picture was made drew nothing
    // outside the target rectangle, which has not moved.
    bool plain = true;
    bool rectKnown = false;
    qz::PlaneView rect{};
    // True while nothing but frames of a still source has run since the last
    // frame, whose planes are kept; settled when that frame's picture area
    // equalled the one before it.
    bool still = false;
    bool settled = false;
    std::vector<uint8_t> last;

    qz::VideoProcess* vp() const { return static_cast<qz::VideoProcess*>(process); }

    // The twin: its own decoder only reports the same format (the frames come
    // as planes); false once something ran on the first process alone.
    qztest::FakeVideoDecoder twinDecoder;
    VideoDecoder* twin = nullptr;
    bool twinValid = false;
    std::vector<VideoDecoder*> both() const { return {process, twin}; }
};

// Rows of width bytes copied into planes of stride width + pad.
struct Planes {
    std::vector<uint8_t> block;
    QZXPlanes p{};
    Planes(int w, int h, int pad, int shift) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        p.width = w, p.height = h;
        p.yStride = w + pad, p.uStride = cw + pad, p.vStride = cw + pad;
        const size_t ySize = size_t(p.yStride) * h, cSize = size_t(p.uStride) * ch;
        block.assign(size_t(shift) + ySize + 2 * cSize, 0xA5);
        p.y = block.data() + shift;
        p.u = p.y + ySize;
        p.v = p.u + cSize;
    }
    // The packed planes (Y, V, U) of a w x h picture in and out.
    void From(const uint8_t* packed) {
        Walk(const_cast<uint8_t*>(packed), true);
    }
    std::vector<uint8_t> Samples() {
        std::vector<uint8_t> out(size_t(qz::ImageSize(p.width, p.height)));
        Walk(out.data(), false);
        return out;
    }

private:
    void Walk(uint8_t* packed, bool in) {
        const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
        auto rows = [&](uint8_t* plane, int stride, int w, int h) {
            for (int r = 0; r < h; ++r, packed += w)
                in ? std::memcpy(plane + size_t(r) * stride, packed, size_t(w))
                   : std::memcpy(packed, plane + size_t(r) * stride, size_t(w));
        };
        rows(p.y, p.yStride, p.width, p.height);
        rows(p.v, p.vStride, cw, ch);
        rows(p.u, p.uStride, cw, ch);
    }
};

std::vector<uint8_t> OwnPlanes(const qz::VideoProcess* vp) {
    const YV12Picture* out = qztest::Inspect(*vp).outputPicture();
    if (out == nullptr) return {};
    const uint8_t* planes = qz::PlaneY(out);
    return std::vector<uint8_t>(planes,
                                planes + qz::ImageSize(std::max(out->header.biWidth, 0), std::max(out->header.biHeight, 0)));
}

bool SettingsPlain(const qz::VideoProcess* vp) {
    return vp->brightness == 0 && vp->contrast == 0 && vp->saturation == 0 && (vp->filterFlags & 0x3f) == 0 &&
           (vp->flipFlags & 3) == 0 && !qztest::Inspect(*vp).imageWatermark().picture && !qztest::Inspect(*vp).resourceWatermark().picture &&
           qztest::Inspect(*vp).cropRect() == nullptr;
}

// Whether the scaler writes a sample for the target rectangle r: luma inside
// r; chroma in rows r.y / 2 .. (r.y + r.height - 1) / 2 and the
// (r.width + 1) / 2 columns from r.x / 2.
bool Written(const qz::PlaneView& r, int64_t row, int64_t col, bool chroma) {
    if (r.width <= 0 || r.height <= 0) return false;
    if (!chroma)
        return row >= r.y && row < int64_t(r.y) + r.height && col >= r.x && col < int64_t(r.x) + r.width;
    return row >= r.y / 2 && row <= (int64_t(r.y) + r.height - 1) / 2 && col >= r.x / 2 &&
           col < r.x / 2 + (int64_t(r.width) + 1) / 2;
}

// Letterbox borders: luma outside the target rectangle stays 16, chroma
// outside the samples that cover it stays 128.
void CheckBorders(const YV12Picture* out, const qz::PlaneView& r) {
    const int64_t w = out->header.biWidth, h = out->header.biHeight;
    if (r.width <= 0 || r.height <= 0) return;
    const uint8_t* y = qz::PlaneY(out);
    for (int64_t row = 0; row < h; ++row)
        for (int64_t col = 0; col < w; ++col) {
            const bool inside = Written(r, row, col, false);
            if (!inside && y[row * w + col] != 16) {
                std::fprintf(stderr, "border luma %d at (%lld, %lld) of %lld x %lld, rect (%d, %d) %d x %d\n",
                             y[row * w + col], (long long)col, (long long)row, (long long)w, (long long)h, r.x, r.y,
                             r.width, r.height);
                __builtin_trap();
            }
        }
    const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t* planes[2] = {qz::PlaneV(out), qz::PlaneU(out)};
    for (const uint8_t* p : planes)
        for (int64_t row = 0; row < ch; ++row)
            for (int64_t col = 0; col < cw; ++col)
                if (!Written(r, row, col, true)) QZ_FUZZ_CHECK(p[row * cw + col] == 128);
}

// Whether the samples outside (borders) or inside what the scaler writes for
// r equal those of last, a copy of an earlier output's planes.
bool SameAsLast(const YV12Picture* out, const qz::PlaneView& r, const std::vector<uint8_t>& last, bool borders) {
    const int64_t w = std::max(out->header.biWidth, 0), h = std::max(out->header.biHeight, 0);
    const int64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (int64_t(last.size()) != qz::ImageSize(w, h)) return false;
    const uint8_t* now = qz::PlaneY(out);
    auto same = [&](int64_t offset, int64_t pw, int64_t ph, bool chroma) {
        for (int64_t row = 0; row < ph; ++row)
            for (int64_t col = 0; col < pw; ++col) {
                const int64_t i = offset + row * pw + col;
                if (Written(r, row, col, chroma) != borders && now[i] != last[size_t(i)]) return false;
            }
        return true;
    };
    return same(0, w, h, false) && same(w * h, cw, ch, true) && same(w * h + cw * ch, cw, ch, true);
}

void NewFrame(FuzzedDataProvider& fdp, Session& s) {
    qztest::FakeVideoDecoder& d = *s.decoder;
    int32_t w = qzfuzz::Dimension(fdp, 48), h = qzfuzz::Dimension(fdp, 48);
    // Now and then a header of a huge picture over a small buffer.
    if (fdp.ConsumeIntegralInRange(0, 15) == 0) w = AnyInt(fdp);
    if (fdp.ConsumeIntegralInRange(0, 15) == 0) h = AnyInt(fdp);
    qzfuzz::Frame f = qzfuzz::MakeFrame(fdp, w, h);
    d.frame = std::move(f.bytes);
    s.frameNotLong = f.notLong;
    if (!f.notLong) s.spareIntact = false;
    // The format usually agrees with the frame; sometimes it does not.
    // A format of a huge size makes the process allocate that much, as it
    // must: such sizes are left out, negative ones are kept.
    if (fdp.ConsumeIntegralInRange(0, 3) == 0 || w > 256 || h > 256) {
        d.format.width = qzfuzz::Dimension(fdp, 64);
        d.format.height = qzfuzz::Dimension(fdp, 64);
    } else {
        d.format.width = w;
        d.format.height = h;
    }
}

// The twin on the frame GetFrame just placed: the same bytes, unless the
// twin went through its own picture while that differed from the first's.
void RunTwin(FuzzedDataProvider& fdp, Session& s, const YV12Picture* got, const std::vector<uint8_t>& before,
             const std::vector<uint8_t>& twinBefore) {
    if (!s.twinValid) return;
    qztest::FakeVideoDecoder& d = *s.decoder;
    auto* twin = static_cast<qz::VideoProcess*>(s.twin);
    const YV12Picture* frame = d.current();
    // Only a frame that both GetFrame calls of the call saw, of the size the
    // decoder reports, is the frame the planes can carry.
    const bool good = frame != nullptr && !d.nullEveryOtherFrame && qz::PictureUsable(frame) &&
                      frame->header.biWidth == d.format.width && frame->header.biHeight == d.format.height &&
                      d.frame.size() >= size_t(40 + qz::ImageSize(d.format.width, d.format.height)) &&
                      d.format.width <= 256 && d.format.height <= 256;
    int ow = 0, oh = 0;
    if (d.format.width <= 0 || d.format.height <= 0 || d.format.width > 256 || d.format.height > 256 ||
        QZXGetOutputSize(s.twin, d.format.width, d.format.height, &ow, &oh) == 0) {
        s.twinValid = false;
        return;
    }
    const int pad = fdp.ConsumeIntegralInRange(0, 9), shift = fdp.ConsumeIntegralInRange(0, 3);
    Planes in(d.format.width, d.format.height, pad, shift);
    if (good) in.From(qz::PlaneY(frame));
    Planes out(ow, oh, fdp.ConsumeIntegralInRange(0, 9), fdp.ConsumeIntegralInRange(0, 3));
    bool own = false;
    const bool ok = twin->ProcessPlanes(good ? &in.p : nullptr, &out.p, &own);
    if (got == nullptr) {
        QZ_FUZZ_CHECK(!ok || !good);
        return;
    }
    if (!good) return;
    QZ_FUZZ_CHECK(ok);
    const bool synced = before.empty() || before == twinBefore;
    if (own && !synced) return;
    const uint8_t* b = qz::PlaneY(got);
    const std::vector<uint8_t> want(b, b + qz::ImageSize(got->header.biWidth, got->header.biHeight));
    QZ_FUZZ_CHECK(out.Samples() == want);
}

void RunFrame(FuzzedDataProvider& fdp, Session& s) {
    qz::VideoProcess* vp = s.vp();
    const bool plainNow = SettingsPlain(vp);
    const std::vector<uint8_t> before = OwnPlanes(vp);
    const std::vector<uint8_t> twinBefore = s.twin ? OwnPlanes(static_cast<qz::VideoProcess*>(s.twin)) : before;
    YV12Picture* got = fdp.ConsumeBool() ? s.process->GetFrame() : s.process->GetPicture();
    RunTwin(fdp, s, got, before, twinBefore);
    const YV12Picture* out = qztest::Inspect(*vp).outputPicture();
    if (out == nullptr) {
        // Idle: the decoder's own frame, or nothing.
        QZ_FUZZ_CHECK(got == nullptr || got == s.decoder->current());
        return;
    }
    QZ_FUZZ_CHECK(got == out);
    const VideoFormat* f = s.process->GetFormat();
    qzfuzz::CheckOutput(out, f->width, f->height, s.spareIntact);
    if (!s.hasTarget) return;
    const qz::PlaneView& r = qztest::Inspect(*vp).targetView();
    if (!plainNow) s.plain = false;
    if (s.rectKnown && (r.x != s.rect.x || r.y != s.rect.y || r.width != s.rect.width || r.height != s.rect.height))
        s.plain = false;
    const bool sameRect = s.rectKnown && r.x == s.rect.x && r.y == s.rect.y && r.width == s.rect.width &&
                          r.height == s.rect.height;
    s.rect = r;
    s.rectKnown = true;
    if (s.plain) CheckBorders(out, r);
    // A still source: once the picture area repeats, the borders repeat too,
    // whatever the settings draw there.
    qztest::FakeVideoDecoder& d = *s.decoder;
    const bool still = s.still && sameRect && d.current() != nullptr && !d.nullEveryOtherFrame;
    if (still && s.settled) QZ_FUZZ_CHECK(SameAsLast(out, r, s.last, true));
    s.settled = still && SameAsLast(out, r, s.last, false);
    const uint8_t* planes = qz::PlaneY(out);
    s.last.assign(planes, planes + qz::ImageSize(std::max(out->header.biWidth, 0), std::max(out->header.biHeight, 0)));
    s.still = true;
}

void Create(FuzzedDataProvider& fdp, Session& s) {
    if (s.outer) PCDestroyVideoProcess(s.outer);
    s.outer = nullptr;
    if (s.process) PCDestroyVideoProcess(s.process);
    if (s.twin) PCDestroyVideoProcess(s.twin);
    s.spareIntact = s.frameNotLong;
    s.plain = true;
    s.rectKnown = false;
    OutputTarget t{};
    s.hasTarget = fdp.ConsumeBool();
    if (s.hasTarget) {
        t.width = qzfuzz::Dimension(fdp, 64);
        t.height = qzfuzz::Dimension(fdp, 64);
        t.scaleMode = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange(-1, 4) : AnyInt(fdp);
        t.aspectMode = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange(-1, 6) : AnyInt(fdp);
    }
    s.process = PCCreateVideoProcess(s.decoder.get(), s.hasTarget ? &t : nullptr);
    QZ_FUZZ_CHECK(s.process != nullptr);
    s.twinDecoder.format = s.decoder->format;
    s.twin = PCCreateVideoProcess(&s.twinDecoder, s.hasTarget ? &t : nullptr);
    QZ_FUZZ_CHECK(s.twin != nullptr);
    s.twinValid = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::SilenceStdout();
    RegisterResourceOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    Session s;
    NewFrame(fdp, s);
    Create(fdp, s);
    for (int step = 0; step < 64 && fdp.remaining_bytes() > 0; ++step) {
        s.twinDecoder.format = s.decoder->format;  // the twin's crop and loaders see the same format
        const int op = fdp.ConsumeIntegralInRange(0, 16);
        if (op <= 12) s.still = false;  // anything but a frame
        switch (op) {
            case 0: {
                const int32_t v = AnyInt(fdp);
                for (VideoDecoder* p : s.both()) PCSetVideoBrightness(p, v);
                break;
            }
            case 1: {
                const int32_t v = AnyInt(fdp);
                for (VideoDecoder* p : s.both()) PCSetContrast(p, v);
                break;
            }
            case 2: {
                const int32_t v = AnyInt(fdp);
                for (VideoDecoder* p : s.both()) PCSetVideoSaturation(p, v);
                break;
            }
            case 3: {
                const int32_t v = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange(0, 63) : AnyInt(fdp);
                for (VideoDecoder* p : s.both()) PCSetExFilterFlag(p, v);
                break;
            }
            case 4: {
                const int32_t v = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange(0, 3) : AnyInt(fdp);
                for (VideoDecoder* p : s.both()) PCSetFlipFlag(p, v);
                break;
            }
            case 5: {
                if (fdp.ConsumeIntegralInRange(0, 4) == 0) {
                    for (VideoDecoder* p : s.both()) PCSetCropRect(p, nullptr);
                } else {
                    const RECT r = qzfuzz::AnyRect(fdp, s.decoder->format.width, s.decoder->format.height);
                    for (VideoDecoder* p : s.both()) PCSetCropRect(p, &r);
                }
                break;
            }
            case 6: {
                std::vector<uint8_t> bmp = fdp.ConsumeIntegralInRange(0, 7) == 0 ? std::vector<uint8_t>()
                                                                                   : SmallBitmap(fdp);
                const auto* lpbi = bmp.empty() ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(bmp.data());
                const int32_t opacity = AnyInt(fdp);
                if (fdp.ConsumeBool()) {
                    const int32_t position = AnyInt(fdp);
                    for (VideoDecoder* p : s.both()) PCSetWatermarkImageAlign(p, lpbi, nullptr, position, opacity);
                } else {
                    const VideoFormat* f = s.process->GetFormat();
                    const RECT r = qzfuzz::SmallRect(fdp, f->width, f->height);
                    const bool withRect = fdp.ConsumeBool();
                    for (VideoDecoder* p : s.both())
                        PCSetWatermarkImage(p, lpbi, nullptr, withRect ? &r : nullptr, opacity);
                }
                break;
            }
            case 7: {
                const int32_t opacity = AnyInt(fdp);
                const wchar_t* name = fdp.ConsumeBool() ? kResourceName : L"missing";
                if (fdp.ConsumeBool()) {
                    const int32_t position = AnyInt(fdp);
                    for (VideoDecoder* p : s.both()) PCSetWatermarkResourceAlign(p, nullptr, name, position, opacity);
                } else {
                    const VideoFormat* f = s.process->GetFormat();
                    const RECT r = qzfuzz::SmallRect(fdp, f->width, f->height);
                    const bool withRect = fdp.ConsumeBool();
                    for (VideoDecoder* p : s.both())
                        PCSetWatermarkResource(p, nullptr, name, withRect ? &r : nullptr, opacity);
                }
                break;
            }
            case 8: {
                const int32_t v = AnyInt(fdp);
                for (VideoDecoder* p : s.both()) PCSetWatermarkHideFlag(p, v);
                break;
            }
            case 9: NewFrame(fdp, s); break;
            case 10:
                s.decoder->noFrame = fdp.ConsumeBool();
                s.decoder->nullEveryOtherFrame = fdp.ConsumeBool();
                break;
            case 12: {
                // The outer process reads the inner one's output as its frames.
                if (!s.outer) s.outer = qzfuzz::MakeProcess(fdp, s.process);
                s.twinValid = false;  // the first process runs a frame the twin does not see
                PCSetContrast(s.outer, AnyInt(fdp));
                // The inner process draws a frame the border check does not see.
                s.plain = false;
                const YV12Picture* got = s.outer->GetFrame();
                auto* ovp = static_cast<qz::VideoProcess*>(s.outer);
                if (qztest::Inspect(*ovp).outputPicture() != nullptr) {
                    QZ_FUZZ_CHECK(got == qztest::Inspect(*ovp).outputPicture());
                    qzfuzz::CheckOutput(got, s.outer->GetFormat()->width, s.outer->GetFormat()->height, false);
                }
                if (fdp.ConsumeIntegralInRange(0, 7) == 0) {
                    static const std::wstring path = [] {
                        char pattern[] = "/tmp/qz_fuzz_chain_XXXXXX";
                        const char* dir = mkdtemp(pattern);
                        const std::string p = std::string(dir ? dir : "/tmp") + "/chain.bmp";
                        return std::wstring(p.begin(), p.end());
                    }();
                    PCCapturePicture(s.outer, path.c_str(), 0, 0);
                }
                break;
            }
            case 11:
                if (fdp.ConsumeIntegralInRange(0, 3) == 0) Create(fdp, s);
                break;
            default: RunFrame(fdp, s); break;
        }
    }
    RunFrame(fdp, s);
    if (s.outer) PCDestroyVideoProcess(s.outer);
    PCDestroyVideoProcess(s.process);
    PCDestroyVideoProcess(s.twin);
    return 0;
}
