// SPDX-License-Identifier: BSD-2-Clause
// QZXSetOrientation: a process that turns the decoder's frames gives the
// bytes of a process without a turn whose decoder delivers them turned, on
// every path and through both entries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "support/fake_decoder.h"

using qztest::FakeVideoDecoder;

namespace {

using Bytes = std::vector<uint8_t>;

// The tests declare the decoder before the process, so the process is destroyed first and never
// outlives the decoder it was given.
struct Destroy {
    void operator()(void* p) const { PCDestroyVideoProcess(p); }
};
using Process = std::unique_ptr<VideoDecoder, Destroy>;

// Where output sample (row, col) of a plane of w x h comes from, by the
// GStreamer definitions of the methods.
void Source(int method, int w, int h, int row, int col, int* sr, int* sc) {
    // w and h are the sides of the plane before the turn, row and col a position after it. For 90R
    // on a 5x3 plane the result is 3 wide and 5 high, and its sample (0, 0) comes from row 3 - 1 -
    // 0 = 2, column 0: the bottom left corner moves to the top left.
    switch (method) {
        case QZX_ORIENTATION_90R: *sr = h - 1 - col, *sc = row; return;
        case QZX_ORIENTATION_180: *sr = h - 1 - row, *sc = w - 1 - col; return;
        case QZX_ORIENTATION_90L: *sr = col, *sc = w - 1 - row; return;
        case QZX_ORIENTATION_HORIZ: *sr = row, *sc = w - 1 - col; return;
        case QZX_ORIENTATION_VERT: *sr = h - 1 - row, *sc = col; return;
        case QZX_ORIENTATION_UL_LR: *sr = col, *sc = row; return;
        case QZX_ORIENTATION_UR_LL: *sr = h - 1 - col, *sc = w - 1 - row; return;
        default: *sr = row, *sc = col; return;
    }
}

// True for the four methods that exchange width and height. Sizes, pixel aspect and crop ranges in
// this file depend on it.
bool Swaps(int m) {
    return m == QZX_ORIENTATION_90R || m == QZX_ORIENTATION_90L || m == QZX_ORIENTATION_UL_LR ||
           m == QZX_ORIENTATION_UR_LL;
}

// The picture turned sample by sample, with the header MakePicture gives.
Bytes Turned(const Bytes& picture, int method) {
    // The header is copied out because a byte vector's data should not be read through a struct
    // pointer.
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, picture.data(), 40);
    const int w = hdr.biWidth, h = hdr.biHeight;
    const int tw = Swaps(method) ? h : w, th = Swaps(method) ? w : h;
    Bytes out = qztest::MakePicture(tw, th);
    // Turns one plane. from and to are byte offsets of the plane in the two pictures, pw and ph
    // its sides before the turn.
    auto plane = [&](size_t from, size_t to, int pw, int ph) {
        const int ow = Swaps(method) ? ph : pw, oh = Swaps(method) ? pw : ph;
        for (int r = 0; r < oh; ++r)
            for (int c = 0; c < ow; ++c) {
                int sr = 0, sc = 0;
                Source(method, pw, ph, r, c, &sr, &sc);
                // The two strides differ when the sides swap: rows are ow apart in the result but
                // pw apart in the source.
                out[to + size_t(r) * ow + c] = picture[from + size_t(sr) * pw + sc];
            }
    };
    // Chroma sides round up, and that survives a swap: 5x3 luma has 3x2 chroma, and the turned 3x5
    // luma needs 2x3, which is the same plane turned.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    plane(40, 40, w, h);
    plane(40 + size_t(w) * h, 40 + size_t(tw) * th, cw, ch);
    // cw * ch serves as the size of the first chroma plane on both sides, as a swap does not
    // change the product.
    plane(40 + size_t(w) * h + size_t(cw) * ch, 40 + size_t(tw) * th + size_t(cw) * ch, cw, ch);
    return out;
}

// Gives the watermark a repeatable pattern in all four bytes of a pixel, so opacity varies as well
// as colour. The first 40 bytes are the header and stay as they are.
Bytes Bitmap(int w, int h) {
    Bytes bytes = qztest::MakeBitmap32(w, h);
    for (size_t i = 40; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + (i >> 3));
    return bytes;
}

