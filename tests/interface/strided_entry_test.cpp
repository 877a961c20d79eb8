// SPDX-License-Identifier: BSD-2-Clause
// QZXProcessPlanes: a host's planes in, a host's planes out, with the bytes
// GetFrame gives on a packed copy of the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "QZ_Resource.h"
#include "support/case_names.h"
#include "support/fake_decoder.h"

using qztest::FakeVideoDecoder;

namespace {

using Bytes = std::vector<uint8_t>;

struct Destroy {
    void operator()(void* p) const { PCDestroyVideoProcess(p); }
};
using Process = std::unique_ptr<VideoDecoder, Destroy>;

constexpr uint8_t kGuard = 0xA5;

// Planes in one block with a row gap (pad) after every row, the block
// starting shift bytes past an aligned address, U before V (I420) or V
// before U (YV12); every byte that is not a sample holds kGuard.
struct HostFrame {
    HostFrame(int w, int h, int pad, int shift, bool i420) : w(w), h(h) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        planes.width = w;
        planes.height = h;
        planes.yStride = w + pad;
        planes.uStride = planes.vStride = cw + pad / 2;
        const size_t ySize = size_t(planes.yStride) * h, cSize = size_t(planes.uStride) * ch;
        block.assign(size_t(shift) + ySize + 2 * cSize + 16, kGuard);
        uint8_t* base = block.data() + shift;
        planes.y = base;
        uint8_t* first = base + ySize;
        uint8_t* second = first + cSize;
        planes.u = i420 ? first : second;
        planes.v = i420 ? second : first;
    }

    // From or to a packed YV12 picture (Y, V, U), sample rows only.
    void From(const YV12Picture* p) { Walk(p, true); }
    Bytes Samples() const {
        Bytes out;
        auto rows = [&](const uint8_t* plane, int stride, int pw, int ph) {
            for (int r = 0; r < ph; ++r) out.insert(out.end(), plane + size_t(r) * stride, plane + size_t(r) * stride + pw);
        };
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        rows(planes.y, planes.yStride, w, h);
        rows(planes.v, planes.vStride, cw, ch);
        rows(planes.u, planes.uStride, cw, ch);
        return out;
    }
    // True when no byte outside the samples was written.
    bool GuardsIntact() const {
        std::vector<bool> sample(block.size(), false);
        auto mark = [&](const uint8_t* plane, int stride, int pw, int ph) {
            for (int r = 0; r < ph; ++r)
                for (int c = 0; c < pw; ++c) sample[size_t(plane + size_t(r) * stride + c - block.data())] = true;
        };
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        mark(planes.y, planes.yStride, w, h);
        mark(planes.u, planes.uStride, cw, ch);
        mark(planes.v, planes.vStride, cw, ch);
        for (size_t i = 0; i < block.size(); ++i)
            if (!sample[i] && block[i] != kGuard) return false;
        return true;
    }

    int w, h;
    QZXPlanes planes{};
    Bytes block;

private:
    void Walk(const YV12Picture* p, bool in) {
        const uint8_t* src = reinterpret_cast<const uint8_t*>(p) + 40;
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        auto rows = [&](uint8_t* plane, int stride, int pw, int ph) {
            for (int r = 0; r < ph; ++r, src += pw)
                if (in) std::memcpy(plane + size_t(r) * stride, src, size_t(pw));
        };
        rows(planes.y, planes.yStride, w, h);
        rows(planes.v, planes.vStride, cw, ch);
        rows(planes.u, planes.uStride, cw, ch);
    }
};

Bytes Samples(const YV12Picture* p) {
    if (p == nullptr) return {};
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p) + 40;
    const size_t w = size_t(p->header.biWidth), h = size_t(p->header.biHeight);
    return Bytes(b, b + w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2));
}

