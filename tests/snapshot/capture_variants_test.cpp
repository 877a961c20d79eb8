// SPDX-License-Identifier: BSD-2-Clause
// The capture's short paths against the plain one: at every kernel level and
// for settings that skip or run the private copy, the BMP file equals the one
// made from a zero-filled bitmap, a copy adjusted and filtered at the
// reference level, and the reference conversion. Also the bitmap that the
// capture fills without clearing it first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "interface/records.h"
#include "picture/adjust.h"
#include "picture/filters.h"
#include "snapshot/dib_image.h"
#include "snapshot/yv12_to_rgb.h"
#include "snapshot_test_util.h"
#include "support/fake_decoder.h"
#include "video/video_process.h"

namespace {

using checkasm::AtLevel;
using qz::KernelLevel;
using snaptest::ReadFile;
using snaptest::TempDir;

struct Settings {
    int32_t brightness, contrast, saturation, filters, flips;
};

// The file the capture must write, made the plain way at the reference level.
std::vector<uint8_t> PlainBmp(std::vector<uint8_t> frame, const Settings& s, const snaptest::fs::path& path) {
    const checkasm::LevelScope scope(KernelLevel::kReference);
    YV12Picture* p = qztest::AsPicture(frame);
    const int w = qz::Width(p), h = qz::Height(p);
    qz::AdjustColor(p, s.brightness, s.contrast, s.saturation);
    qz::ApplyFilterAndFlipFlags(p, s.filters, s.flips);
    qz::DibImage image;
    EXPECT_EQ(image.Create(w, h, 24), 1);
    qz::ConvertYV12ToRGB24(image.header(), image.bits(), qz::PlaneY(p), qz::PlaneU(p), qz::PlaneV(p), w,
                           qz::ChromaWidth(w), qz::ChromaWidth(w));
    EXPECT_EQ(image.WriteBmp(path.wstring().c_str()), 1);
    return ReadFile(path);
}

TEST(CaptureVariants, EveryPathGivesThePlainFile) {
    TempDir dir;
    // Neutral settings (the frame is converted directly), filter and flip
    // bits that do nothing, and each kind of step that needs the copy.
    const Settings kSettings[] = {{0, 0, 0, 0, 0},       {0, 0, 0, 0x40, 0},     {0, 0, 0, ~0x3F, ~0x03},
                                  {20, 0, 0, 0, 0},      {0, -30, 0, 0, 0},      {0, 0, 60, 0, 0},
                                  {-5, 40, -70, 0, 0},   {0, 0, 0, 0x01, 0},     {0, 0, 0, 0x22, 0},
                                  {0, 0, 0, 0, 0x01},    {0, 0, 0, 0, 0x02},     {7, 7, 7, 0x3F, 0x03}};
    const std::pair<int, int> kSizes[] = {{1, 1}, {2, 2}, {5, 3}, {33, 7}, {64, 2}, {97, 10}};
    uint32_t seed = 1;
    for (auto [w, h] : kSizes)
        for (bool slack : {false, true}) {
            qztest::FakeVideoDecoder decoder(w, h);
            // A frame whose biSizeImage counts bytes past its planes.
            if (slack) {
                decoder.frame.resize(decoder.frame.size() + 37);
                qztest::AsPicture(decoder.frame)->header.biSizeImage += 37;
            }
            qztest::FillRandom(decoder.frame, seed++);
            const std::vector<uint8_t> original = decoder.frame;
            for (const Settings& s : kSettings) {
                const auto expected = PlainBmp(original, s, dir / "plain.bmp");
                qz::VideoProcess process(&decoder, nullptr);
                process.brightness = s.brightness;
                process.contrast = s.contrast;
                process.saturation = s.saturation;
                process.filterFlags = s.filters;
                process.flipFlags = s.flips;
                for (KernelLevel level : checkasm::AllLevels()) {
                    const auto path = dir / "capture.bmp";
                    ASSERT_EQ(AtLevel(level, [&] { return process.CapturePicture(path.wstring().c_str(), 0, 0); }), 1);
                    ASSERT_TRUE(checkasm::SameBytes(expected, ReadFile(path)))
                        << w << "x" << h << " " << checkasm::LevelName(level) << " b " << s.brightness << " c "
                        << s.contrast << " s " << s.saturation << " filters " << s.filters << " flips " << s.flips;
                    ASSERT_EQ(decoder.frame, original) << "the decoder's frame was changed";
                }
            }
        }
}

struct OverwriteCase {
    int32_t w, h, bits;
};

std::string Name(const OverwriteCase& c) {
    return std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.bits) + "bit";
}
void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << Name(c); }

class CreateForOverwrite : public ::testing::TestWithParam<OverwriteCase> {};

// Same header as Create; once every pixel byte is written, the same buffer
// as Create plus the same writes, pad and spare bytes zero.
TEST_P(CreateForOverwrite, MatchesCreateOnceThePixelsAreWritten) {
    const OverwriteCase c = GetParam();
    qz::DibImage cleared, fast;
    ASSERT_EQ(cleared.Create(c.w, c.h, c.bits), 1);
    ASSERT_EQ(fast.CreateForOverwrite(c.w, c.h, c.bits), 1);
    ASSERT_NE(fast.header(), nullptr);
    ASSERT_EQ(cleared.HeaderSize(), fast.HeaderSize());
    EXPECT_EQ(0, std::memcmp(cleared.header(), fast.header(), cleared.HeaderSize()));
    ASSERT_EQ(cleared.stride(), fast.stride());
    const size_t used = (size_t(c.w) * c.bits + 7) / 8, stride = size_t(fast.stride());
    std::mt19937 rng(uint32_t(c.w * 31 + c.h * 7 + c.bits));
    for (int r = 0; r < c.h; ++r)
        for (size_t i = 0; i < used; ++i) cleared.bits()[r * stride + i] = fast.bits()[r * stride + i] = uint8_t(rng());
    EXPECT_EQ(0, std::memcmp(cleared.bits(), fast.bits(), size_t(fast.SizeImage()) + 4));
    // The same size again keeps the pixels, as Create does.
    uint8_t* bits = fast.bits();
    EXPECT_EQ(fast.CreateForOverwrite(c.w, c.h, c.bits), 1);
    EXPECT_EQ(fast.bits(), bits);
}

INSTANTIATE_TEST_SUITE_P(, CreateForOverwrite,
                         ::testing::Values(OverwriteCase{1, 1, 24}, OverwriteCase{3, 2, 24}, OverwriteCase{4, 3, 24},
                                           OverwriteCase{5, 3, 24}, OverwriteCase{7, 2, 32}, OverwriteCase{3, 5, 8},
                                           OverwriteCase{9, 2, 1}, OverwriteCase{5, 4, 4}, OverwriteCase{3, 3, 16},
                                           OverwriteCase{0, 0, 24}, OverwriteCase{6, 0, 24}),
                         [](const ::testing::TestParamInfo<OverwriteCase>& i) { return Name(i.param); });

}  // namespace