// Compares against the sample by sample turn above. 1x1 and 1x7 have chroma planes one sample
// wide, and the odd sizes have a last chroma sample that covers a single luma column or row.
TEST(Orientation, EveryMethodPermutesEachPlaneAtOddSizes) {
    for (int method = 0; method < 8; ++method)
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{5, 3}, {1, 1}, {1, 7}, {33, 18}, {40, 17}}) {
            SCOPED_TRACE("method " + std::to_string(method) + " size " + std::to_string(w) + "x" + std::to_string(h));
            FakeVideoDecoder dec(w, h);
            qztest::FillRandom(dec.frame, uint32_t(method * 100 + w));
            Process p(PCCreateVideoProcess(&dec, nullptr));
            ASSERT_EQ(QZXSetOrientation(p.get(), method), 1);
            // Worked out before GetFrame runs, so the expectation rests on the decoder's frame as
            // it was delivered.
            const Bytes want = Turned(dec.frame, method);
            YV12Picture* out = p->GetFrame();
            ASSERT_NE(out, nullptr);
            if (method == 0) {
                // The comparison is of pointers, not bytes: an idle process hands the decoder's
                // picture through without a copy.
                EXPECT_EQ(out, dec.current());  // identity changes nothing: the frame itself
                continue;
            }
            EXPECT_EQ(qztest::PictureBytes(out), want);
            EXPECT_EQ(p->GetFormat()->width, Swaps(method) ? h : w);
            EXPECT_EQ(p->GetFormat()->height, Swaps(method) ? w : h);
        }
}

// Valid methods are 0 to 7, so -1 and 8 test both edges.
TEST(Orientation, RefusesUnknownMethodsAndNullProcess) {
    FakeVideoDecoder dec(8, 4);
    Process p(PCCreateVideoProcess(&dec, nullptr));
    for (int bad : {-1, 8, 1000}) EXPECT_EQ(QZXSetOrientation(p.get(), bad), 0);
    EXPECT_EQ(QZXSetOrientation(nullptr, QZX_ORIENTATION_90R), 0);
    // Nothing was taken: the process is still idle.
    EXPECT_EQ(p->GetFrame(), dec.current());
}

TEST(Orientation, NewTurnClampsTheCropAgainAndTheOutputFollows) {
    FakeVideoDecoder dec(40, 20);
    Process p(PCCreateVideoProcess(&dec, nullptr));
    // Inside the 40x20 frame this crop is 32x16 and needs no clamping.
    const RECT crop{4, 2, 36, 18};
    PCSetCropRect(p.get(), &crop);
    ASSERT_EQ(QZXSetOrientation(p.get(), QZX_ORIENTATION_90L), 1);
    // 20 x 40 now: the crop clamps to (4, 2, 20, 18).
    EXPECT_EQ(p->GetFormat()->width, 16);
    EXPECT_EQ(p->GetFormat()->height, 16);
    RECT s{}, t{};
    ASSERT_EQ(QZXGetPlacement(p.get(), &s, &t), 1);
    // The source rectangle is given in coordinates of the turned frame. Only the right edge moved,
    // from 36 to 20, so the crop is now 16x16.
    EXPECT_EQ(s.left, 4);
    EXPECT_EQ(s.top, 2);
    EXPECT_EQ(s.right, 20);
    EXPECT_EQ(s.bottom, 18);
    // A crop that the turned frame leaves empty is cleared: the whole turned frame.
    const RECT wide{25, 0, 40, 10};
    // Back to 40x20 first, because the crop set next starts at column 25 and would already be
    // empty in a frame 20 wide.
    ASSERT_EQ(QZXSetOrientation(p.get(), QZX_ORIENTATION_IDENTITY), 1);
    PCSetCropRect(p.get(), &wide);
    ASSERT_EQ(QZXSetOrientation(p.get(), QZX_ORIENTATION_90R), 1);
    EXPECT_EQ(p->GetFormat()->width, 20);
    EXPECT_EQ(p->GetFormat()->height, 40);
    int ow = 0, oh = 0;
    // The size passed in is that of the decoder's frame, before the turn; the size that comes back
    // is after it.
    ASSERT_EQ(QZXGetOutputSize(p.get(), 40, 20, &ow, &oh), 1);
    EXPECT_EQ(ow, 20);
    EXPECT_EQ(oh, 40);
}

