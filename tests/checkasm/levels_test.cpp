// SPDX-License-Identifier: BSD-2-Clause
// The level switching every variant check relies on, and the harness's own
// reports.
#include <string>

#include <gtest/gtest.h>

#include "checkasm/checkasm.h"
#include "checkasm/families.h"

namespace {

using checkasm::AtLevel;
using qz::KernelLevel;

TEST(KernelLevels, CapIsAppliedAndUndone) {
    AtLevel(KernelLevel::kReference, [] { EXPECT_EQ(qz::EffectiveKernelLevel(), KernelLevel::kReference); });
    // Capped at what the CPU has.
    AtLevel(qz::kTopKernelLevel, [] { EXPECT_EQ(qz::EffectiveKernelLevel(), qz::DetectKernelLevel()); });
    EXPECT_EQ(qz::RequestedKernelLevel(), checkasm::DefaultLevel());
}

// At every level the CPU has, each family runs its own table of the highest
// level at or below it: a family without a variant of a level keeps the one below.
TEST(KernelLevels, EveryFamilyRunsItsHighestTableAtOrBelowTheLevel) {
    for (KernelLevel level :
         {KernelLevel::kReference, KernelLevel::kSse41, KernelLevel::kAvx2, KernelLevel::kAvx512, KernelLevel::kNeon,
          KernelLevel::kWasm}) {
        if (!checkasm::Supported(level)) continue;
        AtLevel(level, [&] {
            checkasm::ForEachFamily([&](const char* name, const auto& family) {
                const void* expected = family.AtLevel(KernelLevel::kReference);
                for (int l = 1; l <= int(level); ++l)
                    if (family.AtLevel(KernelLevel(l))) expected = family.AtLevel(KernelLevel(l));
                EXPECT_EQ(static_cast<const void*>(&family.Active()), expected)
                    << name << " at " << checkasm::LevelName(level);
                EXPECT_EQ(family.AtReference(), expected == family.AtLevel(KernelLevel::kReference)) << name;
            });
        });
    }
}

// The build has the levels of the processor it targets and no other, and
// on AArch64 every family with NEON rows runs them unless the reference is
// forced (the high-quality converter's filter has none yet: its C row serves).
TEST(KernelLevels, BuiltLevelsAreThoseOfTheTargetProcessor) {
    const bool sse41 = qz::KernelLevelBuilt(KernelLevel::kSse41), avx2 = qz::KernelLevelBuilt(KernelLevel::kAvx2),
               avx512 = qz::KernelLevelBuilt(KernelLevel::kAvx512), neon = qz::KernelLevelBuilt(KernelLevel::kNeon);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(sse41 && avx2 && avx512);
    EXPECT_FALSE(neon);
#elif defined(__aarch64__)
    EXPECT_FALSE(sse41 || avx2 || avx512);
    EXPECT_TRUE(neon);
    EXPECT_EQ(qz::DetectKernelLevel(), KernelLevel::kNeon);
    if (!checkasm::ForcedReference())
        checkasm::ForEachFamily([](const char* name, const auto& family) {
            if (std::string(name) == "resample") return;
            EXPECT_EQ(&family.Active(), family.AtLevel(KernelLevel::kNeon)) << name;
        });
#else
    // WebAssembly may have the SSE4.1 rows (emscripten's SSE headers); nothing else has vector rows.
#if !defined(__wasm__)
    EXPECT_FALSE(sse41);
    EXPECT_EQ(qz::DetectKernelLevel(), KernelLevel::kReference);
#endif
    EXPECT_FALSE(avx2 || avx512 || neon);
#endif
    (void)sse41, (void)avx2, (void)avx512, (void)neon;
}

// Registered as its own ctest with QZ_FORCE_REFERENCE=1 in its environment.
TEST(ForcedReference, EveryFamilyIsOnItsCRows) {
    if (!checkasm::ForcedReference()) GTEST_SKIP() << "run with QZ_FORCE_REFERENCE=1";
    checkasm::ForEachFamily([](const char* name, const auto& family) { EXPECT_TRUE(family.AtReference()) << name; });
    EXPECT_TRUE(checkasm::FastLevels().empty());
}

TEST(Harness, SameBytesNamesPlaneRowAndColumn) {
    std::vector<uint8_t> a(100, 7), b = a;
    const checkasm::Layout layout = {checkasm::PlaneAt("Y", 0, 8, 4, 10), checkasm::PlaneAt("U", 40, 4, 2, 5)};
    EXPECT_TRUE(checkasm::SameBytes(a, b, layout));
    b[2 * 10 + 5] = 9;
    const auto luma = checkasm::SameBytes(a, b, layout);
    ASSERT_FALSE(luma);
    EXPECT_NE(std::string(luma.message()).find("plane Y, row 2, column 5: expected 7, got 9"), std::string::npos)
        << luma.message();
    b = a;
    b[40 + 5 + 3] = 0;
    EXPECT_NE(std::string(checkasm::SameBytes(a, b, layout).message()).find("plane U, row 1, column 3"),
              std::string::npos);
    b = a;
    b[44] = 0;  // in U's stride gap
    EXPECT_NE(std::string(checkasm::SameBytes(a, b, layout).message()).find("byte 44 (outside the planes)"),
              std::string::npos);
}

TEST(Harness, GuardsCatchWritesOutside) {
    checkasm::GuardedBuffer ref(16), fast(16);
    EXPECT_TRUE(checkasm::SameBytes(ref, fast));
    fast.data()[16] = uint8_t(~fast.data()[16]);
    const auto after = checkasm::SameBytes(ref, fast);
    ASSERT_FALSE(after);
    EXPECT_NE(std::string(after.message()).find("guard byte 1 after"), std::string::npos) << after.message();
    checkasm::GuardedBuffer before(16);
    before.data()[-3] = uint8_t(~before.data()[-3]);
    EXPECT_FALSE(before.Intact());
    EXPECT_NE(std::string(checkasm::SameBytes(ref, before).message()).find("guard byte 3 before"), std::string::npos);
}

}  // namespace
