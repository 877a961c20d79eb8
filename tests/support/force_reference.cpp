// Linked into every test binary: QZ_FORCE_REFERENCE=1 runs the whole suite on
// the plain reference kernels instead of the fastest ones the CPU supports.
#include <cstdlib>
#include <cstring>

#include "interface/cpu.h"

namespace {

const bool g_forced = [] {
    const char* v = std::getenv("QZ_FORCE_REFERENCE");
    if (v == nullptr || std::strcmp(v, "1") != 0) return false;
    qz::ForceReferenceKernels();
    return true;
}();

}  // namespace
