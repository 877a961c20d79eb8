// SPDX-License-Identifier: BSD-2-Clause
// QZXSetCpuLevel: a cap moves every family to its rows at or below the
// level, at once, for process objects made before it too, and the bytes are
// that level's: the same at every level. Names it cannot run change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QZ_DataProcess.h"
#include "QZ_DataProcessExt.h"
#include "audio/resample_kernels.h"
#include "checkasm/levels.h"
#include "support/fake_audio_decoder.h"

namespace {

using qz::KernelLevel;

// The table a family serves under a cap: its own of the highest level at or below.
const qz::ResampleKernels* ExpectedRows(KernelLevel cap) {
    const qz::ResampleKernels* rows = &qz::kResampleKernels_C;
    const KernelLevel top = int(cap) < int(qz::DetectKernelLevel()) ? cap : qz::DetectKernelLevel();
    for (int l = 1; l <= int(top); ++l)
        if (const qz::ResampleKernels* t = qz::ResampleKernelFamily().AtLevel(KernelLevel(l))) rows = t;
    return rows;
}

// Reads a whole high-quality conversion from a process made before the cap moved.
std::vector<int16_t> Drain(AudioDecoder* process) {
    std::vector<int16_t> out, buffer(1001);
    for (int32_t n; (n = process->ReadSamples(buffer.data(), int32_t(buffer.size()))) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    return out;
}

std::vector<int16_t> Noise(size_t n) {
    std::vector<int16_t> v(n);
    uint32_t seed = 3;
    for (auto& s : v) s = int16_t((seed = seed * 1664525u + 1013904223u) >> 16);
    return v;
}

class CpuLevel : public ::testing::Test {
protected:
    ~CpuLevel() override { checkasm::RestoreDefaultLevel(); }
};

TEST_F(CpuLevel, ACapGivesThatLevelsRowsAndBytes) {
    const std::vector<int16_t> input = Noise(44100 / 2 * 2);
    std::vector<int16_t> reference;
    const struct {
        const char* name;
        KernelLevel level;
    } levels[] = {{"c", KernelLevel::kReference}, {"sse41", KernelLevel::kSse41}, {"avx2", KernelLevel::kAvx2},
                  {"avx512", KernelLevel::kAvx512}, {"neon", KernelLevel::kNeon},   {"wasm", KernelLevel::kWasm}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.name);
        qztest::FakeAudioDecoder decoder(44100, 2, 16);
        decoder.SetSamples16(input);
        AudioDecoder* process = PCCreateAudioProcess(&decoder, 48000, 2, 16);
        ASSERT_NE(process, nullptr);
        ASSERT_EQ(QZXSetAudioQuality(process, QZX_AUDIO_QUALITY_HIGH), 1);
        const bool runs = qz::KernelLevelSupported(l.level);
        EXPECT_EQ(QZXSetCpuLevel(l.name), runs ? 1 : 0);
        if (runs) {
            EXPECT_EQ(&qz::ResampleKernelFamily().Active(), ExpectedRows(l.level));
        }
        const std::vector<int16_t> out = Drain(process);
        PCDestroyAudioProcess(process);
        if (reference.empty()) reference = out;
        EXPECT_EQ(out, reference);
    }
    EXPECT_EQ(reference.size(), size_t(48000 / 2 * 2));
}

TEST_F(CpuLevel, NamesItCannotRunChangeNothing) {
    ASSERT_EQ(QZXSetCpuLevel("c"), 1);
    for (const char* name : {"", "C", "avx", "sse4.1", "avx2 ", "reference"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QZXSetCpuLevel(name), 0);
        EXPECT_EQ(&qz::ResampleKernelFamily().Active(), &qz::kResampleKernels_C);
    }
    // A level of another processor, or one this CPU lacks.
    for (const char* name : {"sse41", "avx2", "avx512", "neon", "wasm"}) {
        KernelLevel level;
        ASSERT_TRUE(qz::KernelLevelNamed(name, &level));
        if (qz::KernelLevelSupported(level)) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(QZXSetCpuLevel(name), 0);
        EXPECT_EQ(&qz::ResampleKernelFamily().Active(), &qz::kResampleKernels_C);
    }
    // Null lifts the cap.
    EXPECT_EQ(QZXSetCpuLevel(nullptr), 1);
    EXPECT_EQ(&qz::ResampleKernelFamily().Active(), ExpectedRows(qz::kTopKernelLevel));
}

}  // namespace
