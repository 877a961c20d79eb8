// SPDX-License-Identifier: BSD-2-Clause
#pragma once

namespace qz {

// The module's full path, filled at load.
extern wchar_t g_modulePath[512];

// Process attach: records the module path and registers it for logging.
void ModuleAttach(void* moduleHandle);

}  // namespace qz
