// Kernel levels for the variant tests: the vector levels this CPU has, and
// whether QZ_FORCE_REFERENCE=1 pins the run to the reference kernels
// (force_reference.cpp, linked into every test binary, applies it at start).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "interface/cpu.h"

namespace qztest {

inline bool ForcedReference() {
    const char* v = std::getenv("QZ_FORCE_REFERENCE");
    return v != nullptr && std::string(v) == "1";
}

// The vector levels to check against the reference; none when it is forced.
inline std::vector<qz::KernelLevel> FastLevels() {
    std::vector<qz::KernelLevel> levels;
    if (ForcedReference()) return levels;
    for (qz::KernelLevel l : {qz::KernelLevel::kSse41, qz::KernelLevel::kAvx2, qz::KernelLevel::kAvx512})
        if (int(l) <= int(qz::DetectKernelLevel())) levels.push_back(l);
    return levels;
}

inline const char* LevelName(qz::KernelLevel l) {
    return l == qz::KernelLevel::kAvx512 ? "avx512"
           : l == qz::KernelLevel::kAvx2 ? "avx2"
           : l == qz::KernelLevel::kSse41 ? "sse4.1"
                                           : "ref";
}

// Back to the level the run started at, after a test pinned another.
inline void RestoreKernelLevel() {
    qz::SetKernelLevel(ForcedReference() ? qz::KernelLevel::kReference : qz::kTopKernelLevel);
}

}  // namespace qztest