// The ratio is given for the decoder's pixels. 40x40 at 2:1 shows as 80x40 and fills 100x50 of the
// target. Once the sides swap, the same pixels count as 1:2 and the picture takes 50x100.
TEST(Orientation, PixelAspectSwapsWithTheSides) {
    FakeVideoDecoder dec(40, 40);
    const OutputTarget target{100, 100, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE};
    Process p(PCCreateVideoProcess(&dec, &target));
    ASSERT_EQ(QZXSetSourcePixelAspect(p.get(), 2, 1), 1);
    RECT s{}, t{};
    QZXGetPlacement(p.get(), &s, &t);
    EXPECT_EQ(t.right - t.left, 100);
    EXPECT_EQ(t.bottom - t.top, 50);
    ASSERT_EQ(QZXSetOrientation(p.get(), QZX_ORIENTATION_UL_LR), 1);
    QZXGetPlacement(p.get(), &s, &t);
    EXPECT_EQ(t.right - t.left, 50);
    EXPECT_EQ(t.bottom - t.top, 100);
}

// Random settings, applied to a process that turns and to one fed the
// turned frame; both must agree on every frame, size and placement.
struct Case {
    // w and h are the decoder's frame before the turn, while crop is in coordinates of the turned
    // frame. Both processes can therefore take the crop unchanged.
    int method, w, h;
    bool hasTarget;
    OutputTarget target;
    bool hasCrop;
    RECT crop;
    int parNum, parDen, brightness, contrast, saturation, filters, flips, hue, gamma;
    bool watermark;
    int wmPos, wmOpacity;
};

// The draws use the generator directly with a modulo. The sequence of mt19937 is fixed by the
// standard, whereas the library's distributions may differ between platforms, so a round number
// means the same case everywhere.
Case RandomCase(std::mt19937& rng) {
    // Both ends are included: pick(0, 2) takes the remainder of a division by 3.
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    Case c{};
    c.method = pick(0, 7);
    c.w = pick(1, 61), c.h = pick(1, 61);
    c.hasTarget = rng() % 2;
    const int aspects[] = {0, 1, 2, 3, 5};
    c.target = OutputTarget{pick(1, 80), pick(1, 80), pick(0, 2), aspects[pick(0, 4)]};
    c.hasCrop = rng() % 3 == 0;
    const int tw = Swaps(c.method) ? c.h : c.w, th = Swaps(c.method) ? c.w : c.h;
    // Edges may lie up to 3 samples outside the turned frame, which exercises the clamping. Left
    // and right can both land on tw / 2, which gives an empty crop.
    c.crop = RECT{pick(-3, tw / 2), pick(-3, th / 2), pick(tw / 2, tw + 3), pick(th / 2, th + 3)};
    c.parNum = rng() % 3 ? 1 : pick(1, 4), c.parDen = rng() % 3 ? 1 : pick(1, 4);
    // Leaves a control at 0 in two of three cases, so that single settings and small combinations
    // turn up as well as full ones.
    auto maybe = [&](int lo, int hi) { return rng() % 3 == 0 ? pick(lo, hi) : 0; };
    c.brightness = maybe(-60, 60), c.contrast = maybe(-80, 80), c.saturation = maybe(-80, 80);
    // At most one filter bit is set in a case, out of six.
    c.filters = rng() % 3 == 0 ? int(1u << pick(0, 5)) : 0;
    c.flips = maybe(0, 3);
    c.hue = maybe(-180, 180);
    // 100 is the neutral gamma; 0 lies outside the range and would be refused.
    c.gamma = rng() % 3 == 0 ? pick(1, 1000) : 100;
    c.watermark = rng() % 4 == 0;
    c.wmPos = pick(0, 8), c.wmOpacity = pick(0, 100);
    return c;
}

// Goes into the trace of each round, so that a failure can be rebuilt as a case of its own.
std::string Describe(const Case& c) {
    return "method " + std::to_string(c.method) + " frame " + std::to_string(c.w) + "x" + std::to_string(c.h) +
           (c.hasTarget ? " target " + std::to_string(c.target.width) + "x" + std::to_string(c.target.height) +
                              " scale " + std::to_string(c.target.scaleMode) + " aspect " +
                              std::to_string(c.target.aspectMode)
                        : " no target") +
           (c.hasCrop ? " crop " + std::to_string(c.crop.left) + "," + std::to_string(c.crop.top) + "," +
                            std::to_string(c.crop.right) + "," + std::to_string(c.crop.bottom)
                      : "") +
           " par " + std::to_string(c.parNum) + ":" + std::to_string(c.parDen) + " bcs " +
           std::to_string(c.brightness) + "/" + std::to_string(c.contrast) + "/" + std::to_string(c.saturation) +
           " filters " + std::to_string(c.filters) + " flips " + std::to_string(c.flips) + " hue " +
           std::to_string(c.hue) + " gamma " + std::to_string(c.gamma) + (c.watermark ? " watermark" : "");
}

