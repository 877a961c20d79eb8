// SPDX-License-Identifier: BSD-2-Clause
// The extension calls: the source's pixel aspect in the rectangle rule, the
// placement they report, and the route of the loaders' diagnostic lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "support/fake_decoder.h"

using qztest::FakeVideoDecoder;

// Found by the assertions for the global RECT.
static bool operator==(const RECT& a, const RECT& b) {
    // RECT is a plain struct without comparison, and EXPECT_EQ looks the operator up through the
    // namespace of its arguments. Moved into the anonymous namespace below, it would no longer be
    // found.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Lets a failed comparison print four coordinates; gtest would otherwise show the struct as raw
// bytes.
static std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// One row of the placement table. The expected rectangles are half open, so right minus left is
// the width in samples.
struct PlacementCase {
    const char* name;
    int srcW, srcH, parN, parD;
    // A width of 0 makes the test pass a null target instead of this struct.
    OutputTarget target;
    RECT crop;  // all zero: none
    RECT source, placed;
};

// gtest picks this up by name and prints the case's label in place of a byte dump.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// The expected numbers follow from the shape on screen. 720 stored columns at 64:45 show as 1024,
// and 1024x576 is 16:9. For the fill into 640x480, 576 rows need 768 columns on screen, which is
// 540 stored ones, so (720 - 540) / 2 = 90 are cut from each side. With square pixels 720x576 is
// 5:4, so 480 rows take 600 columns and leave bars of 20.
const PlacementCase kPlacements[] = {
    // 16:9 on screen fills a 16:9 output; 4:3 storage is not pillarboxed.
    {"Pal16x9IntoHd", 720, 576, 64, 45, {1280, 720, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE}, {}, {0, 0, 720, 576},
     {0, 0, 1280, 720}},
    // 720x480 at 32:27 is 16:9 on screen: 360 picture rows in 640x480.
    {"Ntsc16x9Into4x3", 720, 480, 32, 27, {640, 480, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE}, {}, {0, 0, 720, 480},
     {0, 60, 640, 420}},
    // Square pixels: the defined rule.
    {"SquareIsTheDefinedRule", 720, 576, 1, 1, {640, 480, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE}, {},
     {0, 0, 720, 576}, {20, 0, 620, 480}},
    {"UnnamedModeFollowsTheSourceToo", 720, 480, 32, 27, {640, 480, QZ_SCALE_BILINEAR, 4}, {}, {0, 0, 720, 480},
     {0, 60, 640, 420}},
    // Fill cuts the source to the output's shape on screen.
    {"FillCutsByDisplayShape", 720, 576, 64, 45, {640, 480, QZ_SCALE_BILINEAR, QZ_ASPECT_FILL}, {},
     {90, 0, 630, 576}, {0, 0, 640, 480}},
    // 16:9 and 4:3 do not depend on the source's shape.
    {"SixteenNineIgnoresIt", 720, 576, 64, 45, {640, 480, QZ_SCALE_BILINEAR, QZ_ASPECT_16_9}, {}, {0, 0, 720, 576},
     {0, 60, 640, 420}},
    {"NoneIgnoresIt", 720, 576, 64, 45, {640, 480, QZ_SCALE_BILINEAR, QZ_ASPECT_NONE}, {}, {0, 0, 720, 576},
     {0, 0, 640, 480}},
    // The left half of a 16:9 PAL frame is 8:9 on screen.
    {"CropKeepsTheDisplayShape", 720, 576, 64, 45, {1280, 720, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE},
     {0, 0, 360, 576}, {0, 0, 360, 576}, {320, 0, 960, 720}},
    // Without a target: the crop, onto the whole output.
    {"NoTargetIsTheCrop", 720, 576, 64, 45, {0, 0, 0, 0}, {10, 20, 330, 260}, {10, 20, 330, 260},
     {0, 0, 320, 240}},
};

class Placement : public testing::TestWithParam<PlacementCase> {};

// Checks the reported rectangles first and then looks for the same edges in a real frame, so that
// the report and the drawing cannot drift apart.
TEST_P(Placement, FollowsTheDisplayShape) {
    const PlacementCase& c = GetParam();
    FakeVideoDecoder decoder(c.srcW, c.srcH);
    const bool hasTarget = c.target.width > 0;
    VideoDecoder* p = PCCreateVideoProcess(&decoder, hasTarget ? &c.target : nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(QZXSetSourcePixelAspect(p, c.parN, c.parD), 1);
    // An all-zero crop has right == 0 and is not passed on, which leaves the whole frame as the
    // source.
    if (c.crop.right > 0) PCSetCropRect(p, &c.crop);
    RECT source{}, placed{};
    ASSERT_EQ(QZXGetPlacement(p, &source, &placed), 1);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(placed, c.placed);

    // The frame itself: black outside the placed rectangle, the picture inside.
    qztest::FillRandom(decoder.frame, 5);
    // Brightness 1 lifts the black of the bars from 16 to 17, the value looked for below. It also
    // shows that the bars go through the adjustment together with the picture.
    PCSetVideoBrightness(p, 1);
    const YV12Picture* out = p->GetFrame();
    ASSERT_NE(out, nullptr);
    // The luma plane starts right behind the 40-byte bitmap header, with rows of biWidth samples
    // and no padding.
    const uint8_t* y = reinterpret_cast<const uint8_t*>(out) + 40;
    const int w = out->header.biWidth;
    // The guard keeps the row index from going below zero when there is no bar. The middle column
    // is sampled, which lies inside the picture in the letterboxed cases.
    if (placed.top > 0) {
        EXPECT_EQ(y[size_t(placed.top - 1) * w + w / 2], 17) << "bar row above the picture";
        // The content is random but its seed is fixed, so whether this sample happens to equal the
        // bar value does not change between runs.
        EXPECT_NE(y[size_t(placed.top) * w + w / 2], 17) << "first picture row";
    }
    // These samples are taken from row 0, so a case with side bars must have its picture start at
    // the top, as those in the table do.
    if (placed.left > 0) {
        EXPECT_EQ(y[size_t(placed.left) - 1], 17) << "bar column left of the picture";
        EXPECT_NE(y[size_t(placed.left) + 1], 17) << "first picture column";
    }
    PCDestroyVideoProcess(p);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, Placement, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<PlacementCase>& i) { return std::string(i.param.name); });

TEST(PixelAspect, RefusesTermsOutsideItsRangeAndKeepsTheLastOne) {
    FakeVideoDecoder decoder(720, 480);
    OutputTarget target{640, 480, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE};
    VideoDecoder* p = PCCreateVideoProcess(&decoder, &target);
    ASSERT_EQ(QZXSetSourcePixelAspect(p, 64, 54), 1);  // reduced to 32:27
    // Terms run from 1 to 65535: zero, a negative and 65536 are refused in either position. The
    // next test uses 65535 itself as a valid term.
    for (const auto& bad : {std::pair<int, int>{0, 1}, {1, 0}, {-4, 3}, {65536, 1}, {1, 65536}})
        EXPECT_EQ(QZXSetSourcePixelAspect(p, bad.first, bad.second), 0) << bad.first << ":" << bad.second;
    RECT source{}, placed{};
    ASSERT_EQ(QZXGetPlacement(p, &source, &placed), 1);
    // Still the 32:27 result, 360 rows with bars of 60. Had a refused call reset the ratio to
    // square pixels, 720x480 would give another rectangle.
    EXPECT_EQ(placed, (RECT{0, 60, 640, 420}));
    EXPECT_EQ(QZXSetSourcePixelAspect(nullptr, 1, 1), 0);
    // Both rectangles are required; a null one fails the call even with a valid process.
    EXPECT_EQ(QZXGetPlacement(p, nullptr, &placed), 0);
    EXPECT_EQ(QZXGetPlacement(nullptr, &source, &placed), 0);
    PCDestroyVideoProcess(p);
}

// At the ends of the pixel aspect's range the shaped picture or the fill's
// cut would be narrower than a sample: it keeps one, and the frame shows.
TEST(PixelAspect, ExtremesKeepOneSample) {
    struct Case {
        const char* name;
        int parN, parD;
        OutputTarget target;
        RECT source, placed;
    };
    // With 1:65535 pixels a 32x24 frame is far narrower than one column at 30 rows, so the width
    // is held at 1. It is then centred: (41 - 1) / 2 = 20 for the odd output, while the even one
    // has 19.5 and expects 20 as well. The fill cases cut the source in the same way, to column 16
    // of 32 or row 12 of 24.
    const Case cases[] = {
        {"tall_pixels_even_width", 1, 65535, {40, 30, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE}, {0, 0, 32, 24},
         {20, 0, 21, 30}},
        {"tall_pixels_odd_width", 1, 65535, {41, 31, QZ_SCALE_NEAREST, QZ_ASPECT_SOURCE}, {0, 0, 32, 24},
         {20, 0, 21, 31}},
        {"wide_pixels", 65535, 1, {40, 30, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE}, {0, 0, 32, 24}, {0, 15, 40, 16}},
        {"fill_wide_pixels", 65535, 1, {40, 30, QZ_SCALE_BILINEAR, QZ_ASPECT_FILL}, {16, 0, 17, 24},
         {0, 0, 40, 30}},
        {"fill_tall_pixels", 1, 65535, {40, 30, QZ_SCALE_NEAREST, QZ_ASPECT_FILL}, {0, 12, 32, 13}, {0, 0, 40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVideoDecoder decoder(32, 24);
        VideoDecoder* p = PCCreateVideoProcess(&decoder, &c.target);
        ASSERT_EQ(QZXSetSourcePixelAspect(p, c.parN, c.parD), 1);
        RECT source{}, placed{};
        ASSERT_EQ(QZXGetPlacement(p, &source, &placed), 1);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(placed, c.placed);
        qztest::FillRandom(decoder.frame, 11);
        const YV12Picture* out = p->GetFrame();
        ASSERT_NE(out, nullptr);
        const uint8_t* y = reinterpret_cast<const uint8_t*>(out) + 40;
        const int w = out->header.biWidth;
        // No brightness is set here, so bars are exactly 16 and any other value inside the
        // rectangle must come from the picture.
        int picture = 0;
        for (int r = placed.top; r < placed.bottom; ++r)
            for (int x = placed.left; x < placed.right; ++x) picture += y[size_t(r) * w + x] != 16;
        EXPECT_GT(picture, 0) << "the placed rectangle is not black";
        PCDestroyVideoProcess(p);
    }
}

// A 2x2 32-bit bitmap with its pixels behind the header.
std::vector<uint8_t> Bitmap() { return qztest::MakeBitmap32(2, 2, 0xff); }

// Goes through three states of one process: no route, a route, and the route taken away again.
// Each capture of standard output must be read before the next one starts, as gtest allows one at
// a time.
TEST(DiagnosticRoute, TakesTheLoadersLinesOffStandardOutput) {
    FakeVideoDecoder decoder(64, 48);
    VideoDecoder* p = PCCreateVideoProcess(&decoder, nullptr);
    std::vector<uint8_t> bitmap = Bitmap();
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data());

    testing::internal::CaptureStdout();
    PCSetWatermarkImageAlign(p, header, nullptr, 9, 70);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VideoProcess::SetWatermarkImage nPos = 9 nOpacity = 70 ...\r\n")
        << "without a route the line is the defined one";

    std::vector<std::string> lines;
    // A lambda without captures converts to the plain function pointer the call takes, so the
    // vector travels through the user pointer. It has to outlive the route, and the callback
    // copies each line into a string of its own.
    QZXSetDiagnosticRoute(
        p, [](void* user, const char* line) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
        &lines);
    testing::internal::CaptureStdout();
    const RECT rect{1, 2, 11, 12};
    // This call and the next give two lines each: the call with its rectangle, then the call with
    // its position and the error for the null header.
    PCSetWatermarkImage(p, header, nullptr, &rect, 50);
    PCSetWatermarkImageAlign(p, nullptr, nullptr, 3, 40);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Fatal on purpose, since the lines below index the vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "\t\t (1, 2, 11, 12)\r\n");
    EXPECT_EQ(lines[2], "VideoProcess::SetWatermarkImage nPos = 3 nOpacity = 40 ...\r\n");
    EXPECT_EQ(lines[3], "Watermark format error. lpbi = 0\r\n");

    QZXSetDiagnosticRoute(p, nullptr, nullptr);
    testing::internal::CaptureStdout();
    PCSetWatermarkImageAlign(p, header, nullptr, 1, 100);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "") << "a null route gives the lines back";
    QZXSetDiagnosticRoute(nullptr, nullptr, nullptr);  // ignored
    PCDestroyVideoProcess(p);
}

}  // namespace
