// SPDX-License-Identifier: BSD-2-Clause
// The vector volume rows this CPU has (AVX2, NEON) against the C rows through
// the volume steps: every sample value at volumes around the vector range's
// bounds, then seeded random counts, offsets, volumes and samples, the guard
// samples around each buffer included.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_process.h"
#include "audio/volume_kernels.h"
#include "checkasm/checkasm.h"

namespace {

using qz::KernelLevel;

// The levels this CPU runs at which the family has rows of its own.
std::vector<KernelLevel> VectorLevels() {
    std::vector<KernelLevel> levels;
    for (KernelLevel l : checkasm::FastLevels())
        if (qz::VolumeKernelFamily().AtLevel(l) != nullptr) levels.push_back(l);
    return levels;
}

#define REQUIRE_VECTOR_ROWS() \
    if (VectorLevels().empty()) GTEST_SKIP() << "reference loops only (forced or no vector rows)"

// Runs the step at the reference level and at each vector level on copies of
// buf, over count samples from offset, and compares the whole buffers.
template <class T, class Step>
void ExpectSame(const std::vector<T>& buf, size_t offset, int32_t count, int32_t volume, Step step) {
    std::vector<T> ref = buf;
    checkasm::AtLevel(KernelLevel::kReference, [&] { step(ref.data() + offset, count, volume); });
    for (KernelLevel level : VectorLevels()) {
        std::vector<T> fast = buf;
        checkasm::AtLevel(level, [&] { step(fast.data() + offset, count, volume); });
        ASSERT_EQ(ref, fast) << checkasm::LevelName(level) << " " << sizeof(T) * 8 << "-bit, volume " << volume
                             << ", count " << count << ", offset " << offset;
    }
}

// Around 0, 100, the clip points and the vector range's limit (65535), and
// beyond it, where the plain loop takes over.
const int32_t kVolumes[] = {0,      1,      -1,     2,      50,     99,     101,    -100,    200,   -200,
                            255,    256,    1000,   -1000,  12345,  32767,  32768,  -32768,  65534, 65535,
                            -65535, 65536,  -65536, 100000, 1 << 24, INT_MAX, INT_MIN, INT_MIN + 1};

TEST(VolumeVariants, EverySampleAtEveryBoundaryVolume) {
    REQUIRE_VECTOR_ROWS();
    std::vector<int16_t> all16(65536);
    for (int i = 0; i < 65536; ++i) all16[i] = int16_t(i - 32768);
    std::vector<int8_t> all8(256);
    for (int i = 0; i < 256; ++i) all8[i] = int8_t(i - 128);
    for (int32_t volume : kVolumes) {
        ExpectSame(all16, 0, int32_t(all16.size()), volume, qz::ScaleVolume16);
        ExpectSame(all8, 0, int32_t(all8.size()), volume, qz::ScaleVolume8);
    }
    // Every volume of the vector range on the extreme and a few ordinary samples.
    std::vector<int16_t> edge16 = {-32768, -32767, -1,  0,    1,   99,   -99, 32767,
                                   12345,  -12345, 327, -328, 100, -100, 7,   -7};
    std::vector<int8_t> edge8(32);
    for (int i = 0; i < 32; ++i) edge8[i] = int8_t(i % 2 ? -128 + i : 127 - i);
    for (int32_t volume = -65536; volume <= 65536; ++volume) {
        ExpectSame(edge16, 0, int32_t(edge16.size()), volume, qz::ScaleVolume16);
        ExpectSame(edge8, 0, int32_t(edge8.size()), volume, qz::ScaleVolume8);
    }
}

TEST(VolumeVariants, RandomBuffersMatchReference) {
    REQUIRE_VECTOR_ROWS();
    checkasm::SeededRng rng(4242);
    std::uniform_int_distribution<int32_t> small(-400, 400), wide(-70000, 70000);
    std::vector<int32_t> counts = {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 1023, 1024, 4097};
    for (int i = 0; i < 40; ++i) counts.push_back(int32_t(rng() % 3000));
    for (int32_t count : counts)
        for (int round = 0; round < 3; ++round) {
            const size_t offset = rng() % 5, guard = 24;
            std::vector<int16_t> b16(offset + size_t(count) + guard);
            std::vector<int8_t> b8(offset + size_t(count) + guard);
            for (auto& s : b16) s = int16_t(rng());
            for (auto& s : b8) s = int8_t(rng());
            const int32_t volume = round == 0 ? small(rng) : round == 1 ? wide(rng) : int32_t(rng());
            ExpectSame(b16, offset, count, volume, qz::ScaleVolume16);
            ExpectSame(b8, offset, count, volume, qz::ScaleVolume8);
        }
}

}  // namespace
