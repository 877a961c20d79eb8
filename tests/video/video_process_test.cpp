// SPDX-License-Identifier: BSD-2-Clause
// VideoProcess construction, geometry, crop, forwarding and the output picture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/case_names.h"
#include "support/fake_decoder.h"
#include "support/video_process_inspector.h"
#include "video/video_process.h"

using qz::VideoProcess;
using qztest::FakeVideoDecoder;

namespace {

// Runs VideoProcess over a FakeVideoDecoder and checks what comes back through GetFormat and the
// inspector. Rectangles are compared in one type of four ints, which holds edges for the target
// and a position with a size for the source. Tables of cases cover the aspect and crop rules, and
// single tests cover what a crop keeps or releases, what reaches the decoder and the bytes of a
// new output picture. The decoder is declared before the process in each test, because the process
// calls into it and must be destroyed first.
struct Rect4 {
    int l, t, r, b;
};

// Turns position and size into exclusive edges: x 20 with width 600 becomes left 20, right 620.
Rect4 TargetRect(const VideoProcess& vp) {
    const qz::PlaneView& v = qztest::Inspect(vp).targetView();
    return {v.x, v.y, v.x + v.width, v.y + v.height};
}

// The last two fields hold a size here, not edges. {0, 18, 720, 540} is 540 rows from row 18, so
// its bottom edge would be 558.
Rect4 SourceXYWH(const VideoProcess& vp) {
    const qz::PlaneView& v = qztest::Inspect(vp).sourceView();
    return {v.x, v.y, v.width, v.height};
}

// EXPECT_EQ finds this operator by the namespace of Rect4, so both must stay in the same one.
bool operator==(const Rect4& a, const Rect4& b) { return a.l == b.l && a.t == b.t && a.r == b.r && a.b == b.b; }
// With this gtest prints the four numbers on a failure instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Rect4& r) {
    return os << "(" << r.l << ", " << r.t << ", " << r.r << ", " << r.b << ")";
}

}  // namespace

TEST(VideoProcessRecords, PictureSizes) {
    EXPECT_EQ(qz::ChromaSize(1, 1), 1);
    EXPECT_EQ(qz::ImageSize(1, 1), 3);
    // Chroma halves round up, so odd sizes keep their last column and row: 5 x 3 has 3 x 2 chroma
    // samples, and the image takes 15 + 2 * 6 = 27 bytes.
    EXPECT_EQ(qz::ChromaWidth(5), 3);
    EXPECT_EQ(qz::ChromaHeight(3), 2);
    EXPECT_EQ(qz::ChromaSize(5, 3), 6);
    EXPECT_EQ(qz::ImageSize(5, 3), 27);
    // A 3 x 3 watermark: biSizeImage 17, alpha plane at offset 57.
    auto wm = qztest::MakePicture(3, 3);
    EXPECT_EQ(qz::ImageSize(3, 3), 17);
    // Counted from the start of the buffer: 40 bytes of header, then 9 luma and 2 * 4 chroma
    // bytes.
    EXPECT_EQ(qz::PlaneAlpha(qztest::AsPicture(wm)) - wm.data(), 57);
}

// One output size, source size and aspect mode, with both rectangles the process must derive from
// them.
struct AspectRuleCase {
    int tw, th, sw, sh, mode;
    Rect4 target;     // left, top, right, bottom
    Rect4 sourceXYWH; // x, y, width, height
};

class AspectTest : public ::testing::TestWithParam<AspectRuleCase> {};

TEST_P(AspectTest, RectanglesAtConstruction) {
    const AspectRuleCase& c = GetParam();
    FakeVideoDecoder dec(c.sw, c.sh);
    OutputTarget target{c.tw, c.th, 2, c.mode};
    VideoProcess vp(&dec, &target);
    EXPECT_EQ(TargetRect(vp), c.target);
    EXPECT_EQ(SourceXYWH(vp), c.sourceXYWH);
    // The format reports the whole output even where the picture fills only a part of it.
    EXPECT_EQ(vp.GetFormat()->width, c.tw);
    EXPECT_EQ(vp.GetFormat()->height, c.th);
}

