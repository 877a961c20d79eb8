// SPDX-License-Identifier: BSD-2-Clause
// Every vector table this CPU supports against the C rows and the
// whole-picture reference: seeded random sizes, settings and samples, every
// byte compared, the guard bytes around each buffer included.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "checkasm/checkasm.h"
#include "picture/adjust.h"
#include "picture/blend.h"
#include "picture/filters.h"
#include "picture/picture_kernels.h"
#include "picture_test_util.h"

namespace {

using checkasm::AtLevel;
using checkasm::FastLevels;
using checkasm::GuardedBuffer;
using checkasm::LevelName;
using qz::KernelLevel;
using qztest::GuardedPicture;

// The table the family runs at level (its own, or the one below where it has none).
const qz::PictureKernels& Table(KernelLevel level) {
    // Active is asked while AtLevel holds the given level, so the pointer is to the table chosen
    // there. The reference can then be kept and called outside AtLevel, which the row tests do to
    // run a fast kernel directly.
    return *AtLevel(level, [] { return &qz::PictureKernelFamily().Active(); });
}

// Widths on both sides of 32 and 64 leave a short tail after whole blocks or no whole block at
// all. Odd sides make the chroma planes round up: 7x5 luma has 4x3 chroma, and 1x1 still has one
// sample in each chroma plane.
const std::pair<int, int> kFixedSizes[] = {{1, 1},   {1, 2},   {2, 1},   {3, 3},    {7, 5},    {17, 3},
                                           {31, 2},  {32, 2},  {33, 9},  {64, 4},   {65, 65},  {127, 33},
                                           {1, 200}, {200, 1}, {96, 31}, {720, 17}, {1921, 7}};

// The 17 fixed sizes come first, then randomCount sizes with sides from 1 to 160, so Sizes(rng,
// 20) returns 37. It draws from the caller's generator: a call inside a level loop gives each
// level other random sizes, while a list built before the loop is shared.
std::vector<std::pair<int, int>> Sizes(std::mt19937& rng, int randomCount) {
    std::vector<std::pair<int, int>> sizes(std::begin(kFixedSizes), std::end(kFixedSizes));
    std::uniform_int_distribution<int> side(1, 160);
    // A braced list is evaluated from left to right, so width is drawn before height and one seed
    // gives one sequence of sizes.
    for (int i = 0; i < randomCount; ++i) sizes.push_back({side(rng), side(rng)});
    return sizes;
}

// Settings: neutral, typical, around the vector range's bounds and extreme.
int32_t RandomSetting(std::mt19937& rng) {
    // Chosen about one time in three. The pairs such as 7000 and 7001 step over a bound by one,
    // and the INT32 extremes show whether the arithmetic before the clamp overflows in the same
    // way in both versions.
    static const int32_t kSpecial[] = {0,    1,     -1,    100,   -100, 201,   202,       -202,      2333,
                                       2334, -7000, -7001, 7000,  7001, 25600, INT32_MAX, INT32_MIN, 1 << 30};
    switch (rng() % 3) {
        case 0: return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
        // The remainder is made signed before the subtraction; in unsigned arithmetic a draw below
        // 100 would wrap. Draws of 0 and 200 give -100 and 100.
        case 1: return int32_t(rng() % 201) - 100;
        default: return int32_t(rng() % 20001) - 10000;
    }
}

// Applies op to two copies of a picture, at the reference level and at a fast
// level, and compares every byte.
void ExpectSameAsReference(GuardedPicture& base, KernelLevel level, const std::function<void(YV12Picture*)>& op,
                           const std::string& what) {
    // op runs on the two copies and base keeps its contents, so a caller can check several
    // operations in turn from the same input.
    GuardedPicture ref = base, fast = base;
    AtLevel(KernelLevel::kReference, [&] { op(ref.get()); });
    AtLevel(level, [&] { op(fast.get()); });
    // The layout lets a failure name the plane and position of the first difference. A failed
    // ASSERT returns from this helper only, so the calling test goes on with its next case.
    ASSERT_TRUE(checkasm::SameBytes(ref.buffer(), fast.buffer(), base.Layout()))
        << what << " at " << LevelName(level) << ", " << base.w() << "x" << base.h();
}

TEST(PictureKernels, ScaleIsExactOverTheWholeFastRange) {
    QZ_REQUIRE_FAST_LEVELS();
    // Every sample value and every factor the vector kernels accept.
    uint8_t all[256];
    // One 256-byte row holds each sample value once, so a single call per factor covers the
    // complete input range of a byte.
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    for (KernelLevel level : FastLevels()) {
        const qz::PictureKernels& fast = Table(level);
        // Both ends of the factor range are included. Each factor runs with both values of hi,
        // since the two may clamp differently for the same product.
        for (int hi : {235, 240})
            for (int32_t k = -qz::kFastFactorLimit; k <= qz::kFastFactorLimit; ++k) {
                // The reference in place; the vector kernel in place and from
                // a separate row.
                uint8_t a[256], b[256], c[256];
                // The in-place calls overwrite their rows, so a and b are filled anew for each
                // factor. all is only read and stays the source for the call that writes to c.
                std::memcpy(a, all, 256);
                std::memcpy(b, all, 256);
                qz::kPictureKernels_C.scale(a, a, 256, k, hi);
                fast.scale(b, b, 256, k, hi);
                fast.scale(c, all, 256, k, hi);
                // a against b checks the in-place call, a against c the one with separate rows. A
                // kernel that reads a sample again after storing it could pass the second and fail
                // the first.
                ASSERT_EQ(0, std::memcmp(a, b, 256)) << LevelName(level) << " k " << k << " hi " << hi;
                ASSERT_EQ(0, std::memcmp(a, c, 256)) << LevelName(level) << " k " << k << " hi " << hi;
            }
    }
}

// A fused kernel does two steps in one pass, so it has to clamp or round between them exactly as
// the C row does. One list of pairs serves both kernels: as brightness and factor for
// brightnessScale, and as two factors for scaleTwice.
TEST(PictureKernels, FusedStepsAreExact) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(11);
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // Sweeps the second value over the fast range in steps of 7, each time with a first value from
    // RandomSetting, which may lie far outside that range.
    for (int32_t c = -qz::kFastFactorLimit; c <= qz::kFastFactorLimit; c += 7)
        pairs.push_back({RandomSetting(rng), c});
    // Both values are drawn from -7000 to 7000, so large factors of either sign meet in the same
    // pair.
    for (int i = 0; i < 20000; ++i)
        pairs.push_back({int32_t(rng() % 14001) - 7000, int32_t(rng() % 14001) - 7000});
    // Brightness values at the edges of a byte and of int32_t, with an ordinary factor of 50.
    // Adding INT32_MAX or INT32_MIN to a sample must not wrap differently in the vector code.
    for (int32_t b : {1, -1, 255, 256, -256, INT32_MAX, INT32_MIN}) pairs.push_back({b, 50});
    // The usual range, where the shorter paths and their bounds lie.
    for (int32_t first = -130; first <= 130; ++first)
        for (int32_t second : {-101, -100, -99, -50, -1, 1, 2, 50, 99, 100, 101, 150, 298, 299, 300, 301, 500, 699, 700})
            pairs.push_back({first, second});
    // The grid above is dense in the first value and sparse in the second; this one is the
    // reverse. It takes each second value from -130 to 730 against a few first values next to the
    // bounds, such as 299 and 300.
    for (int32_t first : {-101, -100, -1, 1, 299, 300, 699, 700})
        for (int32_t second = -130; second <= 730; ++second) pairs.push_back({first, second});
    for (KernelLevel level : FastLevels()) {
        const qz::PictureKernels& fast = Table(level);
        for (auto [first, second] : pairs) {
            uint8_t a[256], b[256], c[256];
            std::memcpy(a, all, 256);
            std::memcpy(b, all, 256);
            qz::kPictureKernels_C.brightnessScale(a, a, 256, first, second);
            fast.brightnessScale(b, b, 256, first, second);
            fast.brightnessScale(c, all, 256, first, second);
            ASSERT_EQ(0, std::memcmp(a, b, 256)) << LevelName(level) << " b " << first << " c " << second;
            ASSERT_EQ(0, std::memcmp(a, c, 256)) << LevelName(level) << " b " << first << " c " << second;
            // scaleTwice takes the first value as a factor, which has to lie in the fast range.
            // Pairs such as {INT32_MAX, 50} therefore stop here, after testing brightnessScale
            // only.
            if (first < -qz::kFastFactorLimit || first > qz::kFastFactorLimit) continue;
            // brightnessScale has overwritten a and b, so both are restored before the second
            // kernel. c needs no reset, as the call below writes it from all.
            std::memcpy(a, all, 256);
            std::memcpy(b, all, 256);
            qz::kPictureKernels_C.scaleTwice(a, a, 256, first, second);
            fast.scaleTwice(b, b, 256, first, second);
            fast.scaleTwice(c, all, 256, first, second);
            ASSERT_EQ(0, std::memcmp(a, b, 256)) << LevelName(level) << " k1 " << first << " k2 " << second;
            ASSERT_EQ(0, std::memcmp(a, c, 256)) << LevelName(level) << " k1 " << first << " k2 " << second;
        }
    }
}

