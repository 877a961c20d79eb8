// SPDX-License-Identifier: BSD-2-Clause
// QZXSetColorimetry: the coefficient tables against the standard matrices in
// double, pure colours through a watermark and a capture for every matrix
// and range, the defined bytes under BT.601 limited, and the full range's
// clamps and black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "interface/color_tables.h"
#include "interface/records.h"
#include "snapshot/dib_image.h"
#include "snapshot/yv12_to_rgb.h"
#include "support/fake_decoder.h"
#include "support/scratch.h"

using qztest::FakeVideoDecoder;

namespace {

using Bytes = std::vector<uint8_t>;

struct Destroy {
    void operator()(void* p) const { PCDestroyVideoProcess(p); }
};
using Process = std::unique_ptr<VideoDecoder, Destroy>;

// A process whose watermark loaders keep their diagnostic lines to themselves.
Process MakeProcess(VideoDecoder* decoder, const OutputTarget* target = nullptr) {
    Process p(PCCreateVideoProcess(decoder, target));
    QZXSetDiagnosticRoute(p.get(), [](void*, const char*) {}, nullptr);
    return p;
}

struct Matrix {
    const char* name;
    double kr, kb;
};
const Matrix kMatrices[3] = {{"BT.601", 0.299, 0.114}, {"BT.709", 0.2126, 0.0722}, {"BT.2020", 0.2627, 0.0593}};

std::string SetName(int m, int r) { return std::string(kMatrices[m].name) + (r ? " full" : " limited"); }

// The matrices in double: rows (blue, green, red) of Y, Cb and Cr for bytes.
struct Forward {
    double y[3], cb[3], cr[3];
};

Forward ForwardOf(int m, int r) {
    const double kr = kMatrices[m].kr, kb = kMatrices[m].kb, kg = 1 - kr - kb;
    const double sy = r ? 1.0 : 219.0 / 255, sc = r ? 1.0 : 224.0 / 255;
    return {{kb * sy, kg * sy, kr * sy},
            {0.5 * sc, -kg / (2 * (1 - kb)) * sc, -kr / (2 * (1 - kb)) * sc},
            {-kb / (2 * (1 - kr)) * sc, -kg / (2 * (1 - kr)) * sc, 0.5 * sc}};
}

// One row of the table: blue and red nearest, green what keeps the sum
// (the scale for luma, 0 for chroma) and within 1 of its own exact value.
void ExpectRow(const double exact[3], long total, int32_t b, int32_t g, int32_t r, const std::string& what) {
    EXPECT_EQ(b, std::lround(exact[0] * 16384)) << what;
    EXPECT_EQ(r, std::lround(exact[2] * 16384)) << what;
    EXPECT_EQ(b + g + r, total) << what;
    EXPECT_LT(std::fabs(g - exact[1] * 16384), 1.0) << what;
}

double Round3(double x) { return std::round(x * 1000) / 1000; }

TEST(ColorimetryTables, RgbToYCbCrIsTheRoundedMatrix) {
    for (int m = 0; m < 3; ++m)
        for (int r = 0; r < 2; ++r) {
            const std::string what = SetName(m, r);
            const qz::RgbToYuvCoefs& k = qz::kRgbToYuv[m][r];
            const Forward f = ForwardOf(m, r);
            EXPECT_EQ(k.yOffset, r ? 0 : 16) << what;
            if (m == 0 && r == 0) {
                // The defined row: the three-decimal coefficients times 16384, to the nearest.
                const int32_t got[9] = {k.yb, k.yg, k.yr, k.cbb, k.cbg, k.cbr, k.crb, k.crg, k.crr};
                const double* exact[3] = {f.y, f.cb, f.cr};
                for (int i = 0; i < 9; ++i)
                    EXPECT_EQ(got[i], std::lround(Round3(exact[i / 3][i % 3]) * 16384)) << what << " term " << i;
                continue;
            }
            ExpectRow(f.y, std::lround((r ? 1.0 : 219.0 / 255) * 16384), k.yb, k.yg, k.yr, what + " Y");
            ExpectRow(f.cb, 0, k.cbb, k.cbg, k.cbr, what + " Cb");
            ExpectRow(f.cr, 0, k.crb, k.crg, k.crr, what + " Cr");
            EXPECT_TRUE(qz::StaysInBytes(k)) << what;
        }
    EXPECT_TRUE(qz::StaysInBytes(qz::kRgbToYuv[0][0]));
}

TEST(ColorimetryTables, YCbCrToRgbIsTheRoundedInverse) {
    for (int m = 0; m < 3; ++m)
        for (int r = 0; r < 2; ++r) {
            const std::string what = SetName(m, r);
            const qz::YuvToRgbCoefs& k = qz::kYuvToRgb[m][r];
            const double kr = kMatrices[m].kr, kb = kMatrices[m].kb, kg = 1 - kr - kb;
            const double sy = r ? 1.0 : 255.0 / 219, sc = r ? 1.0 : 255.0 / 224;
            const double exact[4] = {2 * (1 - kb) * sc, -2 * kb * (1 - kb) / kg * sc, -2 * kr * (1 - kr) / kg * sc,
                                     2 * (1 - kr) * sc};
            const int32_t got[4] = {k.bu, k.gu, k.gv, k.rv};
            if (m == 0 && r == 0) {
                // The defined row holds three-decimal values: each within 0.001 of the matrix.
                EXPECT_LT(std::fabs(k.y - sy * 8192), 0.001 * 8192);
                for (int i = 0; i < 4; ++i) EXPECT_LT(std::fabs(got[i] - exact[i] * 8192), 0.001 * 8192) << i;
                continue;
            }
            // Studio luma keeps the defined 9536 (255 / 219 is 9538.6 / 8192) for every matrix.
            EXPECT_EQ(k.y, r ? 8192 : 9536) << what;
            EXPECT_LT(std::fabs(k.y - sy * 8192), 0.001 * 8192) << what;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], std::lround(exact[i] * 8192)) << what << " term " << i;
            // The offsets of the integer terms, plus a half: the shift rounds to nearest.
            const int32_t yo = r ? 0 : 16;
            EXPECT_EQ(k.bc, -(k.y * yo + k.bu * 128) + 4096) << what;
            EXPECT_EQ(k.gc, -(k.y * yo + (k.gu + k.gv) * 128) + 4096) << what;
            EXPECT_EQ(k.rc, -(k.y * yo + k.rv * 128) + 4096) << what;
        }
}

