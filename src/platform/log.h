// SPDX-License-Identifier: BSD-2-Clause
// The library's logging facility: it is told the module path once, at load.
#pragma once

#include <cstddef>

namespace qz {

void LogRegisterModule(const wchar_t* modulePath);

// What was registered, for diagnostics and tests.
const wchar_t* LoggedModulePath();
int LogRegistrationCount();

}  // namespace qz
