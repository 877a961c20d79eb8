// SPDX-License-Identifier: BSD-2-Clause
// The resource watermark loader: "Y41A" resources of random length (short,
// long or exactly as announced) with headers of any size, then the rectangle
// and position-code loaders and frames drawn with the result.
#include "fuzz_common.h"
#include "support/video_process_inspector.h"

namespace {

const wchar_t* const kName = L"fuzz";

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

    // The registry keeps the pointer: every resource lives until the end.
    std::vector<std::vector<uint8_t>> resources;
    const int loads = fdp.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < loads; ++i) {
        const int32_t headerSize = fdp.ConsumeIntegralInRange(0, 7) != 0 ? 40 : qzfuzz::AnyInt(fdp);
        int32_t sw = qzfuzz::Dimension(fdp, 128), sh = qzfuzz::Dimension(fdp, 128);
        if (fdp.ConsumeIntegralInRange(0, 15) == 0) sw = qzfuzz::AnyInt(fdp);
        if (fdp.ConsumeIntegralInRange(0, 15) == 0) sh = qzfuzz::AnyInt(fdp);
        // Sizes no resource could hold are announced as "too much" without multiplying.
        const bool huge = sw > (1 << 20) || sh > (1 << 20);
        const int64_t announced = huge                 ? (int64_t(1) << 50)
                                  : sw > 0 && sh > 0 ? 54 + 2 * int64_t(sw) * sh + 2 * qz::ChromaSize(sw, sh)
                                                     : 54;
        int64_t length = announced;
        switch (fdp.ConsumeIntegralInRange(0, 5)) {
            case 0: length = fdp.ConsumeIntegralInRange<int64_t>(0, announced); break;
            case 1: length = huge ? 54 : announced + fdp.ConsumeIntegralInRange<int64_t>(1, 100); break;
            case 2: length = fdp.ConsumeIntegralInRange<int64_t>(0, 60); break;
            default: break;
        }
        if (length > (int64_t(1) << 18)) length = fdp.ConsumeIntegralInRange<int64_t>(0, 1 << 12);
        std::vector<uint8_t> res(static_cast<size_t>(length));
        const std::vector<uint8_t> fill = fdp.ConsumeBytes<uint8_t>(res.size());
        for (size_t k = 0; k < res.size(); ++k) res[k] = k < fill.size() ? fill[k] : uint8_t(k * 61u);
        const int32_t fields[3] = {headerSize, sw, sh};
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 4; ++b) {
                const size_t at = 14 + size_t(4 * k + b);
                if (at < res.size()) res[at] = uint8_t(uint32_t(fields[k]) >> (8 * b));
            }
        resources.push_back(std::move(res));
        const std::vector<uint8_t>& r = resources.back();
        // An empty block still needs an address: the registry treats null as removal.
        static const uint8_t none = 0;
        QZ_FUZZ_CHECK(QZRegisterResource(nullptr, L"Y41A", kName, r.empty() ? &none : r.data(), r.size()) == 1);

        const YV12Picture* before = qztest::Inspect(*vp).resourceWatermark().picture.get();
        const wchar_t* name = fdp.ConsumeIntegralInRange(0, 7) != 0 ? kName : L"none";
        const int32_t opacity = qzfuzz::AnyInt(fdp);
        const VideoFormat* f = process->GetFormat();
        const RECT rect = qzfuzz::SmallRect(fdp, f->width, f->height);
        const bool withRect = fdp.ConsumeBool();
        if (fdp.ConsumeBool())
            PCSetWatermarkResourceAlign(process, nullptr, name, qzfuzz::AnyInt(fdp), opacity);
        else
            PCSetWatermarkResource(process, nullptr, name, withRect ? &rect : nullptr, opacity);
        const auto& wm = qztest::Inspect(*vp).resourceWatermark();
        QZ_FUZZ_CHECK(wm.opacity == opacity);
        if (wm.picture.get() != before && wm.picture) {
            // A new picture only from a resource that holds all it announces.
            QZ_FUZZ_CHECK(name == kName && headerSize == 40 && sw > 0 && sh > 0 && length >= announced);
            QZ_FUZZ_CHECK(wm.picture.get()->header.biWidth >= 2 && wm.picture.get()->header.biHeight >= 2);
        }
        if (fdp.ConsumeBool()) PCSetWatermarkHideFlag(process, qzfuzz::AnyInt(fdp));
        qzfuzz::RunFrames(fdp, process, &decoder, spareIntact);
        if (fdp.ConsumeIntegralInRange(0, 3) == 0) qzfuzz::SetSmallFrame(fdp, &decoder, &spareIntact);
    }
    PCDestroyVideoProcess(process);
    QZRegisterResource(nullptr, L"Y41A", kName, nullptr, 0);
    return 0;
}
