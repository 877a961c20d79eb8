// SPDX-License-Identifier: BSD-2-Clause
// Module entry: at load, the module's own path goes to the logging facility.
#include "interface/entry.h"

#include "platform/log.h"
#include "platform/platform.h"

namespace qz {

wchar_t g_modulePath[512];

void ModuleAttach(void* moduleHandle) {
    // 511: the path and its terminator always end within the buffer.
    platform::GetModuleFileName(moduleHandle, g_modulePath, 511);
    LogRegisterModule(g_modulePath);
}

}  // namespace qz

#if defined(_WIN32)
// The module entry, in the types of the Windows ABI (BOOL, HINSTANCE, DWORD,
// LPVOID) so that no system header is needed here; the run-time start-up
// code calls it. Reason 1 is DLL_PROCESS_ATTACH.
extern "C" int __stdcall DllMain(void* instance, unsigned long reason, void* /*reserved*/) {
    if (reason == 1) qz::ModuleAttach(instance);
    return 1;
}
#else
// Elsewhere a load-time constructor does the work of the process attach.
__attribute__((constructor)) static void QzModuleLoad() { qz::ModuleAttach(nullptr); }
#endif
