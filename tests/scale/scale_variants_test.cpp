// SPDX-License-Identifier: BSD-2-Clause
// Every kernel level the CPU supports against the reference kernels, on
// seeded random planes, rectangles and pixels; every byte of the target plane
// is compared, the bytes outside the target rectangle included.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "scale/plane_scaler.h"

namespace {

using checkasm::AtLevel;
using qz::KernelLevel;
using qz::PlaneView;

struct Rect {
    int x, y, w, h;
};

// A plane of luma size w x h (chroma: its half-size plane), sized exactly so
// that the sanitizer sees any read past its last byte.
struct TestPlane {
    int lumaW, lumaH, sampleW, sampleH, stride;
    std::vector<uint8_t> bytes;
    TestPlane(int w, int h, bool chroma, int pad)
        : lumaW(w), lumaH(h), sampleW(chroma ? (w + 1) / 2 : w), sampleH(chroma ? (h + 1) / 2 : h),
          stride(sampleW + pad), bytes(size_t(stride) * (sampleH - 1) + sampleW) {}
    checkasm::Layout Layout() const {
        return {checkasm::PlaneAt("plane", 0, size_t(sampleW), size_t(sampleH), size_t(stride))};
    }
    PlaneView View(const Rect& r) {
        PlaneView v;
        v.pixels = bytes.data();
        v.planeWidth = lumaW;
        v.planeHeight = lumaH;
        v.stride = stride;
        v.bitsPerPixel = 8;
        v.x = r.x;
        v.y = r.y;
        v.width = r.w;
        v.height = r.h;
        return v;
    }
};

int Size(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            return 1 + int(rng() % 6);  // tiny
        case 1:
            return 1 + int(rng() % 40);
        case 2:
            return 1 + int(rng() % 300);
        default:
            return 200 + int(rng() % 1800);  // large
    }
}

Rect RectIn(std::mt19937& rng, int w, int h) {
    Rect r;
    r.w = rng() % 3 == 0 ? w : 1 + int(rng() % w);
    r.h = rng() % 3 == 0 ? h : 1 + int(rng() % h);
    if (rng() % 8 == 0) r.w = 1;
    if (rng() % 8 == 0) r.h = 1;
    r.x = int(rng() % (w - r.w + 1));
    r.y = int(rng() % (h - r.h + 1));
    return r;
}

void Fill(std::vector<uint8_t>& b, std::mt19937& rng) {
    for (auto& v : b) v = uint8_t(rng());
}

int Scale(bool chroma, const PlaneView& s, const PlaneView& d, int mode, qz::ScaleScratch* scratch) {
    return chroma ? qz::ScaleChromaPlane(s, d, mode, scratch) : qz::ScalePlane(s, d, mode, scratch);
}

class ScaleVariants : public ::testing::TestWithParam<KernelLevel> {};

TEST_P(ScaleVariants, MatchReferenceByteForByte) {
    const KernelLevel level = GetParam();
    if (!checkasm::Supported(level)) GTEST_SKIP() << "CPU lacks this level";
    checkasm::SeededRng rng(20240601u + uint32_t(level));
    qz::ScaleScratch scratch;  // reused across cases, as a VideoProcess would
    for (int iteration = 0; iteration < 400; ++iteration) {
        const bool chroma = rng() % 2;
        const int mode = int(rng() % 3);
        TestPlane src(Size(rng), Size(rng), chroma, int(rng() % 5));
        TestPlane ref(Size(rng), Size(rng), chroma, int(rng() % 5));
        const Rect sr = RectIn(rng, src.lumaW, src.lumaH), tr = RectIn(rng, ref.lumaW, ref.lumaH);
        Fill(src.bytes, rng);
        Fill(ref.bytes, rng);
        TestPlane fast = ref;
        const std::string what = std::string(chroma ? "chroma" : "plane") + " mode " + std::to_string(mode) +
                                 " src " + std::to_string(src.lumaW) + "x" + std::to_string(src.lumaH) + " (" +
                                 std::to_string(sr.x) + "," + std::to_string(sr.y) + "," + std::to_string(sr.w) +
                                 "," + std::to_string(sr.h) + ") dst " + std::to_string(ref.lumaW) + "x" +
                                 std::to_string(ref.lumaH) + " (" + std::to_string(tr.x) + "," +
                                 std::to_string(tr.y) + "," + std::to_string(tr.w) + "," + std::to_string(tr.h) + ")";

        ASSERT_EQ(
            AtLevel(KernelLevel::kReference, [&] { return Scale(chroma, src.View(sr), ref.View(tr), mode, nullptr); }),
            1);
        ASSERT_EQ(AtLevel(level, [&] { return Scale(chroma, src.View(sr), fast.View(tr), mode, &scratch); }), 1);
        ASSERT_TRUE(checkasm::SameBytes(ref.bytes, fast.bytes, ref.Layout())) << what;
        if (iteration % 4 != 0) continue;

        // Nothing outside the source rectangle is read: changing it changes nothing.
        std::vector<uint8_t> outside = src.bytes;
        Fill(outside, rng);
        const int left = chroma ? sr.x / 2 : sr.x, right = chroma ? (sr.x + sr.w - 1) / 2 : sr.x + sr.w - 1;
        const int top = chroma ? sr.y / 2 : sr.y, bottom = chroma ? (sr.y + sr.h - 1) / 2 : sr.y + sr.h - 1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const size_t at = size_t(y) * src.stride + x;
                outside[at] = src.bytes[at];
            }
        src.bytes = outside;
        TestPlane again = ref;
        Fill(again.bytes, rng);
        TestPlane expect = again;
        ASSERT_EQ(AtLevel(KernelLevel::kReference,
                          [&] { return Scale(chroma, src.View(sr), expect.View(tr), mode, nullptr); }),
                  1);
        ASSERT_EQ(AtLevel(level, [&] { return Scale(chroma, src.View(sr), again.View(tr), mode, &scratch); }), 1);
        ASSERT_TRUE(checkasm::SameBytes(expect.bytes, again.bytes, expect.Layout())) << what << " (outside changed)";
    }
}

