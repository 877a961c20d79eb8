// SPDX-License-Identifier: BSD-2-Clause
// Linked into every test binary: QZ_FORCE_REFERENCE=1 runs the whole suite on
// the plain reference kernels instead of the fastest ones the CPU supports.
#include "checkasm/levels.h"

namespace {

const bool g_levelApplied = [] {
    checkasm::RestoreDefaultLevel();
    return true;
}();

}  // namespace
