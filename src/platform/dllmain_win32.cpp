// Windows module entry: process attach records the module path for logging.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "interface/entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) qz::ModuleAttach(instance);
    return TRUE;
}