// A bottom-up 32-bit bitmap of 4 x 2 blocks of 8 x 8 pixels, one pure colour
// each, opaque.
const uint8_t kColours[8][3] = {{0, 0, 0},     {255, 255, 255}, {0, 0, 255},   {0, 255, 0},
                                {255, 0, 0},   {255, 255, 0},   {255, 0, 255}, {0, 255, 255}};  // B, G, R
constexpr int kLogoW = 32, kLogoH = 16;

int BlockAt(int row, int col) { return (row / 8) * 4 + col / 8; }

Bytes MakeLogo() {
    Bytes bmp = qztest::MakeBitmap32(kLogoW, kLogoH);
    for (int row = 0; row < kLogoH; ++row)
        for (int col = 0; col < kLogoW; ++col) {
            uint8_t* p = bmp.data() + 40 + (size_t(kLogoH - 1 - row) * kLogoW + col) * 4;
            const uint8_t* c = kColours[BlockAt(row, col)];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return bmp;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The logo as the process converts it: drawn opaque over the whole output.
Bytes ConvertedLogo(VideoDecoder* process) {
    const Bytes logo = MakeLogo();
    const RECT whole{0, 0, kLogoW, kLogoH};
    PCSetWatermarkImage(process, reinterpret_cast<const BITMAPINFOHEADER*>(logo.data()), nullptr, &whole, 100);
    return qztest::PictureBytes(process->GetFrame());
}

TEST(Colorimetry, PureColoursComeBackThroughACapture) {
    qztest::ScratchDir dir("qz-colorimetry");
    for (int m = 0; m < 3; ++m)
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(SetName(m, r));
            FakeVideoDecoder dec(kLogoW, kLogoH);
            Process p = MakeProcess(&dec);
            ASSERT_EQ(QZXSetColorimetry(p.get(), m, r), 1);
            const Bytes converted = ConvertedLogo(p.get());
            // Black and white take the range's luma.
            EXPECT_EQ(converted[40], r ? 0 : 16);
            EXPECT_EQ(converted[40 + 8], r ? 255 : 235);
            dec.frame = converted;
            const std::string path = dir / ("logo" + std::to_string(m) + std::to_string(r) + ".bmp");
            ASSERT_EQ(PCCapturePicture(p.get(), Wide(path).c_str(), 0, 0), 1);
            const std::string bmp = qztest::ReadFile(path);
            ASSERT_EQ(bmp.size(), size_t(54 + 3 * kLogoW * kLogoH));
            int worst = 0;
            for (int row = 0; row < kLogoH; ++row)
                for (int col = 0; col < kLogoW; ++col) {
                    const size_t at = 54 + (size_t(kLogoH - 1 - row) * kLogoW + col) * 3;
                    for (int ch = 0; ch < 3; ++ch)
                        worst = std::max(worst, std::abs(int(uint8_t(bmp[at + ch])) - kColours[BlockAt(row, col)][ch]));
                }
            EXPECT_LE(worst, 6);
        }
}

// Everything the setting reaches, with the defined setting given explicitly
// (after another one), against a process that never had it set.
TEST(Colorimetry, Bt601LimitedGivesTheDefinedBytes) {
    qztest::ScratchDir dir("qz-colorimetry");
    Bytes logo = qztest::MakeBitmap32(37, 23);
    qztest::FillRandom(logo, 9);
    Bytes frame = qztest::MakePicture(41, 29);
    qztest::FillRandom(frame, 10);
    auto run = [&](bool set, const std::string& name, Bytes* out, std::string* bmp) {
        FakeVideoDecoder dec(41, 29);
        dec.frame = frame;
        Process p = MakeProcess(&dec);
        if (set) {
            ASSERT_EQ(QZXSetColorimetry(p.get(), QZX_MATRIX_BT709, QZX_RANGE_FULL), 1);
            ASSERT_EQ(QZXSetColorimetry(p.get(), QZX_MATRIX_BT601, QZX_RANGE_LIMITED), 1);
        }
        const RECT rect{3, 2, 40, 25};
        PCSetWatermarkImage(p.get(), reinterpret_cast<const BITMAPINFOHEADER*>(logo.data()), nullptr, &rect, 80);
        PCSetVideoBrightness(p.get(), 30);
        PCSetContrast(p.get(), 40);
        PCSetVideoSaturation(p.get(), 25);
        PCSetExFilterFlag(p.get(), 0x02);
        *out = qztest::PictureBytes(p->GetFrame());
        const std::string path = dir / name;
        ASSERT_EQ(PCCapturePicture(p.get(), Wide(path).c_str(), 0, 0), 1);
        *bmp = qztest::ReadFile(path);
    };
    Bytes plain, set;
    std::string plainBmp, setBmp;
    run(false, "plain.bmp", &plain, &plainBmp);
    run(true, "set.bmp", &set, &setBmp);
    EXPECT_EQ(plain, set);
    EXPECT_EQ(plainBmp, setBmp);
}

struct ClampCase {
    const char* name;
    int32_t brightness, contrast, saturation, filters;
    uint8_t y, c;             // the frame's luma and chroma
    int yStudio, yFull;       // the first luma sample afterwards
    int cStudio, cFull;       // the first chroma sample
    int lastStudio, lastFull; // the last luma sample (the emboss compares it with 128)
};

const ClampCase kClampCases[] = {
    {"brightness up", 50, 0, 0, 0, 250, 128, 235, 255, 128, 128, 235, 255},
    {"brightness down", -50, 0, 0, 0, 10, 128, 16, 0, 128, 128, 16, 0},
    {"contrast high", 0, 50, 0, 0, 250, 250, 235, 255, 240, 255, 235, 255},
    {"contrast low", 0, 50, 0, 0, 5, 5, 16, 0, 16, 0, 16, 0},
    {"saturation", 0, 0, 100, 0, 100, 200, 100, 100, 240, 255, 100, 100},
    {"threshold above", 0, 0, 0, QZ_FILTER_THRESHOLD, 200, 60, 235, 255, 128, 128, 235, 255},
    {"threshold below", 0, 0, 0, QZ_FILTER_THRESHOLD, 100, 60, 16, 0, 128, 128, 16, 0},
    {"inverse threshold", 0, 0, 0, QZ_FILTER_INVERSE_THRESHOLD, 200, 60, 16, 0, 128, 128, 16, 0},
    {"emboss", 0, 0, 0, QZ_FILTER_EMBOSS, 5, 60, 128, 128, 128, 128, 16, 5},
    {"emboss bright", 0, 0, 0, QZ_FILTER_EMBOSS, 250, 60, 128, 128, 128, 128, 235, 250},
};

TEST(Colorimetry, FullRangeClampsTheAdjustmentsAndFilters) {
    for (const ClampCase& c : kClampCases)
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(std::string(c.name) + (r ? " full" : " limited"));
            FakeVideoDecoder dec(6, 4);
            dec.frame = qztest::MakePicture(6, 4, c.y, c.c, c.c);
            Process p = MakeProcess(&dec);
            ASSERT_EQ(QZXSetColorimetry(p.get(), QZX_MATRIX_BT709, r), 1);
            PCSetVideoBrightness(p.get(), c.brightness);
            PCSetContrast(p.get(), c.contrast);
            PCSetVideoSaturation(p.get(), c.saturation);
            PCSetExFilterFlag(p.get(), c.filters);
            const Bytes out = qztest::PictureBytes(p->GetFrame());
            EXPECT_EQ(out[40], r ? c.yFull : c.yStudio);
            EXPECT_EQ(out[40 + 23], r ? c.lastFull : c.lastStudio);
            EXPECT_EQ(out[40 + 24], r ? c.cFull : c.cStudio);  // V
            EXPECT_EQ(out[40 + 24 + 6], r ? c.cFull : c.cStudio);  // U
        }
}