// Whole pictures at player sizes, in both modes, through ScalePicture.
TEST_P(ScaleVariants, PicturesMatchReference) {
    const KernelLevel level = GetParam();
    if (!checkasm::Supported(level)) GTEST_SKIP() << "CPU lacks this level";
    checkasm::SeededRng rng(7u + uint32_t(level));
    qz::ScaleScratch scratch;
    const struct {
        int sw, sh, tw, th;
    } sizes[] = {{1920, 1080, 1280, 720}, {1920, 1080, 640, 360}, {1280, 720, 1920, 1080}, {721, 483, 355, 199},
                 {176, 144, 1023, 767}};
    for (const auto& z : sizes)
        for (int mode : {0, 1}) {
            auto bytes = [](int w, int h) { return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2); };
            std::vector<uint8_t> src(bytes(z.sw, z.sh)), ref(bytes(z.tw, z.th));
            Fill(src, rng);
            Fill(ref, rng);
            std::vector<uint8_t> fast = ref;
            PlaneView s, d;
            s.pixels = src.data();
            s.planeWidth = s.stride = s.width = z.sw;
            s.planeHeight = s.height = z.sh;
            d.pixels = ref.data();
            d.planeWidth = d.stride = z.tw;
            d.planeHeight = z.th;
            // A letterboxed target rectangle.
            d.x = 2;
            d.y = 6;
            d.width = z.tw - 4;
            d.height = z.th - 12;
            ASSERT_EQ(AtLevel(KernelLevel::kReference, [&] { return qz::ScalePicture(s, d, mode, nullptr); }), 1);
            d.pixels = fast.data();
            ASSERT_EQ(AtLevel(level, [&] { return qz::ScalePicture(s, d, mode, &scratch); }), 1);
            const size_t luma = size_t(z.tw) * z.th, chroma = size_t((z.tw + 1) / 2) * ((z.th + 1) / 2);
            const size_t cw = size_t(z.tw + 1) / 2, ch = size_t(z.th + 1) / 2;
            const checkasm::Layout layout = {checkasm::PlaneAt("Y", 0, size_t(z.tw), size_t(z.th), size_t(z.tw)),
                                             checkasm::PlaneAt("V", luma, cw, ch, cw),
                                             checkasm::PlaneAt("U", luma + chroma, cw, ch, cw)};
            ASSERT_TRUE(checkasm::SameBytes(ref, fast, layout))
                << z.sw << "x" << z.sh << " -> " << z.tw << "x" << z.th << " mode " << mode;
        }
}

// The scratch grows to the largest picture and stays there; smaller ones reuse it.
TEST(Scratch, GrowsOnlyWithTheSize) {
    qz::ScaleScratch scratch;
    std::vector<uint8_t> src(1920 * 1080 * 3 / 2), big(1280 * 720 * 3 / 2), small(64 * 48 * 3 / 2);
    auto view = [](std::vector<uint8_t>& b, int w, int h) {
        PlaneView v;
        v.pixels = b.data();
        v.planeWidth = v.stride = v.width = w;
        v.planeHeight = v.height = h;
        return v;
    };
    ASSERT_EQ(qz::ScalePicture(view(src, 1920, 1080), view(big, 1280, 720), 2, &scratch), 1);
    const size_t capacity = scratch.capacity();
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(qz::ScalePicture(view(src, 1920, 1080), view(small, 64, 48), 1, &scratch), 1);
        ASSERT_EQ(qz::ScalePicture(view(src, 1920, 1080), view(big, 1280, 720), 0, &scratch), 1);
        EXPECT_EQ(scratch.capacity(), capacity);
    }
}

INSTANTIATE_TEST_SUITE_P(, ScaleVariants,
                         ::testing::Values(KernelLevel::kReference, KernelLevel::kSse41, KernelLevel::kAvx2,
                                           KernelLevel::kAvx512, KernelLevel::kNeon, KernelLevel::kWasm),
                         [](const ::testing::TestParamInfo<KernelLevel>& i) { return checkasm::LevelName(i.param); });

}  // namespace
