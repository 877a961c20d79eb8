// SPDX-License-Identifier: BSD-2-Clause
// QZXSetHue and QZXSetGamma: the library's own tables against the double
// functions, and the pipeline against the plain formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "checkasm/levels.h"
#include "picture/tone.h"
#include "support/fake_decoder.h"

using qztest::FakeVideoDecoder;

namespace {

using Bytes = std::vector<uint8_t>;

struct Destroy {
    void operator()(void* p) const { PCDestroyVideoProcess(p); }
};
using Process = std::unique_ptr<VideoDecoder, Destroy>;

const double kPi = std::acos(-1.0);

TEST(HueTable, EveryAngleIsTheRoundedDoubleCosineAndSine) {
    for (int d = 0; d <= 90; ++d) EXPECT_EQ(qz::kCosQ15[d], std::lround(32768 * std::cos(d * kPi / 180))) << d;
    for (int d = -180; d <= 180; ++d) {
        int32_t c = 0, s = 0;
        qz::HueCosSin(d, &c, &s);
        EXPECT_EQ(c, std::lround(32768 * std::cos(d * kPi / 180))) << d;
        EXPECT_EQ(s, std::lround(32768 * std::sin(d * kPi / 180))) << d;
    }
}

// Every entry of every table is std::pow's, rounded; the only entries allowed
// to differ are those whose exact value lies within 1e-9 of a half (a tie
// that the double reference cannot settle either).
TEST(GammaTable, EveryEntryMatchesThePowReference) {
    int ties = 0;
    for (int g = 1; g <= 1000; ++g) {
        uint8_t table[256];
        qz::GammaTable(g, table);
        for (int y = 0; y < 256; ++y) {
            const double exact = 255.0 * std::pow(y / 255.0, 100.0 / g);
            const long want = std::clamp(std::lround(exact), 0L, 255L);
            if (table[y] == want) continue;
            const double frac = exact - std::floor(exact);
            ASSERT_LT(std::fabs(frac - 0.5), 1e-9) << "gamma " << g << " Y " << y << ": " << int(table[y])
                                                   << " against " << want;
            ++ties;
        }
    }
    EXPECT_LE(ties, 4);
}

TEST(PictureControls, RangesAndNullProcess) {
    FakeVideoDecoder dec(6, 4);
    Process p(PCCreateVideoProcess(&dec, nullptr));
    EXPECT_EQ(QZXSetHue(nullptr, 10), 0);
    EXPECT_EQ(QZXSetGamma(nullptr, 150), 0);
    for (int bad : {-181, 181, 100000}) EXPECT_EQ(QZXSetHue(p.get(), bad), 0);
    for (int bad : {0, -5, 1001}) EXPECT_EQ(QZXSetGamma(p.get(), bad), 0);
    // Refused values change nothing, and the defaults leave the process idle.
    EXPECT_EQ(p->GetFrame(), dec.current());
    EXPECT_EQ(QZXSetHue(p.get(), 0), 1);
    EXPECT_EQ(QZXSetGamma(p.get(), 100), 1);
    EXPECT_EQ(p->GetFrame(), dec.current());
}

int Clamp255(int x) { return std::clamp(x, 0, 255); }

// The formulas on a picture's bytes: hue on U and V, then gamma on Y.
Bytes Reference(Bytes picture, int w, int h, int degrees, int gamma) {
    const double c = std::lround(32768 * std::cos(degrees * kPi / 180));
    const double s = std::lround(32768 * std::sin(degrees * kPi / 180));
    const int ci = int(c), si = int(s);
    const size_t luma = size_t(w) * h, chroma = size_t((w + 1) / 2) * ((h + 1) / 2);
    uint8_t* y = picture.data() + 40;
    uint8_t* v = y + luma;
    uint8_t* u = v + chroma;
    for (size_t i = 0; i < chroma; ++i) {
        const int x = u[i] - 128, z = v[i] - 128;
        u[i] = uint8_t(Clamp255(128 + ((x * ci + z * si + 16384) >> 15)));
        v[i] = uint8_t(Clamp255(128 + ((-x * si + z * ci + 16384) >> 15)));
    }
    for (size_t i = 0; i < luma; ++i)
        y[i] = uint8_t(Clamp255(int(std::lround(255.0 * std::pow(y[i] / 255.0, 100.0 / gamma)))));
    return picture;
}

// After brightness, contrast and saturation: the process with them alone,
// then the formulas; at every level (the copy path runs the adjustments and
// the tone in one pass, luma through one table when gamma is on).
TEST(PictureControls, PipelineAppliesTheFormulasAfterTheAdjustments) {
    struct Row {
        int w, h, hue, gamma, brightness, contrast, saturation;
        bool target, full;
        int aspect = QZ_ASPECT_NONE;  // bars: the tone after the scale, in place
    };
    const Row rows[] = {
        {37, 21, 33, 100, 0, 0, 0, false, false},     {37, 21, 0, 180, 0, 0, 0, false, false},
        {64, 9, -90, 45, 0, 0, 0, false, false},      {64, 9, 90, 1000, 10, -20, 30, false, false},
        {17, 33, 180, 1, -30, 40, -50, false, false}, {17, 33, -180, 250, 0, 0, 60, true, false},
        {70, 50, 123, 77, 5, 5, 5, true, false},      {99, 7, 0, 180, 20, 0, 0, false, false},
        {99, 7, 45, 100, 0, 30, -40, false, false},   {99, 7, -30, 220, -15, 60, 25, false, true},
        {71, 5, 60, 100, 25, -70, 0, false, true},    {71, 5, 0, 33, 0, 0, -90, false, true},
        {40, 30, 75, 150, 12, -25, 35, true, false, QZ_ASPECT_16_9},
        {40, 30, -120, 100, -8, 0, 45, true, true, QZ_ASPECT_4_3},
    };
    for (qz::KernelLevel level : checkasm::AllLevels()) {
        const checkasm::LevelScope scope(level);
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(checkasm::LevelName(level)) + " " + std::to_string(r.w) + "x" +
                         std::to_string(r.h) + " hue " + std::to_string(r.hue) + " gamma " + std::to_string(r.gamma) +
                         (r.full ? " full range" : ""));
            FakeVideoDecoder dec(r.w, r.h);
            qztest::FillRandom(dec.frame, uint32_t(r.w * r.h + r.hue));
            const OutputTarget target{r.w + 11, r.h + 5, QZ_SCALE_BILINEAR, r.aspect};
            Process base(PCCreateVideoProcess(&dec, r.target ? &target : nullptr));
            Process tuned(PCCreateVideoProcess(&dec, r.target ? &target : nullptr));
            for (VideoDecoder* p : {base.get(), tuned.get()}) {
                PCSetVideoBrightness(p, r.brightness);
                PCSetContrast(p, r.contrast);
                PCSetVideoSaturation(p, r.saturation);
                if (r.full) {
                    ASSERT_EQ(QZXSetColorimetry(p, QZX_MATRIX_BT601, QZX_RANGE_FULL), 1);
                }
            }
            ASSERT_EQ(QZXSetHue(tuned.get(), r.hue), 1);
            ASSERT_EQ(QZXSetGamma(tuned.get(), r.gamma), 1);
            const Bytes before = qztest::PictureBytes(base->GetFrame());
            const int ow = base->GetFormat()->width, oh = base->GetFormat()->height;
            EXPECT_EQ(qztest::PictureBytes(tuned->GetFrame()), Reference(before, ow, oh, r.hue, r.gamma));
        }
    }
}

}  // namespace
