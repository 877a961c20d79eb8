// SPDX-License-Identifier: BSD-2-Clause
// ConvertYV12ToRGB24 at every vector level this CPU supports against the
// C rows: every (y, u, v) triple, then seeded random sizes, plane strides,
// pad and guard bytes, every byte of the bitmap buffer compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "snapshot/yv12_to_rgb.h"
#include "snapshot/yv12_to_rgb_kernels.h"

namespace {

using checkasm::AtLevel;
using checkasm::FastLevels;
using checkasm::LevelName;
using qz::KernelLevel;

BITMAPINFOHEADER Header(int32_t w, int32_t h) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    return hdr;
}

size_t Stride24(int w) { return (3 * size_t(w) + 3) & ~size_t(3); }

// Planes with their own strides, each buffer ending right after its last
// sample so that a read past it is caught under AddressSanitizer.
struct Planes {
    int w, h, cw, ch, sy, su, sv;
    std::vector<uint8_t> y, u, v;
    Planes(int width, int height, int padY, int padU, int padV)
        : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2), sy(w + padY), su(cw + padU), sv(cw + padV),
          y(size_t(h - 1) * sy + w), u(size_t(ch - 1) * su + cw), v(size_t(ch - 1) * sv + cw) {}
    void Convert(uint8_t* bits) const {
        const BITMAPINFOHEADER hdr = Header(w, h);
        qz::ConvertYV12ToRGB24(&hdr, bits, y.data(), u.data(), v.data(), sy, su, sv);
    }
    // The bitmap's pixel bytes by memory row (bottom-up: picture row h - 1 first).
    checkasm::Layout Bitmap() const {
        return {checkasm::PlaneAt("BGR (memory rows)", 0, 3 * size_t(w), size_t(h), Stride24(w))};
    }
};

// Converts at the reference level and at level into copies of one random
// bitmap buffer and compares every byte, pad bytes included; the guards
// around both must be intact.
void ExpectSameAsReference(const Planes& p, KernelLevel level, std::mt19937& rng) {
    const checkasm::GuardedBuffer base(Stride24(p.w) * p.h, rng);
    checkasm::GuardedBuffer ref = base, fast = base;
    AtLevel(KernelLevel::kReference, [&] { p.Convert(ref.data()); });
    AtLevel(level, [&] { p.Convert(fast.data()); });
    const std::string what = std::string(LevelName(level)) + " " + std::to_string(p.w) + "x" + std::to_string(p.h) +
                             " strides " + std::to_string(p.sy) + "/" + std::to_string(p.su) + "/" +
                             std::to_string(p.sv);
    ASSERT_TRUE(checkasm::SameBytes(ref, fast, p.Bitmap())) << what;
    // Pad bytes are never written.
    const size_t stride = Stride24(p.w);
    for (int r = 0; r < p.h; ++r)
        for (size_t c = 3 * size_t(p.w); c < stride; ++c)
            ASSERT_EQ(fast[r * stride + c], base[r * stride + c]) << what << " pad";
}

// The row a level runs. The family has no AVX-512 rows: that level keeps the AVX2 ones.
qz::Yv12ToRgb24RowPairFn RowAt(KernelLevel level) {
#if QZ_HAVE_NEON_ROWS
    if (level == KernelLevel::kNeon) return qz::Yv12ToRgb24RowPair_NEON;
#endif
#if QZ_HAVE_AVX2_ROWS
    if (level == KernelLevel::kAvx2 || level == KernelLevel::kAvx512) return qz::Yv12ToRgb24RowPair_AVX2;
#endif
#if QZ_HAVE_SSE41_ROWS
    if (level == KernelLevel::kSse41) return qz::Yv12ToRgb24RowPair_SSE41;
#endif
    (void)level;
    return qz::Yv12ToRgb24RowPair_C;
}

TEST(Rgb24Variants, EveryLevelIsSelectable) {
    QZ_REQUIRE_FAST_LEVELS();
    for (KernelLevel level : FastLevels())
        AtLevel(level, [&] { EXPECT_EQ(qz::Yv12ToRgb24KernelFamily().Active().rowPair, RowAt(level)); });
    AtLevel(KernelLevel::kReference, [] { EXPECT_TRUE(qz::Yv12ToRgb24KernelFamily().AtReference()); });
}

// 64 pictures of 512 x 512: chroma sample (i, j) is u = j, v = i, and the
// four luma samples of its block run through all 256 values over the set.
TEST(Rgb24Variants, EveryTripleMatchesReference) {
    QZ_REQUIRE_FAST_LEVELS();
    constexpr int kSide = 512;
    Planes p(kSide, kSide, 0, 0, 0);
    for (int i = 0; i < kSide / 2; ++i)
        for (int j = 0; j < kSide / 2; ++j) {
            p.u[i * p.su + j] = uint8_t(j);
            p.v[i * p.sv + j] = uint8_t(i);
        }
    const size_t size = Stride24(kSide) * kSide;
    std::vector<uint8_t> ref(size), fast(size);
    for (int set = 0; set < 64; ++set) {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) p.y[r * p.sy + c] = uint8_t(4 * set + 2 * (r & 1) + (c & 1));
        AtLevel(KernelLevel::kReference, [&] { p.Convert(ref.data()); });
        for (KernelLevel level : FastLevels()) {
            AtLevel(level, [&] { p.Convert(fast.data()); });
            ASSERT_TRUE(checkasm::SameBytes(ref, fast, p.Bitmap())) << LevelName(level) << " luma set " << set;
        }
    }
}

TEST(Rgb24Variants, RandomPicturesMatchReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(20261222);
    // Around the vector widths (16, 32) and their overlapping last step.
    std::vector<std::pair<int, int>> sizes = {
        {1, 1},   {1, 2},   {2, 1},   {2, 2},   {3, 3},   {15, 2},  {16, 2},  {17, 3},  {18, 1},
        {31, 1},  {32, 2},  {33, 3},  {34, 2},  {35, 5},  {47, 4},  {48, 3},  {50, 2},  {63, 5},
        {64, 4},  {65, 7},  {66, 1},  {95, 3},  {96, 2},  {97, 9},  {1, 77},  {129, 6}, {1920, 4},
        {1921, 3}};
    std::uniform_int_distribution<int> side(1, 200), pad(0, 40);
    for (int i = 0; i < 150; ++i) sizes.push_back({side(rng), side(rng)});
    for (const auto& size : sizes) {
        // Tight planes and planes with row pad of their own.
        for (bool padded : {false, true}) {
            Planes p(size.first, size.second, padded ? pad(rng) : 0, padded ? pad(rng) : 0, padded ? pad(rng) : 0);
            for (auto* plane : {&p.y, &p.u, &p.v})
                for (auto& b : *plane) b = uint8_t(rng());
            for (KernelLevel level : FastLevels()) ExpectSameAsReference(p, level, rng);
        }
    }
}

}  // namespace
