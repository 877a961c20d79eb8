// SPDX-License-Identifier: BSD-2-Clause
// The image watermark loader: bitmap headers of any bit count and size
// (negative heights included) over exactly the bytes they announce, random
// rectangles, positions and opacities, then frames drawn with the result.
#include "fuzz_common.h"
#include "support/video_process_inspector.h"

namespace {

// Bytes of pixel data the header announces: 4 per pixel at 32 bits, the
// four watermark planes at 20 bits, none for any other bit count.
int64_t AnnouncedBytes(const BITMAPINFOHEADER& h) {
    const int64_t w = h.biWidth;
    int64_t rows = h.biHeight;
    if (h.biBitCount == 32 && rows < 0) rows = -rows;
    if (w <= 0 || rows <= 0) return 0;
    // Past this the caller could not hold the bytes anyway.
    if (w > (1 << 20) || rows > (1 << 20)) return int64_t(1) << 50;
    if (h.biBitCount == 32) return 4 * w * rows;
    if (h.biBitCount == 20) return qz::ImageSize(w, rows) + w * rows;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    qztest::FakeVideoDecoder decoder;
    bool spareIntact = true;
    qzfuzz::SetSmallFrame(fdp, &decoder, &spareIntact);
    VideoDecoder* process = qzfuzz::MakeProcess(fdp, &decoder);
    auto* vp = static_cast<qz::VideoProcess*>(process);

    const int loads = fdp.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < loads; ++i) {
        BITMAPINFOHEADER hdr{};
        hdr.biSize = 40;
        hdr.biBitCount = fdp.ConsumeIntegralInRange(0, 5) != 0 ? fdp.PickValueInArray<uint16_t>({20, 32})
                                                                : fdp.ConsumeIntegral<uint16_t>();
        hdr.biWidth = qzfuzz::Dimension(fdp, 256);
        hdr.biHeight = qzfuzz::Dimension(fdp, 256);
        if (fdp.ConsumeBool() && hdr.biHeight != INT32_MIN) hdr.biHeight = -hdr.biHeight;
        if (fdp.ConsumeIntegralInRange(0, 15) == 0) hdr.biWidth = qzfuzz::AnyInt(fdp);
        if (fdp.ConsumeIntegralInRange(0, 15) == 0) hdr.biHeight = qzfuzz::AnyInt(fdp);
        int64_t pixels = AnnouncedBytes(hdr);
        // Keep a run fast: a bitmap announcing more is shrunk to fit.
        if (pixels > (int64_t(1) << 18)) {
            hdr.biWidth = fdp.ConsumeIntegralInRange(1, 64);
            hdr.biHeight = fdp.ConsumeIntegralInRange(1, 64) * (hdr.biHeight < 0 ? -1 : 1);
            pixels = AnnouncedBytes(hdr);
        }
        const bool follows = fdp.ConsumeBool();
        // Exactly as many bytes as announced, in a block of their own.
        std::vector<uint8_t> block(size_t((follows ? 40 : 0) + pixels));
        const std::vector<uint8_t> fill = fdp.ConsumeBytes<uint8_t>(size_t(pixels));
        uint8_t* bits = block.data() + (follows ? 40 : 0);
        for (int64_t k = 0; k < pixels; ++k) bits[k] = k < int64_t(fill.size()) ? fill[size_t(k)] : uint8_t(k * 131);
        std::vector<uint8_t> headerOnly;
        const BITMAPINFOHEADER* lpbi;
        if (follows) {
            std::memcpy(block.data(), &hdr, 40);
            lpbi = reinterpret_cast<const BITMAPINFOHEADER*>(block.data());
        } else {
            headerOnly.resize(40);
            std::memcpy(headerOnly.data(), &hdr, 40);
            lpbi = reinterpret_cast<const BITMAPINFOHEADER*>(headerOnly.data());
        }
        if (fdp.ConsumeIntegralInRange(0, 15) == 0) lpbi = nullptr;
        // A header announcing no pixels gets a valid pointer to one byte.
        static const uint8_t none = 0;
        const void* bitsArg = follows ? nullptr : (pixels > 0 ? static_cast<const void*>(bits) : &none);

        const int32_t opacity = qzfuzz::AnyInt(fdp);
        const VideoFormat* f = process->GetFormat();
        if (fdp.ConsumeBool()) {
            PCSetWatermarkImageAlign(process, lpbi, bitsArg, qzfuzz::AnyInt(fdp), opacity);
        } else {
            const RECT r = qzfuzz::SmallRect(fdp, f->width, f->height);
            const bool withRect = fdp.ConsumeBool();
            PCSetWatermarkImage(process, lpbi, bitsArg, withRect ? &r : nullptr, opacity);
            // A loaded watermark placed by rectangle has the rectangle's size.
            const auto& wm = qztest::Inspect(*vp).imageWatermark();
            if (wm.picture && withRect) {
                QZ_FUZZ_CHECK(wm.rect != nullptr);
                QZ_FUZZ_CHECK(wm.picture.get()->header.biWidth == int64_t(r.right) - r.left);
                QZ_FUZZ_CHECK(wm.picture.get()->header.biHeight == int64_t(r.bottom) - r.top);
            }
        }
        const auto& wm = qztest::Inspect(*vp).imageWatermark();
        if (wm.picture) {
            QZ_FUZZ_CHECK(lpbi != nullptr && (hdr.biBitCount == 20 || hdr.biBitCount == 32));
            QZ_FUZZ_CHECK(wm.picture.get()->header.biWidth >= 2 && wm.picture.get()->header.biHeight >= 2);
        }
        QZ_FUZZ_CHECK(wm.opacity == opacity);
        qzfuzz::RunFrames(fdp, process, &decoder, spareIntact);
        if (fdp.ConsumeIntegralInRange(0, 3) == 0) qzfuzz::SetSmallFrame(fdp, &decoder, &spareIntact);
    }
    PCDestroyVideoProcess(process);
    return 0;
}
