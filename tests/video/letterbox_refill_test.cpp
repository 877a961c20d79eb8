// SPDX-License-Identifier: BSD-2-Clause
// Letterbox bars of a still source: the first frame is the black picture of
// allocation with the frame placed and every step applied once, and every
// later frame, or the first after a change of geometry or settings, shows the
// same as a fresh process does.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "picture/adjust.h"
#include "picture/blend.h"
#include "picture/filters.h"
#include "scale/plane_scaler.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"

using qz::VideoProcess;
using qztest::AsPicture;
using qztest::FakeVideoDecoder;
using qztest::MakePicture;
using qztest::PictureBytes;

namespace {

using Bytes = std::vector<uint8_t>;

qz::PlaneView View(Bytes& pic, const qz::PlaneView& rect) {
    qz::PlaneView v = rect;
    v.pixels = qz::PlaneY(AsPicture(pic));
    v.planeWidth = qz::Width(AsPicture(pic));
    v.planeHeight = qz::Height(AsPicture(pic));
    v.stride = v.planeWidth;
    return v;
}

qz::PictureBuffer MakeWatermark(int w, int h) {
    const int64_t image = qz::ImageSize(w, h);
    qz::PictureBuffer b = qz::PictureBuffer::Allocate(size_t(40 + image + int64_t(w) * h));
    BITMAPINFOHEADER& hdr = b.get()->header;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biCompression = QZ_FOURCC_YV12;
    hdr.biSizeImage = uint32_t(image);
    std::memset(qz::PlaneY(b.get()), 200, size_t(w) * h);
    std::memset(qz::PlaneV(b.get()), 60, size_t(qz::ChromaSize(w, h)));
    std::memset(qz::PlaneU(b.get()), 90, size_t(qz::ChromaSize(w, h)));
    std::memset(qz::PlaneAlpha(b.get()), 255, size_t(w) * h);
    return b;
}

struct Settings {
    const char* name;
    int32_t brightness, contrast, saturation, filterFlags, flipFlags;
    bool watermark;  // 50 % over the top-left corner, which lies in a bar
};

const RECT kWatermarkRect{0, 0, 30, 12};

void Apply(const Settings& s, VideoProcess& vp) {
    vp.brightness = s.brightness;
    vp.contrast = s.contrast;
    vp.saturation = s.saturation;
    vp.filterFlags = s.filterFlags;
    vp.flipFlags = s.flipFlags;
    qztest::Inspect(vp).imageWatermark().picture = s.watermark ? MakeWatermark(40, 20) : qz::PictureBuffer();
    qztest::Inspect(vp).imageWatermark().rect = s.watermark ? std::make_unique<RECT>(kWatermarkRect) : nullptr;
    qztest::Inspect(vp).imageWatermark().opacity = 50;
}

// A 40 x 40 source in three outputs; the odd offsets leave a chroma column
// that covers both a bar and the picture.
struct Layout {
    const char* name;
    OutputTarget target;
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }
void PrintTo(const Settings& s, std::ostream* os) { *os << s.name; }

const Layout kLayouts[] = {
    {"source", {70, 36, 2, 1}},   // picture at (17, 0) 36 x 36
    {"16:9on4:3", {64, 47, 2, 2}},  // picture at (0, 5) 64 x 37
    {"4:3on16:9", {66, 36, 1, 3}},  // picture at (9, 0) 48 x 36, nearest
};

const Settings kSettings[] = {
    {"contrastMinus50", 0, -50, 0, 0, 0, false},  {"contrastPlus50", 0, 50, 0, 0, 0, false},
    {"saturationMinus100", 0, 0, -100, 0, 0, false}, {"saturationPlus60", 0, 0, 60, 0, 0, false},
    {"grey", 0, 0, 0, 0x01, 0, false},        {"emboss", 0, 0, 0, 0x02, 0, false},
    {"invert", 0, 0, 0, 0x04, 0, false},      {"threshold", 0, 0, 0, 0x08, 0, false},
    {"inverseThreshold", 0, 0, 0, 0x10, 0, false}, {"sepia", 0, 0, 0, 0x20, 0, false},
    {"mirror", 0, 0, 0, 0, 0x01, false},      {"flip", 0, 0, 0, 0, 0x02, false},
    {"watermark", 0, 0, 0, 0, 0, true},       {"everything", 20, -50, 30, 0x04, 0x03, true},
};

// What the first frame is by the rule of a black picture at allocation:
// the frame scaled into the target rectangle, then every step once.
Bytes FirstFrameModel(const Settings& s, const Layout& l, Bytes& frame, const VideoProcess& vp) {
    Bytes expected = MakePicture(l.target.width, l.target.height);
    AsPicture(expected)->header.biSize = 0;
    qz::ScalePicture(View(frame, qztest::Inspect(vp).sourceView()), View(expected, qztest::Inspect(vp).targetView()), l.target.scaleMode);
    YV12Picture* p = AsPicture(expected);
    qz::AdjustColor(p, s.brightness, s.contrast, s.saturation);
    qz::ApplyFilterAndFlipFlags(p, s.filterFlags, s.flipFlags);
    if (s.watermark) {
        qz::PictureBuffer wm = MakeWatermark(40, 20);
        qz::BlendOverlay(p, wm.get(), &kWatermarkRect, 50, 0);
    }
    return expected;
}

class StillSourceTest : public ::testing::TestWithParam<std::tuple<Layout, Settings>> {};

TEST_P(StillSourceTest, EveryFrameEqualsTheFirst) {
    const Layout& l = std::get<0>(GetParam());
    const Settings& s = std::get<1>(GetParam());
    FakeVideoDecoder dec(40, 40);
    qztest::FillRandom(dec.frame, 4242);
    VideoProcess vp(&dec, &l.target);
    Apply(s, vp);
    const Bytes first = PictureBytes(vp.GetFrame());
    ASSERT_EQ(first, FirstFrameModel(s, l, dec.frame, vp));
    for (int i = 2; i <= 30; ++i) ASSERT_EQ(PictureBytes(vp.GetFrame()), first) << "frame " << i;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Layout, Settings>>& info) {
    std::string n = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(, StillSourceTest,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kSettings)), CaseName);