// For each opacity from 0 to 100 and each source value, one row meets all 256 alpha values. That
// is 101 * 256 = 25856 luma rows per level, with random target samples beneath them.
TEST(PictureKernels, BlendRowsAreExactForEveryWeight) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(12);
    uint8_t alpha[512], s[256], t[256];
    // The ramp is stored twice because chroma needs about two alpha bytes per sample: 200 samples
    // from offset 1 reach index 399, past the end of a single ramp.
    for (int i = 0; i < 256; ++i) alpha[i] = alpha[256 + i] = uint8_t(i);
    for (KernelLevel level : FastLevels()) {
        const qz::PictureKernels& fast = Table(level);
        for (int32_t opacity = 0; opacity <= 100; ++opacity)
            for (int sv = 0; sv < 256; ++sv) {
                std::memset(s, sv, sizeof s);
                // The target is random where the source is constant, so over the runs an alpha
                // value meets many different target samples.
                for (auto& x : t) x = uint8_t(rng());
                uint8_t ta[256], tb[256];
                std::memcpy(ta, t, 256);
                std::memcpy(tb, t, 256);
                qz::kPictureKernels_C.blendLuma(ta, s, alpha, 256, opacity);
                fast.blendLuma(tb, s, alpha, 256, opacity);
                ASSERT_EQ(0, std::memcmp(ta, tb, 256)) << LevelName(level) << " opacity " << opacity << " s " << sv;
                // The chroma targets are two overlapping windows of t, starting at 0 and at 56; 56
                // + 200 ends exactly at its 256 bytes. U and V thus start from different samples,
                // and a kernel that mixes them up gives a difference.
                uint8_t ua[200], ub[200], va[200], vb[200];
                std::memcpy(ua, t, 200);
                std::memcpy(ub, t, 200);
                std::memcpy(va, t + 56, 200);
                std::memcpy(vb, t + 56, 200);
                // Alpha of exactly the 2n - 1 bytes that n chroma samples span,
                // so that a sanitizer sees any read past them.
                const size_t n = 1 + rng() % 200, off = rng() % 2;
                // For n = 1 the vector holds one byte, for n = 200 it holds 399. Offset 0 puts
                // even alpha values at the even positions and offset 1 puts odd ones there, so
                // both kinds are used.
                const std::vector<uint8_t> exact(alpha + off, alpha + off + 2 * n - 1);
                qz::kPictureKernels_C.blendChroma(ua, va, s, t, exact.data(), n, opacity);
                fast.blendChroma(ub, vb, s, t, exact.data(), n, opacity);
                // All 200 bytes are compared although only n are blended. Both rows began equal,
                // so a vector store that runs on past n shows up as a difference.
                ASSERT_EQ(0, std::memcmp(ua, ub, 200)) << LevelName(level) << " opacity " << opacity;
                ASSERT_EQ(0, std::memcmp(va, vb, 200)) << LevelName(level) << " opacity " << opacity;
            }
    }
}