// A 32-bit bitmap watermark of w x h with alpha ramps.
Bytes Bitmap(int w, int h) {
    Bytes bytes = qztest::MakeBitmap32(w, h);
    for (size_t i = 40; i < bytes.size(); i += 4) {
        const size_t k = (i - 40) / 4;
        bytes[i] = uint8_t(k * 37), bytes[i + 1] = uint8_t(k * 11), bytes[i + 2] = uint8_t(200 - k);
        bytes[i + 3] = uint8_t(k * 23);
    }
    return bytes;
}

// A "Y41A" resource of 8x6: 54-byte prefix, Y, V, U, alpha.
const Bytes& Resource() {
    static const Bytes bytes = [] {
        Bytes b(54 + 2 * 48 + 2 * 12);
        for (size_t i = 54; i < b.size(); ++i) b[i] = uint8_t(i * 29);
        const int32_t fields[3] = {40, 8, 6};
        std::memcpy(b.data() + 14, fields, sizeof fields);
        return b;
    }();
    return bytes;
}

enum class Wm { kNone, kImageRect, kImageAndResource, kResourceHidden };

struct Settings {
    const char* name;
    bool hasTarget;
    OutputTarget target;
    bool hasCrop;
    RECT crop;
    int brightness, contrast, saturation, filters, flips;
    Wm wm;
};

// Each setting on its own and the combinations that share a pass.
const Settings kSettings[] = {
    {"idle", false, {}, false, {}, 0, 0, 0, 0, 0, Wm::kNone},
    {"adjust", false, {}, false, {}, 20, 30, -20, 0, 0, Wm::kNone},
    {"contrast_saturation", false, {}, false, {}, 0, -40, 60, 0, 0, Wm::kNone},
    {"mirror_flip", false, {}, false, {}, 0, 0, 0, 0, 3, Wm::kNone},
    {"emboss_flip", false, {}, false, {}, 0, 0, 0, 0x02, 2, Wm::kNone},
    {"grey_invert_mirror", false, {}, false, {}, 0, 10, 0, 0x05, 1, Wm::kNone},
    {"threshold", false, {}, false, {}, 0, 0, 0, 0x08, 0, Wm::kNone},
    {"inverse_threshold_sepia", false, {}, false, {}, 0, 0, 0, 0x30, 0, Wm::kNone},
    {"target_same_size", true, {37, 23, 2, 0}, false, {}, 0, 15, 0, 0, 0, Wm::kNone},
    {"stretch_bilinear", true, {40, 30, 0, 0}, false, {}, 0, 0, 0, 0, 0, Wm::kNone},
    {"source_aspect_nearest", true, {40, 30, 1, 1}, false, {}, 0, 0, 10, 0, 1, Wm::kNone},
    {"aspect_16_9_brightness", true, {41, 33, 2, 2}, false, {}, 12, 0, 0, 0, 0, Wm::kNone},
    {"aspect_4_3_emboss", true, {22, 30, 2, 3}, false, {}, 0, 0, 0, 0x02, 0, Wm::kNone},
    {"fill", true, {30, 30, 2, 5}, false, {}, 0, 20, 0, 0, 2, Wm::kNone},
    {"refused_mode", true, {40, 30, 7, 1}, false, {}, 0, 25, -10, 0, 0, Wm::kNone},
    {"refused_mode_brightness", true, {40, 30, 9, 2}, false, {}, 8, 0, 0, 0, 0, Wm::kNone},
    {"crop", false, {}, true, {3, 5, 30, 20}, 0, 10, 0, 0, 1, Wm::kNone},
    {"crop_target_aspect", true, {40, 30, 2, 1}, true, {3, 2, 25, 21}, -5, 0, 0, 0, 0, Wm::kNone},
    {"crop_fill", true, {16, 16, 1, 5}, true, {1, 1, 36, 12}, 0, 0, 0, 0x01, 0, Wm::kNone},
    {"crop_image_watermark", false, {}, true, {4, 2, 33, 22}, 0, 0, 0, 0, 0, Wm::kImageRect},
    {"crop_refused_mode", true, {40, 30, 4, 1}, true, {2, 3, 30, 20}, 0, 20, 0, 0x04, 1, Wm::kImageRect},
    {"both_watermarks", true, {40, 30, 2, 1}, false, {}, 0, 5, 0, 0, 1, Wm::kImageAndResource},
    {"resource_hidden", false, {}, false, {}, 0, 0, 0, 0, 0, Wm::kResourceHidden},
};