// Mode 1 keeps the source's proportions: 720 x 576 at height 480 is 600 wide, so the bars are (640
// - 600) / 2 = 20. Mode 2 gives 640 x 360 with bars of 60. Mode 5 fills the target and trims the
// source instead: 720 columns at 4:3 need 540 rows, so 18 go at the top and 18 at the bottom. With
// an output side of 0 nothing is trimmed.
INSTANTIATE_TEST_SUITE_P(, AspectTest,
                         ::testing::Values(AspectRuleCase{640, 480, 720, 576, 0, {0, 0, 640, 480}, {0, 0, 720, 576}},
                                           AspectRuleCase{640, 480, 720, 576, 1, {20, 0, 620, 480}, {0, 0, 720, 576}},
                                           AspectRuleCase{640, 480, 720, 576, 2, {0, 60, 640, 420}, {0, 0, 720, 576}},
                                           AspectRuleCase{640, 480, 720, 576, 3, {0, 0, 640, 480}, {0, 0, 720, 576}},
                                           AspectRuleCase{640, 480, 720, 576, 5, {0, 0, 640, 480}, {0, 18, 720, 540}},
                                           AspectRuleCase{640, 480, 960, 540, 1, {0, 60, 640, 420}, {0, 0, 960, 540}},
                                           AspectRuleCase{640, 480, 960, 540, 2, {0, 60, 640, 420}, {0, 0, 960, 540}},
                                           AspectRuleCase{640, 480, 960, 540, 3, {0, 0, 640, 480}, {0, 0, 960, 540}},
                                           AspectRuleCase{640, 480, 960, 540, 5, {0, 0, 640, 480}, {120, 0, 720, 540}},
                                           AspectRuleCase{320, 240, 352, 288, 1, {13, 0, 307, 240}, {0, 0, 352, 288}},
                                           AspectRuleCase{0, 480, 720, 576, 5, {0, 0, 0, 480}, {0, 0, 720, 576}},
                                           AspectRuleCase{640, 0, 720, 576, 5, {0, 0, 640, 0}, {0, 0, 720, 576}}),
                         qztest::NameBy([](const AspectRuleCase& c) {
                             // All five inputs go into the name, since gtest wants each name in a
                             // suite to be distinct.
                             return "Out" + qztest::SizeName(c.tw, c.th) + "_Source" + qztest::SizeName(c.sw, c.sh) +
                                    "_Aspect" + qztest::NamePart(c.mode);
                         }));

TEST(ComputeAspectRect, ZeroSizeOrModeZeroLeavesRect) {
    for (auto [w, h, mode] : {std::tuple{0, 576, 2}, {720, 0, 2}, {720, 576, 0}}) {
        // The origin is not zero, so a rectangle that was moved or reset would show as well as a
        // resized one.
        RECT r{1, 2, 641, 482};
        qz::ComputeAspectRect(&r, w, h, mode);
        EXPECT_EQ(r.left, 1);
        EXPECT_EQ(r.top, 2);
        EXPECT_EQ(r.right, 641);
        EXPECT_EQ(r.bottom, 482);
    }
}