TEST(PictureKernels, AdjustColorMatchesReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(1);
    // Built once before the level loop, so the fast levels are tested on the same sizes, though
    // with other samples and settings.
    auto sizes = Sizes(rng, 40);
    sizes.push_back({1920, 1080});
    for (KernelLevel level : FastLevels())
        for (auto [w, h] : sizes)
            for (int trial = 0; trial < 6; ++trial) {
                GuardedPicture p(w, h);
                p.FillRandom(rng());
                // The three draws are made even for the trials that replace them below, so
                // changing a fixed trial leaves the later random cases as they were.
                int32_t b = RandomSetting(rng), c = RandomSetting(rng), s = RandomSetting(rng);
                // Trial 0 is the neutral setting, where the picture may take a path of its own.
                // Trial 1 is an ordinary mix in which all three adjustments act.
                if (trial == 0) b = c = s = 0;
                if (trial == 1) b = 20, c = 30, s = 40;
                ExpectSameAsReference(
                    p, level, [&](YV12Picture* pic) { qz::AdjustColor(pic, b, c, s); },
                    "AdjustColor(" + std::to_string(b) + ", " + std::to_string(c) + ", " + std::to_string(s) + ")");
            }
}

TEST(PictureKernels, AdjustColorCopyMatchesCopyThenAdjust) {
    checkasm::SeededRng rng(5);
    std::vector<KernelLevel> levels = FastLevels();
    // The reference level is tested here too, because the copying version is a separate function
    // there as well. With this entry the list is never empty, so the test needs no fast level to
    // run.
    levels.push_back(KernelLevel::kReference);
    for (KernelLevel level : levels)
        for (auto [w, h] : Sizes(rng, 20))
            for (int trial = 0; trial < 6; ++trial) {
                GuardedPicture src(w, h), dst(w, h);
                src.FillRandom(rng());
                dst.FillRandom(rng());
                int32_t b = RandomSetting(rng), c = RandomSetting(rng), s = RandomSetting(rng);
                if (trial == 0) b = c = s = 0;
                if (trial == 1) c = 0;
                // expected starts as a copy of dst and takes only the planes from src. Its header
                // and guard bytes are those of dst, so the full comparison below also fails if the
                // copy writes outside the planes.
                GuardedPicture expected = dst;
                std::memcpy(expected.PlaneY(), src.PlaneY(), src.PlanesSize());
                AtLevel(KernelLevel::kReference, [&] { qz::AdjustColor(expected.get(), b, c, s); });
                // auto drops the reference that raw() returns, so this is a real copy of the
                // bytes. A reference would compare src with itself at the end.
                const auto source = src.raw();
                AtLevel(level, [&] { qz::AdjustColorCopy(dst.get(), src.get(), b, c, s); });
                ASSERT_EQ(dst.raw(), expected.raw()) << LevelName(level) << " " << w << "x" << h << " " << b << " " << c
                                                     << " " << s;
                ASSERT_EQ(src.raw(), source);
            }
}