// The plain process's frames are turned already: their pixels are den:num
// where the sides swapped.
void Configure(VideoDecoder* p, const Case& c, const Bytes& bitmap, bool plain) {
    // Swallows the diagnostic lines, which would otherwise fill standard output over the many
    // rounds.
    QZXSetDiagnosticRoute(p, [](void*, const char*) {}, nullptr);
    // Call this after the orientation is set: the crop below refers to the turned frame, and only
    // the pixel aspect has to be exchanged for the plain process.
    const bool swap = plain && Swaps(c.method);
    QZXSetSourcePixelAspect(p, swap ? c.parDen : c.parNum, swap ? c.parNum : c.parDen);
    if (c.hasCrop) PCSetCropRect(p, &c.crop);
    PCSetVideoBrightness(p, c.brightness);
    PCSetContrast(p, c.contrast);
    PCSetVideoSaturation(p, c.saturation);
    PCSetExFilterFlag(p, c.filters);
    PCSetFlipFlag(p, c.flips);
    QZXSetHue(p, c.hue);
    QZXSetGamma(p, c.gamma);
    if (c.watermark)
        PCSetWatermarkImageAlign(p, reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data()), nullptr, c.wmPos,
                                 c.wmOpacity);
}

// Packed planes of a picture as a host frame (Y, U, V pointers into it).
QZXPlanes PlanesOf(Bytes& picture, int w, int h) {
    // The picture stores V before U, but the struct lists u before v, hence the two steps. The
    // pointers go into the vector's buffer and are valid only until it is resized or replaced.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    uint8_t* y = picture.data() + 40;
    uint8_t* v = y + size_t(w) * h;
    uint8_t* u = v + size_t(cw) * ch;
    return QZXPlanes{w, h, y, u, v, w, cw, cw};
}

// A process that turns and one fed the turned frame, both set up as c says:
// the same formats, placements, output sizes and frames through both entries.
void ExpectSameAsTurnedFrame(const Case& c, uint32_t seed, const Bytes& bitmap) {
    // The failing assertions here end only this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their own loops too.
    FakeVideoDecoder turnDec(c.w, c.h);
    qztest::FillRandom(turnDec.frame, seed * 7919u + 1);
    FakeVideoDecoder plainDec(Swaps(c.method) ? c.h : c.w, Swaps(c.method) ? c.w : c.h);
    // This decoder delivers the reference turn from above, so the plain process never runs the
    // library's turning code.
    plainDec.frame = Turned(turnDec.frame, c.method);

    Process turning(PCCreateVideoProcess(&turnDec, c.hasTarget ? &c.target : nullptr));
    Process plain(PCCreateVideoProcess(&plainDec, c.hasTarget ? &c.target : nullptr));
    ASSERT_EQ(QZXSetOrientation(turning.get(), c.method), 1);
    Configure(turning.get(), c, bitmap, false);
    Configure(plain.get(), c, bitmap, true);

    // Checked before any frame is fetched: the format must already follow the settings.
    ASSERT_EQ(turning->GetFormat()->width, plain->GetFormat()->width);
    ASSERT_EQ(turning->GetFormat()->height, plain->GetFormat()->height);
    RECT s1{}, t1{}, s2{}, t2{};
    QZXGetPlacement(turning.get(), &s1, &t1);
    QZXGetPlacement(plain.get(), &s2, &t2);
    ASSERT_EQ(std::memcmp(&s1, &s2, sizeof s1), 0);
    ASSERT_EQ(std::memcmp(&t1, &t2, sizeof t1), 0);
    int ow1 = 0, oh1 = 0, ow2 = 0, oh2 = 0;
    // Each process is asked about the frame its own decoder delivers, so the first gets the size
    // before the turn and the second the size after it.
    const int r1 = QZXGetOutputSize(turning.get(), c.w, c.h, &ow1, &oh1);
    const int r2 = QZXGetOutputSize(plain.get(), plainDec.format.width, plainDec.format.height, &ow2, &oh2);
    ASSERT_EQ(r1, r2);
    ASSERT_EQ(ow1, ow2);
    ASSERT_EQ(oh1, oh2);

    // Two frames, the second after a change of content.
    for (int frame = 0; frame < 2; ++frame) {
        YV12Picture* a = turning->GetFrame();
        YV12Picture* b = plain->GetFrame();
        // A null frame is accepted as long as both processes return it.
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a != nullptr) {
            ASSERT_EQ(qztest::PictureBytes(a), qztest::PictureBytes(b)) << "frame " << frame;
        }
        // Both decoders have to change together. With the second left as it was, the next
        // comparison would be between different pictures.
        qztest::FillRandom(turnDec.frame, seed * 31u + 5);
        plainDec.frame = Turned(turnDec.frame, c.method);
    }

    // The strided entry on fresh processes: the same planes out.
    if (r1 == 1) {
        // New processes, so that nothing kept from the GetFrame calls can reach the strided
        // result.
        Process hostTurning(PCCreateVideoProcess(&turnDec, c.hasTarget ? &c.target : nullptr));
        Process hostPlain(PCCreateVideoProcess(&plainDec, c.hasTarget ? &c.target : nullptr));
        QZXSetOrientation(hostTurning.get(), c.method);
        Configure(hostTurning.get(), c, bitmap, false);
        Configure(hostPlain.get(), c, bitmap, true);
        // Both buffers start out equal, so the whole vectors can be compared, headers and
        // unwritten bytes included.
        Bytes outA = qztest::MakePicture(ow1, oh1), outB = outA;
        QZXPlanes inA = PlanesOf(turnDec.frame, c.w, c.h);
        QZXPlanes inB = PlanesOf(plainDec.frame, plainDec.format.width, plainDec.format.height);
        QZXPlanes pa = PlanesOf(outA, ow1, oh1), pb = PlanesOf(outB, ow1, oh1);
        // The return codes have to match each other; the comparison of the buffers then covers
        // what was written.
        ASSERT_EQ(QZXProcessPlanes(hostTurning.get(), &inA, &pa), QZXProcessPlanes(hostPlain.get(), &inB, &pb));
        ASSERT_EQ(outA, outB);
    }
}