// The capture adjusts its copy under the same clamps and converts it with the set's coefficients.
TEST(Colorimetry, CaptureFollowsTheRange) {
    qztest::ScratchDir dir("qz-colorimetry");
    FakeVideoDecoder dec(6, 4);
    dec.frame = qztest::MakePicture(6, 4, 250, 128, 128);
    Process p = MakeProcess(&dec);
    ASSERT_EQ(QZXSetColorimetry(p.get(), QZX_MATRIX_BT2020, QZX_RANGE_FULL), 1);
    PCSetVideoBrightness(p.get(), 50);
    const std::string path = dir / "full.bmp";
    ASSERT_EQ(PCCapturePicture(p.get(), Wide(path).c_str(), 0, 0), 1);

    Bytes expected = qztest::MakePicture(6, 4, 255, 128, 128);
    YV12Picture* e = qztest::AsPicture(expected);
    qz::DibImage image;
    ASSERT_EQ(image.Create(6, 4, 24), 1);
    qz::ConvertYV12ToRGB24(image.header(), image.bits(), qz::PlaneY(e), qz::PlaneU(e), qz::PlaneV(e), 6, 3, 3,
                           qz::kYuvToRgb[2][1]);
    const std::string reference = dir / "reference.bmp";
    ASSERT_EQ(image.WriteBmp(Wide(reference).c_str()), 1);
    EXPECT_EQ(qztest::ReadFile(path), qztest::ReadFile(reference));
    EXPECT_EQ(uint8_t(qztest::ReadFile(path)[54]), 255);  // full-range white is white
}