// Each row length from 0 to 200 is tried, so each possible tail after the vector blocks occurs. At
// n = 0 there is nothing to mirror and only the guard bytes can differ.
TEST(PictureKernels, MirrorCopyRowsMatchReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(6);
    for (KernelLevel level : FastLevels())
        for (size_t n = 0; n <= 200; ++n) {
            GuardedBuffer src(n, rng), ref(n, rng);
            // fast is copied from ref before either is written. Both start with the same random
            // bytes, so a byte that a kernel forgets to write shows up too.
            GuardedBuffer fast = ref;
            qz::kPictureKernels_C.mirrorCopy(ref.data(), src.data(), n);
            Table(level).mirrorCopy(fast.data(), src.data(), n);
            ASSERT_TRUE(checkasm::SameBytes(ref.raw(), fast.raw())) << LevelName(level) << " n " << n;
        }
}

TEST(PictureKernels, MirrorFlipCopyMatchesCopyThenMirrorAndFlip) {
    checkasm::SeededRng rng(7);
    std::vector<KernelLevel> levels = FastLevels();
    levels.push_back(KernelLevel::kReference);
    for (KernelLevel level : levels)
        for (auto [w, h] : Sizes(rng, 20))
            for (int flips = 1; flips <= 3; ++flips) {
                GuardedPicture src(w, h), dst(w, h);
                src.FillRandom(rng());
                dst.FillRandom(rng());
                GuardedPicture expected = dst;
                std::memcpy(expected.PlaneY(), src.PlaneY(), src.PlanesSize());
                // The expected picture is made in place by the general entry point with filter 0,
                // so only the flips act. flips runs over 1, 2 and 3: mirror, flip and both.
                AtLevel(KernelLevel::kReference, [&] { qz::ApplyFilterAndFlipFlags(expected.get(), 0, flips); });
                const auto source = src.raw();
                AtLevel(level, [&] { qz::MirrorFlipCopy(dst.get(), src.get(), flips & 1, flips & 2); });
                ASSERT_EQ(dst.raw(), expected.raw()) << LevelName(level) << " " << w << "x" << h << " flips " << flips;
                // Equality with expected would also hold if both routes damaged the same guard
                // byte in the same way, so the guards are checked against their own value as well.
                ASSERT_TRUE(dst.GuardsIntact());
                ASSERT_EQ(src.raw(), source);
            }
}