TEST(Orientation, TurnedProcessMatchesAProcessGivenTheTurnedFrame) {
    // A fixed seed, so every run tests the same cases.
    std::mt19937 rng(20240611);
    const Bytes bitmap = Bitmap(9, 7);
    for (int round = 0; round < 1500; ++round) {
        const Case c = RandomCase(rng);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + Describe(c));
        // Ends the test at the first round that fails, with that round's trace, instead of
        // reporting hundreds of related ones.
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsTurnedFrame(c, uint32_t(round), bitmap));
    }
}

// Frames wide enough for every form of the scaler's column tables (vector
// loads of 16 and 128 samples) and for whole turned blocks, scaled up and
// down, cropped, with the adjustments done on the way.
TEST(Orientation, LargeTurnedFramesMatchAcrossScalesAndCrops) {
    const Bytes bitmap = Bitmap(9, 7);
    struct Geometry {
        int w, h, tw, th;
    };
    // Each frame has sides beyond 128 samples, and the targets mix enlarging and shrinking.
    // 300x170 turned to 170x300 grows on both sides into 200x333, while without a swap its width
    // shrinks from 300 to 200.
    const Geometry geometries[] = {{300, 170, 200, 333}, {257, 131, 131, 257}, {161, 290, 400, 96}};
    uint32_t seed = 1;
    // Starts at 1 because method 0 is the identity and turns nothing.
    for (int method = 1; method < 8; ++method)
        for (const Geometry& g : geometries)
            for (int variant = 0; variant < 4; ++variant) {
                // Variant 0 is a bilinear stretch with adjustments, 1 uses nearest, 2 keeps the
                // source aspect of a crop, and 3 crops without a target.
                Case c{};
                c.method = method, c.w = g.w, c.h = g.h;
                c.hasTarget = variant != 3;
                c.target = OutputTarget{g.tw, g.th, variant == 1 ? QZ_SCALE_NEAREST : QZ_SCALE_BILINEAR,
                                        variant == 2 ? QZ_ASPECT_SOURCE : QZ_ASPECT_NONE};
                c.hasCrop = variant >= 2;
                const int tw = Swaps(method) ? g.h : g.w, th = Swaps(method) ? g.w : g.h;
                // An odd corner, and edges that stay inside every turned frame used here: for
                // 300x170 with swapped sides the crop is (7, 3, 165, 288).
                c.crop = RECT{7, 3, tw - 5, th - 12};
                // The zeros left by Case{} are not neutral for the pixel aspect and the gamma:
                // both calls refuse 0, so 1:1 and 100 are set explicitly.
                c.parNum = c.parDen = 1;
                c.brightness = variant == 0 ? 9 : 0, c.contrast = variant == 0 ? -20 : 0;
                c.saturation = variant == 0 ? 30 : 0;
                c.gamma = 100;
                SCOPED_TRACE(Describe(c));
                ASSERT_NO_FATAL_FAILURE(ExpectSameAsTurnedFrame(c, seed++, bitmap));
            }
}

}  // namespace