// Bars of a 4:3 frame in a 16:9 output: black of the range, then brightened
// once where brightness is set.
TEST(Colorimetry, BarsAndRefillsTakeTheRangesBlack) {
    for (int r = 0; r < 2; ++r)
        for (int32_t brightness : {0, 10}) {
            SCOPED_TRACE(std::string(r ? "full" : "limited") + " brightness " + std::to_string(brightness));
            FakeVideoDecoder dec(16, 12);
            dec.frame = qztest::MakePicture(16, 12, 100, 128, 128);
            OutputTarget target{32, 12, QZ_SCALE_BILINEAR, QZ_ASPECT_SOURCE};
            Process p = MakeProcess(&dec, &target);
            ASSERT_EQ(QZXSetColorimetry(p.get(), QZX_MATRIX_BT601, r), 1);
            PCSetVideoBrightness(p.get(), brightness);
            for (int frame = 0; frame < 2; ++frame) {
                const Bytes out = qztest::PictureBytes(p->GetFrame());
                EXPECT_EQ(out[40], (r ? 0 : 16) + brightness) << "frame " << frame;
                EXPECT_EQ(out[40 + 31], (r ? 0 : 16) + brightness) << "frame " << frame;
                EXPECT_EQ(out[40 + 16], 100 + brightness) << "frame " << frame;
                EXPECT_EQ(out[40 + 32 * 12], 128) << "frame " << frame;
            }
        }
}

