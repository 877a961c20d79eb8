// Kernel level for the scale tests: QZ_FORCE_REFERENCE=1 pins the reference kernels.
#pragma once

#include <cstdlib>
#include <cstring>

#include "interface/cpu.h"

namespace qztest {

inline qz::KernelLevel DefaultKernelLevel() {
    const char* force = std::getenv("QZ_FORCE_REFERENCE");
    return force && std::strcmp(force, "1") == 0 ? qz::KernelLevel::kReference : qz::DetectKernelLevel();
}

}  // namespace qztest
