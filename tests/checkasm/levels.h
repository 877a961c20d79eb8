// SPDX-License-Identifier: BSD-2-Clause
// Kernel levels for the variant checks and the benchmarks: the levels this
// CPU has, the level a run starts at (the reference when QZ_FORCE_REFERENCE=1,
// which support/force_reference.cpp applies before main), and scopes that
// switch the level and put the run's own level back.
#pragma once

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "interface/cpu.h"

namespace checkasm {

using qz::KernelLevel;

inline bool ForcedReference() {
    const char* v = std::getenv("QZ_FORCE_REFERENCE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// The cap a run starts at; the CPU may support less.
inline KernelLevel DefaultLevel() { return ForcedReference() ? KernelLevel::kReference : qz::kTopKernelLevel; }

inline void RestoreDefaultLevel() { qz::SetKernelLevel(DefaultLevel()); }

// Built for this processor and run by this CPU.
inline bool Supported(KernelLevel level) { return qz::KernelLevelSupported(level); }

// The vector levels to check against the C rows: those the CPU has, none
// when the reference is forced.
inline std::vector<KernelLevel> FastLevels() {
    std::vector<KernelLevel> levels;
    if (ForcedReference()) return levels;
    for (KernelLevel l : {KernelLevel::kSse41, KernelLevel::kAvx2, KernelLevel::kAvx512, KernelLevel::kNeon,
                          KernelLevel::kWasm})
        if (Supported(l)) levels.push_back(l);
    return levels;
}

// The reference level and the fast levels.
inline std::vector<KernelLevel> AllLevels() {
    std::vector<KernelLevel> levels{KernelLevel::kReference};
    for (KernelLevel l : FastLevels()) levels.push_back(l);
    return levels;
}

inline const char* LevelName(KernelLevel l) {
    return l == KernelLevel::kWasm     ? "WASM"
           : l == KernelLevel::kNeon   ? "NEON"
           : l == KernelLevel::kAvx512 ? "AVX512"
           : l == KernelLevel::kAvx2 ? "AVX2"
           : l == KernelLevel::kSse41 ? "SSE41"
                                       : "C";
}

// Caps every family at level for the scope's life.
class LevelScope {
public:
    explicit LevelScope(KernelLevel level) { qz::SetKernelLevel(level); }
    ~LevelScope() { RestoreDefaultLevel(); }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;
};

// op() with every family capped at level; its result.
template <class Op>
auto AtLevel(KernelLevel level, Op&& op) {
    const LevelScope scope(level);
    return op();
}

}  // namespace checkasm

namespace qz {

// Test parameters print as the level's name.
inline void PrintTo(KernelLevel level, std::ostream* os) { *os << checkasm::LevelName(level); }

}  // namespace qz