// The conversion happens at loading: a later setting leaves a loaded
// watermark as it is, and 20-bit watermarks (YCbCr already) are never converted.
TEST(Colorimetry, WatermarksKeepTheConversionOfTheirLoad) {
    FakeVideoDecoder dec(kLogoW, kLogoH);
    Process before = MakeProcess(&dec);
    const Bytes defined = ConvertedLogo(before.get());
    ASSERT_EQ(QZXSetColorimetry(before.get(), QZX_MATRIX_BT709, QZX_RANGE_FULL), 1);
    EXPECT_EQ(qztest::PictureBytes(before->GetFrame()), defined);
    EXPECT_NE(ConvertedLogo(before.get()), defined);

    const int w = 8, h = 4;
    Bytes planar(40 + 2 * w * h + 2 * (w / 2) * (h / 2));
    qztest::FillRandom(planar, 3);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 20;
    std::memcpy(planar.data(), &hdr, 40);
    const RECT rect{0, 0, w, h};
    Bytes outs[2];
    for (int r = 0; r < 2; ++r) {
        FakeVideoDecoder d(w, h);
        Process p = MakeProcess(&d);
        ASSERT_EQ(QZXSetColorimetry(p.get(), QZX_MATRIX_BT2020, r), 1);
        PCSetWatermarkImage(p.get(), reinterpret_cast<const BITMAPINFOHEADER*>(planar.data()), nullptr, &rect, 100);
        outs[r] = qztest::PictureBytes(p->GetFrame());
    }
    EXPECT_EQ(outs[0], outs[1]);
}

TEST(Colorimetry, RefusesUnknownValuesAndANullProcess) {
    EXPECT_EQ(QZXSetColorimetry(nullptr, QZX_MATRIX_BT601, QZX_RANGE_LIMITED), 0);
    FakeVideoDecoder dec(kLogoW, kLogoH);
    Process p = MakeProcess(&dec);
    ASSERT_EQ(QZXSetColorimetry(p.get(), QZX_MATRIX_BT709, QZX_RANGE_FULL), 1);
    const int bad[][2] = {{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {1000, 1}};
    for (const auto& b : bad) EXPECT_EQ(QZXSetColorimetry(p.get(), b[0], b[1]), 0) << b[0] << ", " << b[1];
    // The refusals kept BT.709 full: white converts to 255.
    EXPECT_EQ(ConvertedLogo(p.get())[40 + 8], 255);
}

}  // namespace