TEST(PictureKernels, AdjustStepsOnStridedPlanesMatchReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(2);
    using Step = void (*)(uint8_t*, uint8_t*, uint8_t*, int, int, int, int, int, int32_t);
    const Step steps[] = {qz::AdjustBrightness, qz::AdjustContrast, qz::AdjustSaturation};
    for (KernelLevel level : FastLevels())
        for (const auto& size : Sizes(rng, 30))
            for (int si = 0; si < 3; ++si) {
                // Plain ints and not a structured binding, because the lambdas below capture w and
                // h, which C++17 does not allow for bindings.
                const int w = size.first, h = size.second;
                const int cw = (w + 1) / 2, ch = (h + 1) / 2;
                // The three strides vary independently, from no padding up to 14 bytes for Y, 10
                // for U and 1 for V. With w = 33, U may have stride 27 and V 17, so code that uses
                // one stride for both planes fails.
                const int sy = w + int(rng() % 3) * 7, su = cw + int(rng() % 3) * 5, sv = cw + int(rng() % 2);
                // The buffers include the padding after each row, filled with random bytes. Since
                // whole buffers are compared, a kernel that rounds a row up to a full vector and
                // writes into the padding is caught.
                GuardedBuffer y(size_t(sy) * h, rng), u(size_t(su) * ch, rng), v(size_t(sv) * ch, rng);
                GuardedBuffer y2 = y, u2 = u, v2 = v;
                const int32_t value = RandomSetting(rng);
                AtLevel(KernelLevel::kReference, [&] { steps[si](y.data(), u.data(), v.data(), sy, su, sv, w, h, value); });
                AtLevel(level, [&] { steps[si](y2.data(), u2.data(), v2.data(), sy, su, sv, w, h, value); });
                const std::string what = std::string(LevelName(level)) + " step " + std::to_string(si) + " value " +
                                         std::to_string(value) + " " + std::to_string(w) + "x" + std::to_string(h);
                ASSERT_TRUE(checkasm::SameBytes(y, y2, {checkasm::PlaneAt("Y", 0, size_t(w), size_t(h), size_t(sy))}))
                    << what;
                ASSERT_TRUE(checkasm::SameBytes(u, u2, {checkasm::PlaneAt("U", 0, size_t(cw), size_t(ch), size_t(su))}))
                    << what;
                ASSERT_TRUE(checkasm::SameBytes(v, v2, {checkasm::PlaneAt("V", 0, size_t(cw), size_t(ch), size_t(sv))}))
                    << what;
            }
}