TEST(ComputeAspectRect, ExtremeValuesStayDefined) {
    // The largest span that still fits: INT32_MAX / 2 - INT32_MIN / 2 is exactly INT32_MAX.
    RECT r{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
    qz::ComputeAspectRect(&r, INT32_MAX, 1, 2);
    EXPECT_LE(r.top, r.bottom);
    // Works on the rectangle the first call left. Only the order of the edges is checked, as the
    // rule here is that they never cross.
    qz::ComputeAspectRect(&r, 1, INT32_MAX, 3);
    EXPECT_LE(r.left, r.right);
}

// The expected rectangle counts only when stored is true; the other cases leave it empty.
struct CropRuleCase {
    RECT crop;
    bool stored;
    Rect4 expected;  // stored rectangle
};

class CropTest : public ::testing::TestWithParam<CropRuleCase> {};

TEST_P(CropTest, ClampAndClear) {
    const CropRuleCase& c = GetParam();
    FakeVideoDecoder dec(720, 576);
    // Without a target the format follows the crop, so the size it reports shows whether the crop
    // took effect.
    VideoProcess vp(&dec, nullptr);
    vp.SetCropRect(&c.crop);
    ASSERT_EQ(qztest::Inspect(vp).cropRect() != nullptr, c.stored);
    if (c.stored) {
        const RECT* r = qztest::Inspect(vp).cropRect();
        EXPECT_EQ((Rect4{r->left, r->top, r->right, r->bottom}), c.expected);
        EXPECT_EQ(vp.GetFormat()->width, c.expected.r - c.expected.l);
        EXPECT_EQ(vp.GetFormat()->height, c.expected.b - c.expected.t);
    } else {
        EXPECT_EQ(vp.GetFormat()->width, 720);
        EXPECT_EQ(vp.GetFormat()->height, 576);
    }
}

// The frame is 720 x 576. A crop from the origin that reaches or passes the far edges is the same
// as none and is not stored, while one with a negative origin is clamped and stored, even when the
// result is the full frame. Empty, inverted and outside rectangles leave no crop.
INSTANTIATE_TEST_SUITE_P(, CropTest,
                         ::testing::Values(CropRuleCase{{-10, -10, 800, 600}, true, {0, 0, 720, 576}},
                                           CropRuleCase{{0, 0, 720, 576}, false, {}},
                                           CropRuleCase{{0, 0, 800, 600}, false, {}},
                                           CropRuleCase{{100, 100, 100, 300}, false, {}},
                                           CropRuleCase{{100, 100, 300, 100}, false, {}},
                                           CropRuleCase{{300, 100, 100, 200}, false, {}},  // inverted
                                           CropRuleCase{{800, 600, 900, 700}, false, {}},  // outside
                                           CropRuleCase{{0, 0, 320, 240}, true, {0, 0, 320, 240}},
                                           CropRuleCase{{100, 50, 420, 290}, true, {100, 50, 420, 290}}),
                         qztest::NameBy([](const CropRuleCase& c) {
                             // The left and top edges can be negative, and gtest names take no
                             // minus sign, so each number goes through NamePart.
                             return "Crop_" + qztest::NamePart(c.crop.left) + "_" + qztest::NamePart(c.crop.top) + "_" +
                                    qztest::NamePart(c.crop.right) + "_" + qztest::NamePart(c.crop.bottom);
                         }));

TEST(VideoProcessCrop, WithoutTargetFollowsCropAndReleasesOutput) {
    FakeVideoDecoder dec(720, 576);
    VideoProcess vp(&dec, nullptr);
    // Allocated first, so that there is a picture for the crop to release.
    vp.AllocOutputPicture(720, 576);
    RECT r{0, 0, 320, 240};
    vp.SetCropRect(&r);
    EXPECT_EQ(qztest::Inspect(vp).outputPicture(), nullptr);
    EXPECT_EQ(vp.GetFormat()->width, 320);
    EXPECT_EQ(vp.GetFormat()->height, 240);
    // Null clears the crop, and the format goes back to the decoder's size.
    vp.SetCropRect(nullptr);
    EXPECT_EQ(qztest::Inspect(vp).cropRect(), nullptr);
    EXPECT_EQ(vp.GetFormat()->width, 720);
    EXPECT_EQ(vp.GetFormat()->height, 576);
}

TEST(VideoProcessCrop, WithTargetKeepsFormatAndOutput) {
    FakeVideoDecoder dec(720, 576);
    OutputTarget target{640, 480, 2, 1};
    VideoProcess vp(&dec, &target);
    vp.AllocOutputPicture(640, 480);
    // Kept as a pointer only: the check below is that the crop leaves this very picture in place.
    const YV12Picture* out = qztest::Inspect(vp).outputPicture();
    RECT r{100, 50, 420, 290};
    vp.SetCropRect(&r);
    EXPECT_EQ(qztest::Inspect(vp).outputPicture(), out);
    EXPECT_EQ(vp.GetFormat()->width, 640);
    EXPECT_EQ(vp.GetFormat()->height, 480);
    EXPECT_EQ(SourceXYWH(vp), (Rect4{100, 50, 320, 240}));
    vp.SetCropRect(nullptr);
    EXPECT_EQ(SourceXYWH(vp), (Rect4{0, 0, 720, 576}));
    // The crop had the 4:3 shape of the target. The full frame has not, so the bars of 20 must be
    // there again.
    EXPECT_EQ(TargetRect(vp), (Rect4{20, 0, 620, 480}));
}

TEST(VideoProcessCrop, DecoderWithoutFormatOnlyReleasesCrop) {
    FakeVideoDecoder dec(720, 576);
    VideoProcess vp(&dec, nullptr);
    RECT r{0, 0, 320, 240};
    vp.SetCropRect(&r);
    // From here the decoder gives no format, so the second crop cannot be measured against a
    // frame. The first is dropped, the second is not stored, and the process keeps its last format
    // of 320 x 240.
    dec.nullFormat = true;
    RECT r2{0, 0, 100, 100};
    vp.SetCropRect(&r2);
    EXPECT_EQ(qztest::Inspect(vp).cropRect(), nullptr);
    EXPECT_EQ(vp.GetFormat()->width, 320);
}

TEST(VideoProcessFormat, CopiesDecoderRecordWithOutputSize) {
    FakeVideoDecoder dec(720, 576);
    OutputTarget target{640, 480, 2, 0};
    VideoProcess vp(&dec, &target);
    const VideoFormat* f = vp.GetFormat();
    // The process owns its record: the size is replaced by the output's, and the 32
    // decoder-defined bytes are carried over.
    EXPECT_NE(f, &dec.format);
    EXPECT_EQ(f->width, 640);
    EXPECT_EQ(f->height, 480);
    EXPECT_EQ(std::memcmp(f->decoderDefined, dec.format.decoderDefined, 32), 0);
    // The caller's target is copied, not kept.
    target.width = 1;
    EXPECT_EQ(qztest::Inspect(vp).outputTarget()->width, 640);
}

TEST(VideoProcessSlots, ForwardingAsDefined) {
    FakeVideoDecoder dec(16, 16);
    VideoProcess vp(&dec, nullptr);
    // Calls go through the base class, as a caller that knows only VideoDecoder would make them.
    VideoDecoder& d = vp;
    int marker = 0;
    EXPECT_EQ(d.Slot1(&marker), 101);
    // Answered with 1 on the spot, so the records below move up by one: index 1 is slot 5.
    EXPECT_EQ(d.Slot2(7, 8, 9), 1);
    EXPECT_EQ(d.Slot5(2.5, 77), 105);
    EXPECT_EQ(d.Slot6(10, 20, 30), 106);
    EXPECT_EQ(d.Slot8(&marker), 108);
    EXPECT_EQ(d.Slot9(nullptr), 109);
    ASSERT_EQ(dec.calls.size(), 5u);  // slot 2 never reaches the decoder
    EXPECT_EQ(dec.calls[0].slot, 1);
    EXPECT_EQ(dec.calls[0].ptr, &marker);
    EXPECT_EQ(dec.calls[1].slot, 5);
    EXPECT_EQ(dec.calls[1].value, 2.5);
    // The 77 passed in arrives as 1. Slot 6 does the same to its middle argument, 20, and passes
    // the outer two unchanged.
    EXPECT_EQ(dec.calls[1].a, 1);
    EXPECT_EQ(dec.calls[2].slot, 6);
    EXPECT_EQ(dec.calls[2].a, 10);
    EXPECT_EQ(dec.calls[2].b, 1);
    EXPECT_EQ(dec.calls[2].c, 30);
    EXPECT_EQ(dec.calls[3].slot, 8);
    EXPECT_EQ(dec.calls[3].ptr, &marker);
    EXPECT_EQ(dec.calls[4].slot, 9);
    // GetPicture is answered by the process itself, never by the decoder.
    EXPECT_EQ(d.GetPicture(), d.GetFrame());
    EXPECT_EQ(dec.calls.size(), 5u);
}

TEST(VideoProcessOutput, BlackPictureLayout) {
    struct Case {
        int w, h;
        // Runs past the last chroma plane to a multiple of four: 4 x 2 needs 40 + 12 = 52 bytes
        // and 56 are checked, 3 x 3 needs 57 and 60 are checked.
        size_t bytes;
    };
    for (const Case& c : {Case{4, 2, 56}, Case{3, 3, 60}, Case{1, 1, 44}}) {
        FakeVideoDecoder dec(c.w, c.h);
        VideoProcess vp(&dec, nullptr);
        vp.AllocOutputPicture(c.w, c.h);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(qztest::Inspect(vp).outputPicture());
        const BITMAPINFOHEADER& h = qztest::Inspect(vp).outputPicture()->header;
        EXPECT_EQ(h.biSize, 0u);
        EXPECT_EQ(h.biWidth, c.w);
        EXPECT_EQ(h.biHeight, c.h);
        EXPECT_EQ(h.biPlanes, 0);
        EXPECT_EQ(h.biBitCount, 12);
        EXPECT_EQ(h.biCompression, 0x32315659u);
        EXPECT_EQ(h.biSizeImage, uint32_t(qz::ImageSize(c.w, c.h)));
        EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter, 0);
        EXPECT_EQ(h.biClrUsed | h.biClrImportant, 0u);
        const size_t luma = size_t(c.w) * c.h;
        // Starts behind the 40-byte header. Luma is 16 and chroma 128, which is black in video
        // range, and the bytes after the planes must hold 128 too.
        for (size_t i = 40; i < c.bytes; ++i) EXPECT_EQ(p[i], i < 40 + luma ? 16 : 128) << "offset " << i;
    }
}
