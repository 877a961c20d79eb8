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

#if !defined(_WIN32)
// On POSIX systems a load-time constructor plays the part of DllMain's
// process attach; on Windows the platform layer's DllMain calls ModuleAttach.
__attribute__((constructor)) static void QzModuleLoad() { qz::ModuleAttach(nullptr); }
#endif