// One frame layout of the host side.
struct Layout {
    const char* name;
    int w, h, pad, shift;
    bool i420;
};

const Layout kLayouts[] = {
    {"packed_i420", 37, 23, 0, 0, true},
    {"padded_yv12_misaligned", 37, 23, 10, 3, false},
    {"padded_i420_misaligned", 37, 23, 7, 1, true},
};

void PrintTo(const Settings& s, std::ostream* os) { *os << s.name; }
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

void Configure(VideoDecoder* p, const Settings& s) {
    if (s.hasCrop) PCSetCropRect(p, &s.crop);
    PCSetVideoBrightness(p, s.brightness);
    PCSetContrast(p, s.contrast);
    PCSetVideoSaturation(p, s.saturation);
    PCSetExFilterFlag(p, s.filters);
    PCSetFlipFlag(p, s.flips);
    static const Bytes bitmap = Bitmap(9, 7);
    const RECT place{6, 4, 15, 11};
    switch (s.wm) {
        case Wm::kNone: break;
        case Wm::kImageRect:
            PCSetWatermarkImage(p, reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data()), nullptr, &place, 70);
            break;
        case Wm::kImageAndResource:
            PCSetWatermarkImageAlign(p, reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data()), nullptr, 9, 60);
            PCSetWatermarkResourceAlign(p, nullptr, L"strided", 1, 80);
            break;
        case Wm::kResourceHidden:
            PCSetWatermarkResource(p, nullptr, L"strided", &place, 90);
            PCSetWatermarkHideFlag(p, 1);
            break;
    }
}

class StridedEntry : public ::testing::TestWithParam<std::tuple<Settings, Layout>> {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(QZRegisterResource(nullptr, L"Y41A", L"strided", Resource().data(), Resource().size()), 1);
    }
};

// A sequence of frames with new content each time: GetFrame on a decoder
// serving the packed frame and the entry on the host's planes agree byte for
// byte on every frame, and the entry writes nothing but output samples.
TEST_P(StridedEntry, EqualsGetFrameOnEveryFrame) {
    const Settings& s = std::get<0>(GetParam());
    const Layout& l = std::get<1>(GetParam());
    FakeVideoDecoder packed(l.w, l.h), unused(l.w, l.h);
    Process reference(PCCreateVideoProcess(&packed, s.hasTarget ? &s.target : nullptr));
    Process entry(PCCreateVideoProcess(&unused, s.hasTarget ? &s.target : nullptr));
    Configure(reference.get(), s);
    Configure(entry.get(), s);
    const int formatCalls = unused.formatCalls;

    int ow = 0, oh = 0;
    ASSERT_EQ(QZXGetOutputSize(entry.get(), l.w, l.h, &ow, &oh), 1);
    for (uint32_t frame = 0; frame < 3; ++frame) {
        qztest::FillRandom(packed.frame, 1000 + frame);
        HostFrame in(l.w, l.h, l.pad, l.shift, l.i420);
        in.From(qztest::AsPicture(packed.frame));
        const Bytes inBefore = in.block;
        HostFrame out(ow, oh, l.pad, l.shift + 1, l.i420);

        const Bytes expected = Samples(reference->GetFrame());
        ASSERT_EQ(QZXProcessPlanes(entry.get(), &in.planes, &out.planes), 1) << "frame " << frame;
        EXPECT_EQ(out.Samples(), expected) << "frame " << frame;
        EXPECT_TRUE(out.GuardsIntact()) << "frame " << frame;
        EXPECT_EQ(in.block, inBefore) << "the input is only read";
    }
    EXPECT_EQ(entry->GetFormat()->width, reference->GetFormat()->width);
    EXPECT_EQ(entry->GetFormat()->height, reference->GetFormat()->height);
    EXPECT_EQ(unused.frameCalls, 0) << "the frame comes from the planes";
    EXPECT_EQ(unused.formatCalls, formatCalls) << "the size comes from the planes";
}

