// SPDX-License-Identifier: BSD-2-Clause
// The few system services the library needs, behind one small interface.
// One implementation per system (platform_posix.cpp, platform_win32.cpp);
// nothing else includes system headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::platform {

// Absolute path of the module that holds this library (the shared library,
// or the program it is linked into), at most capacity - 1 characters, always
// terminated. moduleHandle may be null: the module containing this code.
void GetModuleFileName(void* moduleHandle, wchar_t* buffer, size_t capacity);

// Dynamic libraries, loaded by file name with the system's search order.
void* LoadLibrary(const char* name);
void* GetProcAddress(void* library, const char* symbol);
void FreeLibrary(void* library);

// A wide path in the system's multibyte encoding (UTF-8 here), terminator
// included, into out of capacity bytes. False when it does not fit or
// cannot be converted; out is then left zero-filled.
bool WideToMultiByte(const wchar_t* path, char* out, size_t capacity);

// The narrow path buffer's size, terminator included: the defined 1024 bytes
// on Win32; on POSIX PATH_MAX, so that any path the system takes works and a
// longer one fails in the system's own call.
size_t NarrowPathCapacity();

// How many processors this process may run on (its affinity mask), at least
// 1; 1 where threads cannot be started (WebAssembly).
int UsableProcessors();

// Handlers run around fork(): prepare in the parent before it, parent and
// child in each after it. Nothing on systems without fork.
void AtFork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace qz::platform