TEST(PictureKernels, FiltersMatchReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(3);
    const std::pair<const char*, void (*)(YV12Picture*)> ops[] = {
        {"grey", qz::ApplyGrey},           {"emboss", qz::ApplyEmboss},
        {"invert", qz::InvertChroma},      {"threshold", qz::ApplyThreshold},
        {"inverse threshold", qz::ApplyInverseThreshold}, {"sepia", qz::ApplySepia},
        {"mirror", qz::MirrorPicture},     {"flip", qz::FlipPicture}};
    for (KernelLevel level : FastLevels())
        for (auto [w, h] : Sizes(rng, 40)) {
            GuardedPicture p(w, h);
            p.FillRandom(rng());
            // Samples near the thresholds and the clamp bounds are the likely faults.
            for (size_t i = 0; i < p.LumaSize(); i += 3) p.PlaneY()[i] = uint8_t(126 + rng() % 5);
            // The eight operations start from the same picture, as the helper works on copies;
            // they don't build on each other.
            for (auto [name, op] : ops) ExpectSameAsReference(p, level, op, name);
            // Full 32-bit patterns, negative ones included, so many filter and flip bits are set
            // at once and their order of application has to agree.
            const int32_t filter = int32_t(rng()), flip = int32_t(rng());
            ExpectSameAsReference(
                p, level, [&](YV12Picture* pic) { qz::ApplyFilterAndFlipFlags(pic, filter, flip); }, "flags");
        }
}

TEST(PictureKernels, BlendMatchesReference) {
    QZ_REQUIRE_FAST_LEVELS();
    checkasm::SeededRng rng(4);
    // The draw below uses rng() % 11, the number of entries here, so the two must change together.
    // Values outside 0 to 100 have to be treated alike at both levels.
    const int32_t opacities[] = {0, 1, 50, 73, 99, 100, 101, -1, 1000, INT32_MAX, INT32_MIN};
    for (KernelLevel level : FastLevels())
        for (auto [w, h] : Sizes(rng, 30))
            for (int trial = 0; trial < 8; ++trial) {
                GuardedPicture target(w, h);
                target.FillRandom(rng());
                // The mark may be larger than the target, by up to 40 columns and 10 rows, so
                // clipping on both sides of the target takes part.
                const int mw = 1 + int(rng() % (w + 40)), mh = 1 + int(rng() % (h + 10));
                GuardedPicture mark(mw, mh, true);
                mark.FillRandom(rng());
                // Mostly opaque or transparent alpha, as watermarks are.
                for (size_t i = 0; i < mark.LumaSize(); ++i)
                    if (rng() % 3 == 0) mark.PlaneA()[i] = rng() % 2 ? 255 : 0;
                // Trials 0 to 3 use opacities from 0 to 100 and 4 to 7 the special list. The
                // rectangle is used on even trials, so each way of placing the mark meets both
                // kinds.
                const int32_t opacity = trial < 4 ? int32_t(rng() % 101) : opacities[rng() % 11];
                const int32_t position = int32_t(rng() % 12) - 1;
                RECT rect;
                // The corner lies between 10 before the target and 9 past its far edge, so the
                // mark may miss the target entirely. The extent drawn next starts at -2, which
                // gives empty and inverted rectangles; at most it is 7 larger than the mark.
                rect.left = int32_t(rng() % (w + 20)) - 10;
                rect.top = int32_t(rng() % (h + 20)) - 10;
                rect.right = rect.left + int32_t(rng() % (mw + 10)) - 2;
                rect.bottom = rect.top + int32_t(rng() % (mh + 10)) - 2;
                const bool useRect = trial % 2 == 0;
                const std::string what = std::string(useRect ? "rect" : "code") + " opacity " +
                                         std::to_string(opacity) + " mark " + std::to_string(mw) + "x" +
                                         std::to_string(mh);
                ExpectSameAsReference(
                    target, level,
                    [&](YV12Picture* pic) { qz::BlendOverlay(pic, mark.get(), useRect ? &rect : nullptr, opacity, position); },
                    what);
                const int32_t sx = int32_t(rng() % mw), sy = int32_t(rng() % mh);
                ExpectSameAsReference(
                    target, level,
                    [&](YV12Picture* pic) {
                        // The offsets lie inside the mark but its full size is passed, so with sx
                        // > 0 the sum sx + mw goes past its last column and has to be cut. Trial 1
                        // passes a width of -1 instead.
                        qz::BlendOverlayAt(pic, mark.get(), rect.left, rect.top, trial == 1 ? -1 : mw, mh, sx, sy,
                                           opacity);
                    },
                    "at " + what);
                ExpectSameAsReference(
                    target, level, [&](YV12Picture* pic) { qz::BlendOverlayCentred(pic, mark.get()); }, "centred");
            }
}

}  // namespace