INSTANTIATE_TEST_SUITE_P(, StridedEntry, ::testing::Combine(::testing::ValuesIn(kSettings), ::testing::ValuesIn(kLayouts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Calls that carry the last picture: without a frame, and with a crop that
// falls outside the frame, the process's own picture comes out as GetFrame
// returns it; a refused scale mode keeps adjusting the same picture.
TEST(StridedEntryState, KeptPictureCases) {
    struct Case {
        const char* name;
        bool hasTarget;
        OutputTarget target;
        int brightness, contrast;
        bool shrink;  // the later frames are smaller than the crop's corner
    };
    const Case cases[] = {
        {"no_frame_black_with_brightness", false, {}, 14, 0, false},
        {"no_frame_refused_mode", true, {20, 16, 5, 0}, 0, 30, false},
        {"no_frame_letterbox_brightness", true, {20, 16, 1, 1}, 9, 10, false},
        {"crop_outside_brightness", false, {}, 7, 0, true},
        {"crop_outside_target_brightness", true, {20, 16, 2, 2}, 7, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVideoDecoder packed(32, 24), unused(32, 24);
        Process reference(PCCreateVideoProcess(&packed, c.hasTarget ? &c.target : nullptr));
        Process entry(PCCreateVideoProcess(&unused, c.hasTarget ? &c.target : nullptr));
        const RECT crop{20, 14, 30, 22};
        for (VideoDecoder* p : {reference.get(), entry.get()}) {
            if (c.shrink) PCSetCropRect(p, &crop);
            PCSetVideoBrightness(p, c.brightness);
            PCSetContrast(p, c.contrast);
        }
        int ow = 0, oh = 0;
        ASSERT_EQ(QZXGetOutputSize(entry.get(), 32, 24, &ow, &oh), 1);
        for (int frame = 0; frame < 4; ++frame) {
            const bool later = frame >= 2;
            const int w = later && c.shrink ? 16 : 32, h = later && c.shrink ? 12 : 24;
            packed.frame = qztest::MakePicture(w, h);
            qztest::FillRandom(packed.frame, 7 + frame);
            packed.format.width = w;
            packed.format.height = h;
            packed.noFrame = later && !c.shrink;
            HostFrame in(w, h, 4, 1, true);
            in.From(qztest::AsPicture(packed.frame));
            HostFrame out(ow, oh, 6, 2, false);
            const Bytes expected = Samples(reference->GetFrame());
            ASSERT_EQ(QZXProcessPlanes(entry.get(), packed.noFrame ? nullptr : &in.planes, &out.planes), 1)
                << "frame " << frame;
            EXPECT_EQ(out.Samples(), expected) << "frame " << frame;
            EXPECT_TRUE(out.GuardsIntact());
        }
    }
}

// Once a frame was processed, GetFrame keeps its output picture even when the
// settings go back to nothing, and so keeps following a decoder's new size;
// the entry, which never needed that picture, must follow it the same way, or
// a watermark loaded later is sized for the old frames.
TEST(StridedEntryState, FollowsNewSizeAfterSettingsReturnToNothing) {
    FakeVideoDecoder packed(6, 6), unused(6, 6);
    Process reference(PCCreateVideoProcess(&packed, nullptr));
    Process entry(PCCreateVideoProcess(&unused, nullptr));
    const Bytes mark = Bitmap(5, 5);
    const auto* lpbi = reinterpret_cast<const BITMAPINFOHEADER*>(mark.data());
    struct Step {
        int size;
        bool watermark;
    };
    for (const Step& step : {Step{6, true}, Step{6, false}, Step{8, false}, Step{8, true}}) {
        SCOPED_TRACE(testing::Message() << step.size << (step.watermark ? " with watermark" : ""));
        for (VideoDecoder* p : {reference.get(), entry.get()})
            PCSetWatermarkImageAlign(p, step.watermark ? lpbi : nullptr, nullptr, 0, 80);
        packed.frame = qztest::MakePicture(step.size, step.size);
        qztest::FillRandom(packed.frame, uint32_t(step.size));
        packed.format.width = packed.format.height = unused.format.width = unused.format.height = step.size;
        HostFrame in(step.size, step.size, 3, 1, true), out(step.size, step.size, 2, 3, false);
        in.From(qztest::AsPicture(packed.frame));
        const Bytes expected = Samples(reference->GetFrame());
        ASSERT_EQ(QZXProcessPlanes(entry.get(), &in.planes, &out.planes), 1);
        EXPECT_EQ(out.Samples(), expected);
        EXPECT_EQ(entry->GetFormat()->width, reference->GetFormat()->width);
    }
}

// Idle without an output picture: GetFrame would give the decoder's null,
// the entry has nothing to write.
TEST(StridedEntryState, IdleWithoutFrameFails) {
    FakeVideoDecoder unused(8, 6);
    Process entry(PCCreateVideoProcess(&unused, nullptr));
    HostFrame out(8, 6, 0, 0, true);
    EXPECT_EQ(QZXProcessPlanes(entry.get(), nullptr, &out.planes), 0);
    EXPECT_TRUE(out.GuardsIntact());
}

// Planes that cannot be what they claim, and outputs of the wrong size, are
// refused before anything is written.
TEST(StridedEntryErrors, RefusedWithoutWriting) {
    FakeVideoDecoder unused(16, 10);
    const OutputTarget target{12, 8, 2, 1};
    Process entry(PCCreateVideoProcess(&unused, &target));
    PCSetVideoBrightness(entry.get(), 10);
    struct Case {
        const char* name;
        void (*breakIn)(QZXPlanes&);
        void (*breakOut)(QZXPlanes&);
    };
    const Case cases[] = {
        {"luma_stride_below_width", [](QZXPlanes& p) { p.yStride = p.width - 1; }, [](QZXPlanes&) {}},
        {"chroma_stride_below_width", [](QZXPlanes& p) { p.vStride = 1; }, [](QZXPlanes&) {}},
        {"null_chroma_plane", [](QZXPlanes& p) { p.u = nullptr; }, [](QZXPlanes&) {}},
        {"zero_height", [](QZXPlanes& p) { p.height = 0; }, [](QZXPlanes&) {}},
        {"output_wrong_size", [](QZXPlanes&) {}, [](QZXPlanes& p) { p.width -= 2; }},
        {"output_stride_below_width", [](QZXPlanes&) {}, [](QZXPlanes& p) { p.uStride = 2; }},
        {"output_null_plane", [](QZXPlanes&) {}, [](QZXPlanes& p) { p.v = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame in(16, 10, 2, 0, true), out(12, 8, 2, 0, true);
        c.breakIn(in.planes);
        c.breakOut(out.planes);
        EXPECT_EQ(QZXProcessPlanes(entry.get(), &in.planes, &out.planes), 0);
        EXPECT_TRUE(std::all_of(out.block.begin(), out.block.end(), [](uint8_t b) { return b == kGuard; }));
    }
    HostFrame in(16, 10, 0, 0, true), out(12, 8, 0, 0, true);
    EXPECT_EQ(QZXProcessPlanes(nullptr, &in.planes, &out.planes), 0);
    EXPECT_EQ(QZXProcessPlanes(entry.get(), &in.planes, nullptr), 0);
    int w = -1, h = -1;
    EXPECT_EQ(QZXGetOutputSize(nullptr, 16, 10, &w, &h), 0);
    EXPECT_EQ(QZXGetOutputSize(entry.get(), 16, 10, nullptr, &h), 0);
}

// Samples of a host's planes, Y, V, U.
Bytes PlaneSamples(const QZXPlanes& p) {
    Bytes out;
    auto rows = [&](const uint8_t* plane, int stride, int pw, int ph) {
        for (int r = 0; r < ph; ++r) out.insert(out.end(), plane + size_t(r) * stride, plane + size_t(r) * stride + pw);
    };
    const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
    rows(p.y, p.yStride, p.width, p.height);
    rows(p.v, p.vStride, cw, ch);
    rows(p.u, p.uStride, cw, ch);
    return out;
}

// Output planes that share bytes with the input's would be read after being
// written: they are refused with nothing written, the input included. Planes
// that only touch are fine and give what separate ones give.
TEST(StridedEntryErrors, OverlappingPlanesRefused) {
    // Planes of w x h at offsets into one arena, strides w + 8 and cw + 4.
    struct Place {
        int w, h;
        size_t y, u, v;
    };
    constexpr size_t kIn = 8192;  // the input's Y, room on both sides
    const Place in{32, 24, kIn, kIn + 40 * 24, kIn + 40 * 24 + 20 * 12};
    const size_t inEnd = in.v + 11 * 20 + 16;  // one past its last byte
    enum Setup { kLetterbox, kMirror, kFlip, kSameSize169, kUpscale };
    struct Case {
        const char* name;
        Setup setup;
        Place out;
        bool refused;
    };
    const Case cases[] = {
        {"in_place_letterbox", kLetterbox, in, true},
        {"in_place_mirror", kMirror, in, true},
        {"in_place_flip", kFlip, in, true},
        {"in_place_same_size_16_9", kSameSize169, in, true},
        {"upscale_onto_chroma", kUpscale, {48, 36, in.u, in.u + 56 * 36, in.u + 56 * 36 + 28 * 18}, true},
        // The output's last V byte is the input's first Y byte.
        {"last_byte_on_first", kMirror, {32, 24, 0, 40 * 24, kIn - (11 * 20 + 16) + 1}, true},
        // Rows in the input's row gaps: the byte ranges overlap.
        {"interleaved_rows", kFlip, {8, 24, in.y + 32, in.u + 16, in.v + 16}, true},
        {"touching_after", kMirror, {32, 24, inEnd, inEnd + 40 * 24, inEnd + 40 * 24 + 20 * 12}, false},
        {"touching_before", kUpscale, {48, 36, 0, 56 * 36, kIn - (17 * 28 + 24)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [](Bytes& arena, const Place& p) {
            const int cw = (p.w + 1) / 2;
            QZXPlanes planes{p.w, p.h, arena.data() + p.y, arena.data() + p.u, arena.data() + p.v, p.w + 8, cw + 4,
                             cw + 4};
            if (p.w == 8) planes.yStride = planes.uStride = planes.vStride = 40;  // the input's luma stride
            return planes;
        };
        auto process = [&](FakeVideoDecoder* d) {
            const OutputTarget letterbox{32, 24, 2, QZ_ASPECT_16_9}, upscale{48, 36, 2, QZ_ASPECT_NONE};
            const bool target = c.setup == kLetterbox || c.setup == kSameSize169 || c.setup == kUpscale;
            Process p(PCCreateVideoProcess(d, target ? (c.setup == kUpscale ? &upscale : &letterbox) : nullptr));
            if (c.setup == kMirror) PCSetFlipFlag(p.get(), 1);
            if (c.setup == kFlip) PCSetFlipFlag(p.get(), 2);
            if (c.setup == kSameSize169) PCSetVideoBrightness(p.get(), 5);
            return p;
        };
        Bytes arena(kIn * 2 + 8192, kGuard);
        for (size_t i = in.y; i < inEnd; ++i) arena[i] = uint8_t(i * 131 + 7);
        FakeVideoDecoder unused(32, 24);
        Process entry = process(&unused);
        QZXPlanes inPlanes = make(arena, in), outPlanes = make(arena, c.out);
        // The interleaved case's output is 8 wide; its process expects its own size.
        if (c.out.w == 8) {
            const RECT crop{0, 0, 8, 24};
            PCSetCropRect(entry.get(), &crop);
        }
        const Bytes before = arena;
        if (c.refused) {
            EXPECT_EQ(QZXProcessPlanes(entry.get(), &inPlanes, &outPlanes), 0);
            EXPECT_EQ(arena, before) << "nothing written";
            continue;
        }
        // The same frame into planes of their own.
        Bytes separate(arena.size(), kGuard);
        std::copy(arena.begin() + std::ptrdiff_t(in.y), arena.begin() + std::ptrdiff_t(inEnd),
                  separate.begin() + std::ptrdiff_t(in.y));
        QZXPlanes ownIn = make(separate, in);
        HostFrame ownOut(c.out.w, c.out.h, 5, 1, true);
        FakeVideoDecoder other(32, 24);
        Process reference = process(&other);
        ASSERT_EQ(QZXProcessPlanes(reference.get(), &ownIn, &ownOut.planes), 1);
        ASSERT_EQ(QZXProcessPlanes(entry.get(), &inPlanes, &outPlanes), 1);
        EXPECT_EQ(PlaneSamples(outPlanes), ownOut.Samples());
        EXPECT_TRUE(std::equal(arena.begin() + std::ptrdiff_t(in.y), arena.begin() + std::ptrdiff_t(inEnd),
                               before.begin() + std::ptrdiff_t(in.y)))
            << "the input is only read";
    }
}

// Sizes at the end of the int range are refused by their size, with no
// overflow on the way (the planes behind these pointers are small: nothing
// may be read or written).
TEST(StridedEntryErrors, HugeSizesRefusedWithoutOverflow) {
    const OutputTarget target{12, 8, 2, 1};
    FakeVideoDecoder unused(16, 10);
    Process withTarget(PCCreateVideoProcess(&unused, &target));
    Process plain(PCCreateVideoProcess(&unused, nullptr));
    PCSetVideoBrightness(withTarget.get(), 10);
    PCSetVideoBrightness(plain.get(), 10);
    Bytes small(64, kGuard);
    const QZXPlanes wide{INT_MAX, 1, small.data(), small.data() + 16, small.data() + 32, INT_MAX, 1 << 30, 1 << 30};
    const QZXPlanes tall{16, INT_MAX, small.data(), small.data() + 16, small.data() + 32, 16, 8, 8};
    const QZXPlanes wideTwoRows{INT_MAX, 2, small.data(), small.data() + 16, small.data() + 32, INT_MAX, 1 << 30,
                                1 << 30};
    HostFrame frame(16, 10, 0, 0, true), out(12, 8, 0, 0, true), wrong(10, 8, 0, 0, true);
    struct Case {
        const char* name;
        VideoDecoder* process;
        const QZXPlanes* in;
        const QZXPlanes* out;
    };
    const Case cases[] = {
        {"wide_input_wrong_output", withTarget.get(), &wide, &wrong.planes},
        {"tall_input_wrong_output", withTarget.get(), &tall, &wrong.planes},
        {"wide_output", plain.get(), &frame.planes, &wide},
        {"tall_output", withTarget.get(), &frame.planes, &tall},
        {"wide_both_other_heights", plain.get(), &wide, &wideTwoRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QZXProcessPlanes(c.process, c.in, c.out), 0);
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == kGuard; }));
        EXPECT_TRUE(out.GuardsIntact() && wrong.GuardsIntact());
    }
}

// The output size: the target's, the crop's without a target, else the
// frame's own, whatever the decoder reported at creation.
TEST(StridedEntrySize, FollowsTargetCropOrFrame) {
    FakeVideoDecoder dec(64, 48);
    const OutputTarget target{20, 10, 2, 1};
    Process withTarget(PCCreateVideoProcess(&dec, &target));
    Process plain(PCCreateVideoProcess(&dec, nullptr));
    Process cropped(PCCreateVideoProcess(&dec, nullptr));
    const RECT crop{4, 4, 30, 20};
    PCSetCropRect(cropped.get(), &crop);
    struct Case {
        VideoDecoder* p;
        int w, h;
    };
    for (const Case& c : {Case{withTarget.get(), 20, 10}, Case{plain.get(), 33, 17}, Case{cropped.get(), 26, 16}}) {
        int w = 0, h = 0;
        EXPECT_EQ(QZXGetOutputSize(c.p, 33, 17, &w, &h), 1);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

}  // namespace