// A change between frames: after it, the whole picture is what a fresh
// process in the new state shows on its first frame.
struct Change {
    const char* name;
    int w0, h0;                    // the decoder's frame size at creation
    int w1, h1;                    // its size after the change (the same: no size change)
    bool cropBefore, cropAfter;    // a crop set before and after the change
    Settings before, after;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const RECT kCrop{0, 10, 40, 30};  // 2:1, wider than the square source
const Settings kIdle{"idle", 0, 0, 0, 0, 0, false};
const Settings kMirrorContrast{"mirror", 0, -50, 0, 0, 0x01, false};

const Change kChanges[] = {
    {"CropCleared", 40, 40, 40, 40, true, false, kMirrorContrast, kMirrorContrast},
    {"CropClearedIdle", 40, 40, 40, 40, true, false, kIdle, kIdle},
    {"CropSet", 40, 40, 40, 40, false, true, kMirrorContrast, kMirrorContrast},
    {"FrameShrinks", 80, 40, 40, 40, false, false, kMirrorContrast, kMirrorContrast},
    {"FrameShrinksIdle", 80, 40, 40, 40, false, false, kIdle, kIdle},
    {"ContrastToIdle", 40, 40, 40, 40, false, false, kSettings[0], kIdle},
    {"ContrastToOther", 40, 40, 40, 40, false, false, kSettings[0], kSettings[1]},
    {"WatermarkRemoved", 40, 40, 40, 40, false, false, kSettings[12], kSettings[3]},
};

class GeometryChangeTest : public ::testing::TestWithParam<std::tuple<Layout, Change>> {};

TEST_P(GeometryChangeTest, BarsEqualAFreshProcess) {
    const Layout& l = std::get<0>(GetParam());
    const Change& c = std::get<1>(GetParam());
    FakeVideoDecoder dec(c.w0, c.h0);
    qztest::FillRandom(dec.frame, 7);
    VideoProcess vp(&dec, &l.target);
    Apply(c.before, vp);
    if (c.cropBefore) vp.SetCropRect(&kCrop);
    for (int i = 0; i < 3; ++i) vp.GetFrame();

    Bytes frame = MakePicture(c.w1, c.h1);
    qztest::FillRandom(frame, 8);
    dec.frame = frame;
    dec.format.width = c.w1;
    dec.format.height = c.h1;
    Apply(c.after, vp);
    if (c.cropBefore != c.cropAfter) vp.SetCropRect(c.cropAfter ? &kCrop : nullptr);
    const Bytes changed = PictureBytes(vp.GetFrame());

    FakeVideoDecoder freshDec(c.w1, c.h1);
    freshDec.frame = frame;
    VideoProcess fresh(&freshDec, &l.target);
    Apply(c.after, fresh);
    if (c.cropAfter) fresh.SetCropRect(&kCrop);
    EXPECT_EQ(changed, PictureBytes(fresh.GetFrame()));
}

std::string ChangeName(const ::testing::TestParamInfo<std::tuple<Layout, Change>>& info) {
    std::string n = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(, GeometryChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::ValuesIn(kChanges)), ChangeName);

}  // namespace
